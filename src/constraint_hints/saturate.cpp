/*
 * Saturates constraint terms with hint_rules and reuses the resulting e-graphs. A constraint's
 * names are first renamed to canonical ones, so constraints that differ only in their names share
 * one record. The record is looked up in this collection's map, then in a process-wide store of
 * recent runs, and only then saturated under fixed limits. ConstraintGraphs builds each graph on
 * demand in graph(k), or in batches with prepare, which saturates missing records on several
 * threads and leaves failed ones for graph(k) to run again. A ConstraintEGraph pairs a shared
 * SaturatedTerm with its NameMap, which translates names between the two namings. An atom filter
 * compares a constraint's atoms with those a pattern needs and no rule can create, so a search
 * that cannot match can be skipped.
 */
#include "constraint_hints/saturate.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <exception>
#include <list>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <variant>

#if defined(__linux__)
#include <sched.h>
#endif

#include "constraint_hints/rewrite/ast/convert.h"
#include "constraint_hints/rules.h"
#include "util/depth.h"
#include "util/interrupt.h"

namespace tarvolin::hints {

namespace {

// Canonical names sort by their number: a fixed-width count after a byte
// that no model name starts with.
std::uint32_t canonical_name(std::size_t number) {
  // Number 7 becomes "\x01", nineteen '0's and "7". Every name has the same width, so text order
  // equals numeric order.
  std::string digits = std::to_string(number);
  return intern_name("\x01" + std::string(20 - digits.size(), '0') + digits);
}

std::uint32_t lookup(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs, std::uint32_t key,
                     std::uint32_t otherwise) {
  // `pairs` must be sorted by first; a key that is not there gives `otherwise`.
  const auto at = std::ranges::lower_bound(pairs, key, {}, &std::pair<std::uint32_t, std::uint32_t>::first);
  return at != pairs.end() && at->first == key ? at->second : otherwise;
}

// The term with every name replaced by `rename(code)`; unchanged parts are
// shared, not copied.
template <class Rename>
TermPtr rename_term(const TermPtr& term, const Rename& rename) {
  // Each level of recursion holds a DepthGuard, so a very deep term is stopped by the depth limit.
  DepthGuard guard;
  if (term->kind == Kind::StringLit) {
    const std::uint32_t code = rename(term->leaf.code);
    // A leaf whose code maps to itself is returned as it is. A renamed leaf is built with number
    // 0.0.
    return code == term->leaf.code ? term : make_leaf(Kind::StringLit, Leaf{0.0, code});
  }
  std::vector<TermPtr> children;
  for (std::size_t i = 0; i < term->children.size(); ++i) {
    TermPtr child = rename_term(term->children[i], rename);
    // `children` stays empty while every child is unchanged. At the first changed child, the
    // unchanged ones before it are copied, so an unchanged subtree allocates nothing.
    if (children.empty() && child == term->children[i]) continue;
    if (children.empty()) children.assign(term->children.begin(), term->children.begin() + i);
    children.push_back(std::move(child));
  }
  if (children.empty()) return term;
  // A copy of the node keeps every field but the children.
  auto out = std::make_shared<Term>(*term);
  out->children = std::move(children);
  return out;
}

// Duplicates are kept; canonical_term sorts and dedups them.
void collect_names(const Term& term, std::vector<std::uint32_t>& names) {
  DepthGuard guard;
  if (term.kind == Kind::StringLit) names.push_back(term.leaf.code);
  for (const TermPtr& child : term.children) collect_names(*child, names);
}

// Runs side by side stop together: the calling thread asks the interrupt
// check and raises `cancel` when it fires; worker threads only watch it.
struct RunControl {
  std::atomic<bool>* cancel = nullptr;
  bool on_worker = false;
};

Result<SaturatedTerm> saturate_term(const Term& term, RunControl control = {}) {
  // Only the calling thread checks for an interrupt before building the graph; workers rely on
  // `cancel`.
  if (!control.on_worker) TV_CHECK(check_interrupt());
  egraph::Runner<RewriteLang, HintAnalysis> runner(HintGraph(), saturation_limits());
  const egraph::Id root = runner.egraph().add_term(term_record(term));
  std::optional<Error> interrupted;
  // The runner calls this hook during the run, and a returned string stops the run with that
  // reason.
  runner.with_hook([&](auto&) -> std::optional<std::string> {
    if (control.on_worker) {
      // Relaxed order is enough, because only the flag itself is read.
      if (!control.cancel->load(std::memory_order_relaxed)) return std::nullopt;
      interrupted = Error::runtime("saturation cancelled");
      return "cancelled";
    }
    Status status = check_interrupt();
    if (status.ok()) return std::nullopt;
    interrupted = std::move(status).error();
    // Raising `cancel` stops the workers at their next hook.
    if (control.cancel) control.cancel->store(true, std::memory_order_relaxed);
    return "interrupted";
  });
  egraph::StopReason stop = runner.run(hint_rules());
  // An interrupt or cancellation wins over the stop reason, and the graph is dropped.
  if (interrupted) return std::move(*interrupted);
  const std::size_t iterations = runner.iterations().size();
  return SaturatedTerm{runner.take_egraph(), root, std::move(stop), iterations};
}

}  // namespace

// Pairs are (graph name, constraint name). to_constraint_ is sorted by graph name, and to_graph_
// holds the swapped pairs sorted by constraint name, so each direction is one binary search.
NameMap::NameMap(std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs) : to_constraint_(std::move(pairs)) {
  std::ranges::sort(to_constraint_);
  to_graph_.reserve(to_constraint_.size());
  for (const auto& [graph_name, name] : to_constraint_) to_graph_.emplace_back(name, graph_name);
  std::ranges::sort(to_graph_);
}

std::uint32_t NameMap::to_constraint(std::uint32_t graph_name) const {
  // An empty map, as made by saturate_constraint, translates every name to itself.
  if (empty()) return graph_name;
  return lookup(to_constraint_, graph_name, graph_name);
}

std::uint32_t NameMap::to_graph(std::uint32_t constraint_name) const {
  if (empty()) return constraint_name;
  // A constraint name the graph lacks maps to "\x01-". That name matches no canonical name, so a
  // pattern using it finds nothing instead of another name.
  static const std::uint32_t kAbsent = intern_name("\x01-");
  return lookup(to_graph_, constraint_name, kAbsent);
}

std::optional<egraph::SearchMatches> SaturatedTerm::root_matches(std::uint32_t key, const PatternTerm& pattern) const {
  // One SaturatedTerm can be shared by several constraints and threads, so the cache of searches
  // at the root is guarded by its mutex. Each key is searched once, and callers get a copy.
  std::lock_guard lock(searches->mutex);
  auto found = searches->found.find(key);
  if (found == searches->found.end()) {
    found = searches->found.emplace(key, search_pattern(pattern, egraph, egraph.find(root))).first;
  }
  return found->second;
}

AnalysisData ConstraintEGraph::data(egraph::Id id) const {
  AnalysisData data = egraph()[id].data;
  // Only a folded value holds names, and it is translated back to the constraint's names.
  if (!names.empty() && data.value) {
    data.value = rename_term(data.value, [this](std::uint32_t code) { return names.to_constraint(code); });
  }
  return data;
}

// The pattern is taken by value. Only literal StringLit leaves are renamed, not variables, and an
// explicit stack walks the children.
PatternTerm ConstraintEGraph::to_graph_names(PatternTerm pattern) const {
  if (names.empty()) return pattern;
  std::vector<PatternTerm*> stack{&pattern};
  while (!stack.empty()) {
    PatternTerm& p = *stack.back();
    stack.pop_back();
    if (!p.var && p.kind == Kind::StringLit) p.leaf.code = names.to_graph(p.leaf.code);
    for (PatternTerm& child : p.children) stack.push_back(&child);
  }
  return pattern;
}

egraph::RunLimits saturation_limits() {
  egraph::RunLimits limits;
  // A run stops after 30 iterations or 10,000 nodes, whichever comes first.
  limits.iterations = 30;
  limits.nodes = 10'000;
  return limits;
}

// No canonical renaming and no store: the graph uses the constraint's own names, with an empty
// NameMap.
Result<ConstraintEGraph> saturate_constraint(const Constraint& constraint) {
  TV_TRY(SaturatedTerm saturated, saturate_term(*constraint_to_term(constraint)));
  return ConstraintEGraph{constraint, std::make_shared<const SaturatedTerm>(std::move(saturated)), NameMap()};
}

// Numbers follow the names' text, not their intern codes: for names "y" and "x", x becomes number
// 0 and y number 1, whichever was interned first.
CanonicalTerm canonical_term(const Term& term) {
  std::vector<std::uint32_t> names;
  collect_names(term, names);
  std::ranges::sort(names);
  // Dedup by code first, so the slower sort by text sees each name once.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::ranges::sort(names, [](std::uint32_t a, std::uint32_t b) { return name_text(a) < name_text(b); });
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // (canonical, original)
  std::unordered_map<std::uint32_t, std::uint32_t> to_canonical;
  for (std::size_t n = 0; n < names.size(); ++n) {
    pairs.emplace_back(canonical_name(n), names[n]);
    to_canonical.emplace(names[n], pairs.back().first);
  }
  // The root is copied into a shared pointer so rename_term can share it when nothing changes.
  auto shared = std::make_shared<Term>(term);
  TermPtr renamed = rename_term(shared, [&](std::uint32_t code) { return to_canonical.at(code); });
  return CanonicalTerm{std::move(renamed), NameMap(std::move(pairs))};
}

namespace {

Atom atom_of(Kind kind, const Leaf& leaf) {
  if (!is_leaf(kind)) return Atom{kind, 0};
  // -0.0 is mapped to 0.0, so both zeros give one atom; other Floats are keyed by their bits.
  if (kind == Kind::Float) return Atom{kind, std::bit_cast<std::uint64_t>(leaf.number == 0.0 ? 0.0 : leaf.number)};
  return Atom{kind, leaf.code};
}

// Float and Bool literals of any value, Lists and Ranges come from folding.
bool folded_kind(Kind kind) {
  return kind == Kind::Float || kind == Kind::Bool || kind == Kind::List || kind == Kind::Range;
}

std::vector<Atom> pattern_atoms(const HintPattern& pattern) {
  std::vector<Atom> atoms;
  for (const auto& entry : pattern.entries()) {
    // Variables are skipped; only node entries give atoms.
    if (const RewriteLang* node = std::get_if<RewriteLang>(&entry)) atoms.push_back(atom_of(node->op, node->leaf));
  }
  std::ranges::sort(atoms);
  atoms.erase(std::unique(atoms.begin(), atoms.end()), atoms.end());
  return atoms;
}

// These are the atoms a rule's applier has but its searcher lacks, such as Mul and 2 from
// double-add. Saturation can add them to a graph whose term never had them.
std::vector<Atom> find_creatable_atoms() {
  std::vector<Atom> created;
  for (const HintRuleRow& row : hint_rule_table()) {
    auto searcher = HintPattern::parse(row.searcher);
    auto applier = HintPattern::parse(row.applier);
    if (!searcher || !applier) throw InternalFault("rule " + std::string(row.name) + " does not parse");
    const std::vector<Atom> matched = pattern_atoms(*searcher);
    for (const Atom& atom : pattern_atoms(*applier)) {
      if (!std::ranges::binary_search(matched, atom)) created.push_back(atom);
    }
  }
  std::ranges::sort(created);
  created.erase(std::unique(created.begin(), created.end()), created.end());
  return created;
}

std::atomic<bool> match_filter{true};

}  // namespace

TermFeatures term_features(const Constraint& constraint) {
  TermFeatures features;
  // Records whether the constraint is an equality.
  features.equality = constraint.sense == ConstraintSense::Equal;
  const TermPtr root = constraint_to_term(constraint);
  // An explicit stack: terms can be deeper than the call stack allows.
  std::vector<const Term*> stack{root.get()};
  while (!stack.empty()) {
    const Term& term = *stack.back();
    stack.pop_back();
    // The atoms come from the constraint's own names, before canonical renaming.
    if (!folded_kind(term.kind)) features.atoms.push_back(atom_of(term.kind, term.leaf));
    for (const TermPtr& child : term.children) stack.push_back(child.get());
  }
  // Sorted and unique, as std::ranges::includes in may_match needs.
  std::ranges::sort(features.atoms);
  features.atoms.erase(std::unique(features.atoms.begin(), features.atoms.end()), features.atoms.end());
  return features;
}

const std::vector<Atom>& creatable_atoms() {
  // Built once, on first use.
  static const std::vector<Atom> atoms = find_creatable_atoms();
  return atoms;
}

// An atom counts as required when it is not a variable, not a folded kind and not creatable.
// Saturation cannot add it, so the constraint's term must already hold it.
std::vector<Atom> required_atoms(const PatternTerm& pattern) {
  std::vector<Atom> required;
  std::vector<const PatternTerm*> stack{&pattern};
  while (!stack.empty()) {
    const PatternTerm& p = *stack.back();
    stack.pop_back();
    if (!p.var && !folded_kind(p.kind)) {
      const Atom atom = atom_of(p.kind, p.leaf);
      if (!std::ranges::binary_search(creatable_atoms(), atom)) required.push_back(atom);
    }
    for (const PatternTerm& child : p.children) stack.push_back(&child);
  }
  std::ranges::sort(required);
  required.erase(std::unique(required.begin(), required.end()), required.end());
  return required;
}

bool may_match(const TermFeatures& features, const std::vector<Atom>& required) {
  // When the filter is off, every pattern is searched.
  if (!match_filter_enabled()) return true;
  // Both lists are sorted and unique. An empty requirement always passes.
  return std::ranges::includes(features.atoms, required);
}

void set_match_filter(bool enabled) { match_filter.store(enabled); }
bool match_filter_enabled() { return match_filter.load(); }

namespace {

// The most recently used runs first.
struct SaturationStore {
  std::mutex mutex;
  std::list<std::pair<std::vector<RewriteLang>, std::shared_ptr<const SaturatedTerm>>> runs;
  // The sum of total_size over the stored graphs.
  std::size_t nodes = 0;
};

SaturationStore& saturation_store() {
  static SaturationStore* store = new SaturationStore();  // never destroyed: no order at exit
  return *store;
}

bool same_record(const std::vector<RewriteLang>& a, const std::vector<RewriteLang>& b) {
  const RecordLess less;
  // Two records are the same when neither orders before the other.
  return !less(a, b) && !less(b, a);
}

}  // namespace

namespace {

// The stored run of a record, made the most recent; null when none is kept.
std::shared_ptr<const SaturatedTerm> stored_saturation(const std::vector<RewriteLang>& record) {
  SaturationStore& store = saturation_store();
  std::lock_guard lock(store.mutex);
  // A linear scan; a hit is moved to the front in constant time.
  for (auto it = store.runs.begin(); it != store.runs.end(); ++it) {
    if (!same_record(it->first, record)) continue;
    store.runs.splice(store.runs.begin(), store.runs, it);
    return store.runs.front().second;
  }
  return nullptr;
}

void keep_saturation(std::vector<RewriteLang> record, const std::shared_ptr<const SaturatedTerm>& saturated) {
  // A run cut by the time limit depends on machine speed, so it is not kept.
  if (saturated->stop.kind == egraph::StopKind::TimeLimit) return;
  SaturationStore& store = saturation_store();
  // The size is measured before the lock is taken.
  const std::size_t nodes = saturated->egraph.total_size();
  std::lock_guard lock(store.mutex);
  for (const auto& entry : store.runs) {
    if (same_record(entry.first, record)) return;  // stored meanwhile by another thread
  }
  store.runs.emplace_front(std::move(record), saturated);
  store.nodes += nodes;
  // The least recent runs are evicted until the total is within kStoredSaturationNodes. The newest
  // run stays even if it alone is larger.
  while (store.nodes > kStoredSaturationNodes && store.runs.size() > 1) {
    store.nodes -= store.runs.back().second->egraph.total_size();
    store.runs.pop_back();
  }
}

}  // namespace

Result<std::shared_ptr<const SaturatedTerm>> shared_saturation(const Term& canonical,
                                                               std::vector<RewriteLang> record) {
  // Saturation runs outside the store's lock, so two threads may saturate one record;
  // keep_saturation keeps the first.
  if (auto stored = stored_saturation(record)) return stored;
  TV_TRY(SaturatedTerm run, saturate_term(canonical));
  auto saturated = std::make_shared<const SaturatedTerm>(std::move(run));
  keep_saturation(std::move(record), saturated);
  return saturated;
}

std::size_t stored_saturations() {
  SaturationStore& store = saturation_store();
  std::lock_guard lock(store.mutex);
  return store.runs.size();
}

void clear_stored_saturations() {
  SaturationStore& store = saturation_store();
  std::lock_guard lock(store.mutex);
  store.runs.clear();
  store.nodes = 0;
}

bool RecordLess::operator()(const std::vector<RewriteLang>& a,
                                              const std::vector<RewriteLang>& b) const {
  // Orders by length, then per node by op, leaf bits and child ids, giving the strict weak order
  // that std::map needs.
  if (a.size() != b.size()) return a.size() < b.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const RewriteLang& x = a[i];
    const RewriteLang& y = b[i];
    if (x.op != y.op) return x.op < y.op;
    const auto bits = [](const RewriteLang& node) {
      // Floats compare by raw bits, so 0.0 and -0.0 differ; other leaves compare by code.
      return node.op == Kind::Float ? std::bit_cast<std::uint64_t>(node.leaf.number) : std::uint64_t{node.leaf.code};
    };
    if (bits(x) != bits(y)) return bits(x) < bits(y);
    if (x.ids != y.ids) return x.ids < y.ids;
  }
  return false;
}

