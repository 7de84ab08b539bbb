// Saturation of one constraint: its term in an e-graph of its own, rewritten
// with the rule set until nothing changes or a limit stops the run.
//
// Constraints that differ only in their names (variables, placeholders,
// elements) share one saturation: the term is saturated with its names
// replaced by canonical ones in the same text order. Names meet the engine
// only through equality and their text order, so that run is the run of
// every such constraint with the names swapped, and detectors read the
// shared graph through the constraint's own names.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "constraint_hints/rewrite/analysis/analysis.h"
#include "constraint_hints/rewrite/ast/pattern.h"
#include "egraph/runner.h"
#include "model/constraint.h"
#include "util/error.h"

namespace tarvolin::hints {

// Matches at a run's root of patterns fixed by a key, each searched once.
struct RootSearches {
  std::mutex mutex;
  std::map<std::uint32_t, std::optional<egraph::SearchMatches>> found;
};

struct SaturatedTerm {
  HintGraph egraph;
  egraph::Id root = 0;  // canonicalise through the graph before use
  // How the run ended and after how many iterations.
  egraph::StopReason stop{egraph::StopKind::Saturated, {}};
  std::size_t iterations = 0;
  // A stored run is read by every later detection of its shape, and its
  // graph no longer changes: the searches of fixed patterns are kept.
  std::shared_ptr<RootSearches> searches = std::make_shared<RootSearches>();

  // The matches of `pattern` (always the same for one key) at the root.
  std::optional<egraph::SearchMatches> root_matches(std::uint32_t key, const PatternTerm& pattern) const;
};

// Between the names of a constraint and those of the graph it is read
// through; empty when the graph holds the constraint's own names.
class NameMap {
 public:
  NameMap() = default;
  // (graph name, constraint name) pairs, one per name.
  explicit NameMap(std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs);
  std::uint32_t to_constraint(std::uint32_t graph_name) const;
  // A name the graph does not hold gives a name no graph of canonical names
  // holds.
  std::uint32_t to_graph(std::uint32_t constraint_name) const;
  bool empty() const { return to_constraint_.empty(); }

 private:
  std::vector<std::pair<std::uint32_t, std::uint32_t>> to_constraint_;  // by graph name
  std::vector<std::pair<std::uint32_t, std::uint32_t>> to_graph_;       // by constraint name
};

// A constraint and the saturated graph of its term.
struct ConstraintEGraph {
  Constraint constraint;
  std::shared_ptr<const SaturatedTerm> saturated;
  NameMap names;

