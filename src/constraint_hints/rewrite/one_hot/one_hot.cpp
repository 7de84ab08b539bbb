/*
 * Detects one-hot constraints: an equality whose left side sums a subscripted binary decision
 * variable over an index and whose right side is 1. A detector hands out one real step and then
 * only empty ones. That step picks constraints whose features may match and runs one_hot_search on
 * each. one_hot_search takes the root matches of binary_sum_pattern with sense 0, keeps those
 * whose operand class holds a name, and reads the first complete one into a HintVar. The SOS1
 * detector shares the pattern, the name filter and the reader, using sense 3 instead.
 */
#include "constraint_hints/rewrite/one_hot/one_hot.h"

#include "constraint_hints/rewrite/ast/convert.h"
#include "model/subscript.h"

namespace tarvolin::hints {

namespace {

PatternTerm var(std::string_view name) { return PatternTerm::variable(name); }

// The text must already start with "?", unlike the argument to var. Callers pass "?operand" here
// to reach the variable that var("operand") put into the pattern.
egraph::Var var_of(std::string_view text) { return *egraph::Var::parse(text); }

class OneHotStep final : public DetectionStep {
 public:
  // Only the indices from certain_requests are fetched, so a constraint that fails the feature
  // filter is never saturated. TV_TRY passes a failed graph request back out of run.
  Result<StepOutcome> run(const DetectedHints&, const StepInput& input) override {
    StepOutcome outcome;
    for (std::size_t k : certain_requests(input)) {
      TV_TRY(const ConstraintEGraph* entry, input.graphs->graph(k));
      if (auto hint = one_hot_search(*entry)) outcome.hints.one_hot.push_back(std::move(*hint));
    }
    return outcome;
  }
  // The indices come in ascending order. When the match filter is off, may_be_one_hot accepts
  // every constraint.
  std::vector<std::size_t> certain_requests(const StepInput& input) const override {
    std::vector<std::size_t> ks;
    for (std::size_t k = 0; k < input.graphs->size(); ++k) {
      if (may_be_one_hot(input.graphs->features(k))) ks.push_back(k);
    }
    return ks;
  }
};

class EmptyStep final : public DetectionStep {
 public:
  Result<StepOutcome> run(const DetectedHints&, const StepInput&) override { return StepOutcome{}; }
};

class OneHotDetector final : public HintDetector {
 public:
  std::unique_ptr<DetectionStep> start() override {
    // A second or later call to start gets a step that finds nothing, so each detector reports its
    // one-hot hints only once.
    if (started_) return std::make_unique<EmptyStep>();
    started_ = true;
    return std::make_unique<OneHotStep>();
  }