ConstraintGraphs::ConstraintGraphs(std::span<const Constraint> constraints)
    : constraints_(constraints), graphs_(constraints.size()) {
  // Features are computed for every constraint up front, while graphs stay empty until asked for.
  features_.reserve(constraints.size());
  for (const Constraint& constraint : constraints) features_.push_back(term_features(constraint));
}

Result<const ConstraintEGraph*> ConstraintGraphs::graph(std::size_t k) {
  if (k >= graphs_.size()) throw InternalFault("constraint graph index out of range");
  if (!graphs_[k]) {
    // The graph is built on first request: canonicalize, then look in by_term_, then in the shared
    // store, then saturate.
    CanonicalTerm canonical = canonical_term(*constraint_to_term(constraints_[k]));
    std::vector<RewriteLang> record = term_record(*canonical.term);
    auto found = by_term_.find(record);
    if (found == by_term_.end()) {
      // A copy is kept as the map key, because `record` is moved into shared_saturation.
      std::vector<RewriteLang> key = record;
      TV_TRY(auto saturated, shared_saturation(*canonical.term, std::move(record)));
      found = by_term_.emplace(std::move(key), std::move(saturated)).first;
    }
    // The returned pointer stays valid while this object lives, because each graph is owned by its
    // own unique_ptr.
    graphs_[k] = std::make_unique<ConstraintEGraph>(
        ConstraintEGraph{constraints_[k], found->second, std::move(canonical.names)});
  }
  return static_cast<const ConstraintEGraph*>(graphs_[k].get());
}

