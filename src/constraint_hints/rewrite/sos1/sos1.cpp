/*
 * Detects SOS1 hints in two steps. Step one finds constraints that sum a binary variable to at
 * most 1, using the reader shared with one-hot, and reports each one as a candidate. Step two
 * searches all constraints for a big-M inequality y[subs] <= x[subs] * ub for every item of a
 * candidate, where x is the item's binary variable and y is a non-binary variable, and confirms
 * the candidate only when every item is closed. Each item has two alternative patterns, and each
 * alternative carries required atoms so features can be checked before a graph is saturated.
 */
#include "constraint_hints/rewrite/sos1/sos1.h"

#include <algorithm>
#include <string>

#include "constraint_hints/rewrite/ast/convert.h"
#include "constraint_hints/rewrite/one_hot/one_hot.h"
#include "util/interrupt.h"

namespace tarvolin::hints {

namespace {

// One way a big-M constraint may be written for one item: quantified over
// the item's elements with the sum's condition, or without it.
struct BigMAlternative {
  // Points into the candidate's item, so the candidate must outlive the alternative.
  const HintVar* binary;
  PatternTerm pattern;
  // For example, "0" for the first item, so its variables read "?x0", "?ub0" and so on.
  // match_big_m_alternative rebuilds the same names from this suffix.
  std::string suffix;  // the item number in the variables' names
  std::vector<Atom> required;  // what a constraint's term needs to match it
};

// A fixed List pattern with no variables, so only an equivalent list matches.
PatternTerm list_pattern(std::vector<TermPtr> items) {
  return PatternTerm::from_term(*make_node(Kind::List, std::move(items)));
}

// Both sides are subscripted with the binary's own subscripts. The variable "ub"+n appears both as
// y's upper bound and as the multiplier, so the multiplier must be equivalent to y's upper bound.
std::vector<BigMAlternative> big_m_alternatives(const HintVar& binary, std::size_t number) {
  const std::string n = std::to_string(number);
  const auto var = [&](const char* name) { return PatternTerm::variable(name + n); };
  const auto y = [&] {
    std::vector<PatternTerm> c;
    c.push_back(var("x"));
    c.push_back(var("shape"));
    c.push_back(var("kind"));
    c.push_back(var("lb"));
    c.push_back(var("ub"));
    return PatternTerm::node(Kind::DecisionVar, std::move(c));
  };
  const auto subscript = [&](PatternTerm variable) {
    std::vector<PatternTerm> c;
    c.push_back(std::move(variable));
    c.push_back(float_pattern(0.0));
    c.push_back(list_pattern(expressions_to_terms(binary.subscripts)));
    return PatternTerm::node(Kind::Subscript, std::move(c));
  };
  std::vector<BigMAlternative> out;
  // The alternative with the condition comes first, so it is tried first when both pass the
  // filter.
  for (bool with_condition : {true, false}) {
    std::vector<TermPtr> foralls;
    for (const PyElement& e : binary.elements) {
      foralls.push_back(forall_item_to_term(e, with_condition ? binary.condition : std::nullopt));
    }
    std::vector<PatternTerm> product;
    // The binary variable is a fixed term, so only the candidate's own variable fits the right
    // side.
    product.push_back(subscript(PatternTerm::from_term(*decision_var_to_term(binary.decision_var))));
    product.push_back(var("ub"));
    PatternTerm pattern = constraint_pattern(3, subscript(y()), PatternTerm::node(Kind::Mul, std::move(product)),
                                             list_pattern(std::move(foralls)));
    // Computed once per alternative and reused for every constraint's feature check.
    std::vector<Atom> required = required_atoms(pattern);
    out.push_back(BigMAlternative{&binary, std::move(pattern), n, std::move(required)});
  }
  return out;
}

std::optional<Sos1Item> match_big_m_alternative(const BigMAlternative& alternative, const ConstraintEGraph& entry) {
  // Unlike binary_sum_pattern, this pattern holds names, so it passes through entry.to_graph_names
  // before the search.
  const auto found = search_pattern(entry.to_graph_names(alternative.pattern), entry.egraph(), entry.root());
  if (!found) return std::nullopt;
  const auto var = [&](const char* name) { return *egraph::Var::parse(std::string("?") + name + alternative.suffix); };
  const egraph::Var kind_var = var("kind"), lb_var = var("lb"), ub_var = var("ub"), x_var = var("x"),
                    shape_var = var("shape");
  for (const egraph::Subst& s : found->substs) {
    const auto data = [&](egraph::Var v) -> std::optional<AnalysisData> {
      const auto id = s.get(v);
      if (!id) return std::nullopt;
      return entry.data(*id);
    };
    const auto kind_data = data(kind_var);
    const auto kind = kind_data ? kind_from_value(*kind_data) : std::nullopt;
    // y's kind must be readable and must not be Binary.
    if (!kind || *kind == DecisionVarKind::Binary) continue;
    const auto lb_data = data(lb_var);
    if (!lb_data) continue;
    auto lower = bound_from_value(*lb_data);
    const double* lower_value = float_constant(*lb_data);
    // The lower bound must be a float constant of at least 0. For example, -1 is rejected, and a
    // NaN fails the >= test as well.
    if (!lower || !lower_value || !(*lower_value >= 0.0)) continue;
    const auto ub_data = data(ub_var);
    auto upper = ub_data ? bound_from_value(*ub_data) : std::nullopt;
    if (!upper) continue;
    const auto x_data = data(x_var);
    auto name = x_data ? name_from_value(*x_data) : std::nullopt;
    if (!name) continue;
    std::vector<Expression> shape;
    if (const auto shape_data = data(shape_var)) {
      if (auto items = expressions_from_value(*shape_data)) shape = std::move(*items);
    }
    Sos1Item item;
    item.big_m_constraint = entry.constraint.name;
    item.var.decision_var.name = std::move(*name);
    item.var.decision_var.shape = std::move(shape);
    item.var.decision_var.kind = *kind;
    item.var.decision_var.lower_bound = std::move(*lower);
    item.var.decision_var.upper_bound = std::move(*upper);
    // Subscripts, elements and condition come from the binary item, not from the match. This holds
    // even when the alternative without the condition matched.
    item.var.subscripts = alternative.binary->subscripts;
    item.var.elements = alternative.binary->elements;
    item.var.condition = alternative.binary->condition;
    return item;
  }
  return std::nullopt;
}

// One list per item, in item order, and item n uses suffix n.
std::vector<std::vector<BigMAlternative>> candidate_alternatives(const Sos1Hint& candidate) {
  std::vector<std::vector<BigMAlternative>> open;
  open.reserve(candidate.items.size());
  for (std::size_t n = 0; n < candidate.items.size(); ++n) open.push_back(big_m_alternatives(candidate.items[n].var, n));
  return open;
}

// A big-M constraint is an inequality, and its term holds the atoms of the
// alternative: its binary variable, its bounds, the elements of its
// subscripts and forall list.
bool may_match_alternative(const TermFeatures& features, const BigMAlternative& alternative) {
  return !match_filter_enabled() || (!features.equality && may_match(features, alternative.required));
}

// True as soon as any alternative of any open item passes the filter.
bool may_match_any(const TermFeatures& features, const std::vector<std::vector<BigMAlternative>>& open) {
  return std::ranges::any_of(open, [&](const std::vector<BigMAlternative>& alternatives) {
    return std::ranges::any_of(alternatives, [&](const BigMAlternative& a) { return may_match_alternative(features, a); });
  });
}

class Sos1Step2 final : public DetectionStep {
 public:
  explicit Sos1Step2(std::vector<Sos1Hint> candidates) : candidates_(std::move(candidates)) {}
  Result<StepOutcome> run(const DetectedHints&, const StepInput& input) override {
    StepOutcome outcome;
    for (const Sos1Hint& candidate : candidates_) {
      // A failed graph request ends run with that error, and a candidate that is not confirmed
      // adds nothing.
      TV_TRY(auto hint, sos1_check_candidate(*input.graphs, candidate));
      if (hint) outcome.hints.sos1.push_back(std::move(*hint));
    }
    return outcome;
  }
  // A candidate's check asks for the first constraint that may match one of
  // its items; what it asks for later depends on what that one closes.
  std::vector<std::size_t> certain_requests(const StepInput& input) const override {
    std::vector<std::size_t> ks;
    for (const Sos1Hint& candidate : candidates_) {
      if (auto k = first_big_m_request(*input.graphs, candidate)) ks.push_back(*k);
    }
    return ks;
  }