 private:
  bool started_ = false;
};

}  // namespace

// The DVarKind leaf is fixed to Binary, so only binary variables match. Operand, shape and bounds
// stay free and are read back from the match. The right side is Float 1.0.
PatternTerm binary_sum_pattern(std::uint32_t sense) {
  PatternTerm variable = PatternTerm::node(
      Kind::DecisionVar, [] {
        std::vector<PatternTerm> c;
        c.push_back(var("operand"));
        c.push_back(var("shape"));
        c.push_back(PatternTerm::leaf_node(Kind::DVarKind, Leaf{0.0, static_cast<std::uint32_t>(DecisionVarKind::Binary)}));
        c.push_back(var("lb"));
        c.push_back(var("ub"));
        return c;
      }());
  std::vector<PatternTerm> subscript;
  subscript.push_back(std::move(variable));
  subscript.push_back(float_pattern(0.0));
  subscript.push_back(var("subs"));
  std::vector<PatternTerm> sum;
  sum.push_back(var("index"));
  sum.push_back(var("cond"));
  sum.push_back(PatternTerm::node(Kind::Subscript, std::move(subscript)));
  return constraint_pattern(sense, PatternTerm::node(Kind::Sum, std::move(sum)), float_pattern(1.0), var("foralls"));
}

// Keeps the input order. A substitution stays only when the class bound to ?operand holds at least
// one StringLit node.
std::vector<egraph::Subst> keep_named_operands(const HintGraph& graph, std::vector<egraph::Subst> substs) {
  const egraph::Var operand = var_of("?operand");
  std::vector<egraph::Subst> kept;
  for (egraph::Subst& subst : substs) {
    if (!graph[subst[operand]].nodes_of_kind(static_cast<std::uint32_t>(Kind::StringLit)).empty()) {
      kept.push_back(std::move(subst));
    }
  }
  return kept;
}

// Tries the substitutions in order. A missing ?shape or ?subs binding, or one whose value cannot
// be read, gives an empty list. If the name, a bound, the condition, the elements or the subscript
// check fails, that substitution is skipped and the next one is tried.
std::optional<HintVar> read_binary_sum(const ConstraintEGraph& entry, const std::vector<egraph::Subst>& substs) {
  const egraph::Var operand = var_of("?operand"), shape = var_of("?shape"), lb = var_of("?lb"), ub = var_of("?ub"),
                    cond = var_of("?cond"), index = var_of("?index"), subs = var_of("?subs");
  const auto data = [&](const egraph::Subst& s, egraph::Var v) { return entry.data(s[v]); };
  for (const egraph::Subst& s : substs) {
    auto name = name_from_value(data(s, operand));
    if (!name) continue;
    std::vector<Expression> shape_items;
    if (auto id = s.get(shape)) {
      if (auto items = expressions_from_value(entry.data(*id))) shape_items = std::move(*items);
    }
    auto lower = bound_from_value(data(s, lb));
    if (!lower) continue;
    auto upper = bound_from_value(data(s, ub));
    if (!upper) continue;
    auto condition = condition_from_value(data(s, cond));
    if (!condition) continue;
    auto elements = elements_from_value(data(s, index));
    if (!elements) continue;
    std::vector<Expression> subscripts;
    if (auto id = s.get(subs)) {
      if (auto items = expressions_from_value(entry.data(*id))) subscripts = std::move(*items);
    }
    // A substitution whose subscripts check_subscripts rejects is skipped like any other failed
    // reading.
    auto checked = check_subscripts(std::move(subscripts));
    if (!checked) continue;
    HintVar out;
    out.decision_var.name = std::move(*name);
    out.decision_var.shape = std::move(shape_items);
    out.decision_var.kind = DecisionVarKind::Binary;
    out.decision_var.lower_bound = std::move(*lower);
    out.decision_var.upper_bound = std::move(*upper);
    out.subscripts = std::move(checked).value();
    out.elements = std::move(*elements);
    out.condition = std::move(*condition);
    return out;
  }
  return std::nullopt;
}

// With the match filter off, every constraint may match. Otherwise a constraint's equality flag
// must agree with `equality`, so an inequality can never be one-hot, and its features must contain
// the atoms the pattern needs.
bool may_hold_binary_sum(const TermFeatures& features, bool equality) {
  if (!match_filter_enabled()) return true;
  // Both atom lists are built once, on first use. Index 0 holds sense 3 (<=) and index 1 holds
  // sense 0 (==), which is why `equality` selects index 1.
  static const std::vector<Atom> required[2] = {required_atoms(binary_sum_pattern(3)),
                                                required_atoms(binary_sum_pattern(0))};
  return features.equality == equality && may_match(features, required[equality ? 1 : 0]);
}

bool may_be_one_hot(const TermFeatures& features) { return may_hold_binary_sum(features, true); }

std::optional<egraph::SearchMatches> binary_sum_matches(const ConstraintEGraph& entry, std::uint32_t sense) {
  // The pattern holds no name, so it reads the same in every graph.
  return entry.saturated->root_matches(sense, binary_sum_pattern(sense));
}

// Sense 0 is ==. Only the first substitution that reads completely becomes the hint's single
// variable, and the constraint's forall is copied into the hint.
std::optional<OneHotHint> one_hot_search(const ConstraintEGraph& entry) {
  const auto found = binary_sum_matches(entry, 0);
  if (!found) return std::nullopt;
  auto kept = keep_named_operands(entry.egraph(), found->substs);
  auto variable = read_binary_sum(entry, kept);
  if (!variable) return std::nullopt;
  OneHotHint hint;
  hint.constraint_name = entry.constraint.name;
  hint.variables.push_back(std::move(*variable));
  hint.forall = entry.constraint.forall;
  return hint;
}

std::unique_ptr<HintDetector> make_one_hot_detector() { return std::make_unique<OneHotDetector>(); }

}  // namespace tarvolin::hints