namespace {

// 0 means no choice was set, and the usable CPU count is used.
std::atomic<std::size_t> chosen_threads{0};

std::size_t usable_cpus() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  // On Linux the process's affinity mask counts. Elsewhere hardware_concurrency is used, raised to
  // 1 because it may return 0.
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&set));
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

// A term to saturate and, once its thread is done, its graph; nothing when
// the run failed or was cancelled.
struct Job {
  std::vector<RewriteLang> record;
  TermPtr term;
  std::optional<SaturatedTerm> run;
};

// Runs the jobs on `threads` threads, the calling one included, each taking
// the next job left. A worker's failure leaves its job without a run, for
// graph(k) to run again and report (a worker's stack is smaller: the depth
// limit may be its own). An interrupt seen by the calling thread, and
// whatever the calling thread throws, stops every thread and is returned (or
// rethrown); so is running out of memory on any thread.
Status run_jobs(std::vector<Job>& jobs, std::size_t threads) {
  // fetch_add hands each job index to exactly one thread.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> cancel{false};
  std::optional<Error> interrupted;
  std::exception_ptr thrown;
  std::mutex worker_failure_mutex;
  std::exception_ptr worker_failure;
  const auto work = [&](bool on_worker) {
    // `cancel` is checked before each job; a running job sees it at its next hook.
    while (!cancel.load(std::memory_order_relaxed)) {
      const std::size_t j = next.fetch_add(1);
      if (j >= jobs.size()) break;
      try {
        // on_worker tells the run whether to poll interrupts itself or only watch `cancel`.
        Result<SaturatedTerm> run = saturate_term(*jobs[j].term, RunControl{&cancel, on_worker});
        if (run.ok()) {
          jobs[j].run.emplace(std::move(run).value());
        } else if (!on_worker) {
          // Only the calling thread writes `interrupted`, so it needs no lock.
          interrupted = std::move(run).error();
          cancel.store(true);
        }
      } catch (const std::bad_alloc&) {
        // Out of memory stops every thread. A worker's first one is kept under the mutex, and the
        // calling thread's goes to `thrown`.
        cancel.store(true);
        if (!on_worker) {
          thrown = std::current_exception();
        } else {
          std::lock_guard lock(worker_failure_mutex);
          if (!worker_failure) worker_failure = std::current_exception();
        }
      } catch (...) {
        // On a worker: left to the caller's thread, which runs it again in
        // its turn. The calling thread's walks poll for Ctrl-C too (the
        // signal is taken, so it must be reported from here), and its depth
        // limit is the one graph(k) would meet.
        if (on_worker) continue;
        // Any other exception on the calling thread stops the workers.
        thrown = std::current_exception();
        cancel.store(true);
      }
    }
  };
  std::vector<std::thread> workers;
  // One thread fewer than asked, because the calling thread works too.
  workers.reserve(threads - 1);
  try {
    while (workers.size() + 1 < threads) workers.emplace_back(work, true);
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the others share the work.
  } catch (...) {
    // The threads started must be joined before anything leaves.
    thrown = std::current_exception();
    // Workers already started see `cancel` and stop before the joins below.
    cancel.store(true);
  }
  // The calling thread takes jobs unless starting a thread failed with something other than
  // system_error.
  if (!thrown) work(false);
  for (std::thread& worker : workers) worker.join();
  // The calling thread's exception is reported first, then an interrupt, then a worker's out of
  // memory.
  if (thrown) std::rethrow_exception(thrown);
  if (interrupted) return std::move(*interrupted);
  if (worker_failure) std::rethrow_exception(worker_failure);
  return Status();
}

}  // namespace