 private:
  std::vector<Sos1Hint> candidates_;
};

class Sos1Step1 final : public DetectionStep {
 public:
  std::vector<std::size_t> certain_requests(const StepInput& input) const override {
    std::vector<std::size_t> ks;
    for (std::size_t k = 0; k < input.graphs->size(); ++k) {
      // false asks for sense 3 (<=) rather than ==.
      if (may_hold_binary_sum(input.graphs->features(k), false)) ks.push_back(k);
    }
    return ks;
  }
  Result<StepOutcome> run(const DetectedHints&, const StepInput& input) override {
    std::vector<Sos1Hint> candidates;
    for (std::size_t k : certain_requests(input)) {
      TV_TRY(const ConstraintEGraph* entry, input.graphs->graph(k));
      if (auto candidate = sos1_search(*entry)) candidates.push_back(std::move(*candidate));
    }
    StepOutcome outcome;
    // With no candidates there is no second step.
    if (candidates.empty()) return outcome;
    // The candidates are copied into the outcome before they are moved into Sos1Step2. Swapping
    // these two lines would report an empty list.
    outcome.hints.sos1 = candidates;
    outcome.next = std::make_unique<Sos1Step2>(std::move(candidates));
    return outcome;
  }
};

class Sos1Detector final : public HintDetector {
 public:
  std::unique_ptr<DetectionStep> start() override { return std::make_unique<Sos1Step1>(); }
};

}  // namespace

// Sense 3 is <=. The item's big_m_constraint stays empty until step two fills it.
std::optional<Sos1Hint> sos1_search(const ConstraintEGraph& entry) {
  const auto found = binary_sum_matches(entry, 3);
  if (!found) return std::nullopt;
  auto variable = read_binary_sum(entry, keep_named_operands(entry.egraph(), found->substs));
  if (!variable) return std::nullopt;
  Sos1Hint hint;
  hint.constraint_name = entry.constraint.name;
  hint.items.push_back(Sos1Item{std::nullopt, std::move(*variable)});
  hint.forall = entry.constraint.forall;
  return hint;
}

// Returns the index of the first constraint whose features may match any alternative. It returns
// nothing when the candidate has no items or no constraint passes.
std::optional<std::size_t> first_big_m_request(const ConstraintGraphs& graphs, const Sos1Hint& candidate) {
  const auto open = candidate_alternatives(candidate);
  if (open.empty()) return std::nullopt;
  for (std::size_t k = 0; k < graphs.size(); ++k) {
    if (may_match_any(graphs.features(k), open)) return k;
  }
  return std::nullopt;
}

// Scans constraints in index order, and one constraint can close several items, one alternative
// each. found is in closing order, not item order. For example, if constraint 2 closes item 1 and
// constraint 5 closes item 0, the result lists item 1's match first.
Result<std::optional<Sos1Hint>> sos1_check_candidate(ConstraintGraphs& graphs, const Sos1Hint& candidate) {
  std::vector<std::vector<BigMAlternative>> open = candidate_alternatives(candidate);
  std::vector<Sos1Item> found;
  InterruptPoll poll;
  for (std::size_t k = 0; k < graphs.size(); ++k) {
    // Stops scanning once every item is closed.
    if (open.empty()) break;
    TV_CHECK(poll.step());
    const TermFeatures& features = graphs.features(k);
    // The feature filter avoids saturating a constraint that cannot close any open item.
    if (!may_match_any(features, open)) continue;
    TV_TRY(const ConstraintEGraph* saturated, graphs.graph(k));
    const ConstraintEGraph& entry = *saturated;
    std::vector<std::vector<BigMAlternative>> still_open;
    for (auto& alternatives : open) {
      bool closed = false;
      for (const BigMAlternative& alternative : alternatives) {
        if (!may_match_alternative(features, alternative)) continue;
        if (auto item = match_big_m_alternative(alternative, entry)) {
          found.push_back(std::move(*item));
          closed = true;
          break;
        }
      }
      // An item that no alternative closed in this constraint stays open for the later ones.
      if (!closed) still_open.push_back(std::move(alternatives));
    }
    open = std::move(still_open);
  }
  // Any item left open means the candidate is not confirmed. This is reported as an empty
  // optional, not as an error.
  if (!open.empty()) return std::optional<Sos1Hint>();
  Sos1Hint hint;
  hint.constraint_name = candidate.constraint_name;
  hint.items = std::move(found);
  hint.forall = candidate.forall;
  return std::optional<Sos1Hint>(std::move(hint));
}

std::unique_ptr<HintDetector> make_sos1_detector() { return std::make_unique<Sos1Detector>(); }

}  // namespace tarvolin::hints