  const HintGraph& egraph() const { return saturated->egraph; }
  egraph::Id root() const { return saturated->egraph.find(saturated->root); }
  // The data of a class, its value in the constraint's names.
  AnalysisData data(egraph::Id id) const;
  // A pattern written in the constraint's names, in the graph's.
  PatternTerm to_graph_names(PatternTerm pattern) const;
};

// 30 iterations, 10,000 nodes. The wall-clock limit stays at the engine's
// far safety net, so what is found does not depend on the machine's load.
egraph::RunLimits saturation_limits();

// One constraint's own term saturated. Only a pending interrupt (Ctrl-C)
// fails it.
Result<ConstraintEGraph> saturate_constraint(const Constraint& constraint);

// The term of a constraint with its names replaced, in text order, by
// canonical ones; `names` maps them back.
struct CanonicalTerm {
  TermPtr term;
  NameMap names;
};
CanonicalTerm canonical_term(const Term& term);

// A fixed node of a term or a pattern: an operator kind, or a leaf kind with
// its value (a name, a variable kind, a comparison sense, ...).
struct Atom {
  Kind kind = Kind::Nothing;
  std::uint64_t value = 0;
  friend auto operator<=>(const Atom&, const Atom&) = default;
};

// Saturation adds to a graph only what the rules and the analysis build:
// every node an applier instantiates carries either an atom its searcher
// matched (so one already in the graph) or an atom of the applier alone; the
// analysis adds folded Float, Bool, List and Range literals, whose other
// leaves come from classes of the graph. By induction every atom of a
// saturated graph is one of its term's atoms or one of these creatable ones,
// read from the rule table; and a pattern matches only nodes that are in the
// graph. So a constraint whose term lacks an atom that a detector's pattern
// fixes and that is not creatable cannot match it, saturated or not.
// Besides, no rule turns a constraint's equality into an inequality or back.
struct TermFeatures {
  bool equality = false;
  std::vector<Atom> atoms;  // sorted, each once
};
TermFeatures term_features(const Constraint& constraint);

// The atoms that saturation may add to a graph whose term lacks them.
const std::vector<Atom>& creatable_atoms();
// The atoms of a pattern's fixed nodes that are not creatable, sorted.
std::vector<Atom> required_atoms(const PatternTerm& pattern);
// False when the term lacks one of the atoms: its graph cannot match.
bool may_match(const TermFeatures& features, const std::vector<Atom>& required);

// Turns the filter above off, for tests that saturate what it would skip;
// process-wide.
void set_match_filter(bool enabled);
bool match_filter_enabled();

// Canonical term records, leaves compared bit for bit: -0.0 and 0.0, or two
// NaNs, may fold apart.
struct RecordLess {
  bool operator()(const std::vector<RewriteLang>& a, const std::vector<RewriteLang>& b) const;
};

// The saturation of a canonical term (its record), from the process-wide
// store of recent runs or run now. A model is often evaluated again with
// other data, and its terms do not change with the data. The store keeps the
// most recently used runs up to a budget of nodes; a run that the wall-clock
// safety net cut short is not kept, since it may end elsewhere on another
// run.
Result<std::shared_ptr<const SaturatedTerm>> shared_saturation(const Term& canonical,
                                                               std::vector<RewriteLang> record);
// Runs kept in the store, and its budget of nodes.
std::size_t stored_saturations();
inline constexpr std::size_t kStoredSaturationNodes = 120'000;
// Empties the store (for tests and benchmarks of first runs).
void clear_stored_saturations();

// Threads that saturate several constraints at once, the calling one
// included: by default one per CPU the process may use, at most
// kMaxSaturationThreads. A run takes the same steps on any thread, so the
// number changes only the time. `threads` 0 restores the default;
// process-wide.
inline constexpr std::size_t kMaxSaturationThreads = 8;
void set_saturation_threads(std::size_t threads);
std::size_t saturation_threads();

// The graphs of a list of constraints, each saturated when it is first asked
// for and kept for later requests: saturation is by far the costliest part
// of detection, and constraints no detector can match are never saturated.
// Constraints of one canonical term share one saturation.
class ConstraintGraphs {
 public:
  explicit ConstraintGraphs(std::span<const Constraint> constraints);
  std::size_t size() const { return constraints_.size(); }
  std::span<const Constraint> constraints() const { return constraints_; }
  const Constraint& constraint(std::size_t k) const { return constraints_[k]; }
  const TermFeatures& features(std::size_t k) const { return features_[k]; }
  // The saturated graph of constraint k.
  Result<const ConstraintEGraph*> graph(std::size_t k);
  bool is_saturated(std::size_t k) const { return graphs_.at(k) != nullptr; }
  // Distinct canonical terms saturated so far.
  std::size_t runs() const { return by_term_.size(); }
  // Makes the graphs of constraints `ks` ready, as graph(k) would, with the
  // terms that no run holds yet saturated side by side on worker threads.
  // Runs enter the store in the order of `ks`, whichever ends first. A run
  // that fails on a worker (too deep a term, no memory) is left to graph(k),
  // which runs it again and reports it where it did before; only an
  // interrupt fails this.
  Status prepare(std::span<const std::size_t> ks);

 private:
  std::span<const Constraint> constraints_;
  std::vector<TermFeatures> features_;
  std::vector<std::unique_ptr<ConstraintEGraph>> graphs_;
  std::map<std::vector<RewriteLang>, std::shared_ptr<const SaturatedTerm>, RecordLess> by_term_;
};

}  // namespace tarvolin::hints