void set_saturation_threads(std::size_t threads) { chosen_threads.store(threads); }

std::size_t saturation_threads() {
  const std::size_t chosen = chosen_threads.load();
  // A chosen count of 0 means the usable CPU count; either is capped at kMaxSaturationThreads.
  return std::min(chosen != 0 ? chosen : usable_cpus(), kMaxSaturationThreads);
}

Status ConstraintGraphs::prepare(std::span<const std::size_t> ks) {
  struct Ready {
    std::size_t k;
    NameMap names;
    std::vector<RewriteLang> record;
  };
  std::vector<Ready> ready;
  std::vector<Job> jobs;
  // Marks the indices already taken in, so a repeated index is handled once.
  std::vector<bool> listed(graphs_.size(), false);
  std::map<std::vector<RewriteLang>, std::size_t, RecordLess> job_of;
  for (std::size_t k : ks) {
    if (k >= graphs_.size()) throw InternalFault("constraint graph index out of range");
    if (graphs_[k] || listed[k]) continue;
    listed[k] = true;
    CanonicalTerm canonical = canonical_term(*constraint_to_term(constraints_[k]));
    std::vector<RewriteLang> record = term_record(*canonical.term);
    // Indices whose records are equal share one job, and records already known need none.
    if (!by_term_.contains(record) && !job_of.contains(record)) {
      if (auto stored = stored_saturation(record)) {
        by_term_.emplace(record, std::move(stored));
      } else {
        job_of.emplace(record, jobs.size());
        jobs.push_back(Job{record, std::move(canonical.term), std::nullopt});
      }
    }
    // Each index keeps its record and names so its graph can be filled in after the jobs.
    ready.push_back(Ready{k, std::move(canonical.names), std::move(record)});
  }
  // One run gains nothing from a thread; graph(k) runs it as before.
  if (jobs.size() < 2) return Status();
  // With fewer than two jobs, the early return leaves every graph empty, even for records taken
  // from the store; graph(k) then finds them in by_term_. If run_jobs fails, no job's run is kept.
  TV_CHECK(run_jobs(jobs, std::min(saturation_threads(), jobs.size())));
  for (Job& job : jobs) {
    // A failed or cancelled job has no run, and graph(k) saturates it again.
    if (!job.run) continue;
    auto saturated = std::make_shared<const SaturatedTerm>(std::move(*job.run));
    // Each new run also goes into the process-wide store.
    keep_saturation(job.record, saturated);
    by_term_.emplace(std::move(job.record), std::move(saturated));
  }
  for (Ready& entry : ready) {
    const auto found = by_term_.find(entry.record);
    // An index whose record has no run stays without a graph.
    if (found == by_term_.end()) continue;
    graphs_[entry.k] = std::make_unique<ConstraintEGraph>(
        ConstraintEGraph{constraints_[entry.k], found->second, std::move(entry.names)});
  }
  return Status();
}

}  // namespace tarvolin::hints
