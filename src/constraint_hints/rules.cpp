/*
 * Turns the rule table's pattern texts into e-graph rewrites and builds the tests that conditional
 * and type-guarded rules run on each substitution. Each rewrite pairs a parsed searcher with a
 * HintApplier. The applier runs the rule's test, builds the applier pattern in the graph and
 * unites it with the matched class, unless both classes hold folded constants that differ. The
 * condition builders read the folded Float constant of a class's analysis data, and
 * cond_free_of_index walks every class a factor reaches. build_rules maps each row by its kind,
 * and hint_rules builds the table's rewrites once and hands the same list to every caller.
 */
#include "constraint_hints/rules.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/error.h"

namespace tarvolin::hints {

namespace {

using Pattern = egraph::Pattern<RewriteLang, HintAnalysis>;
using Applier = egraph::Applier<RewriteLang, HintAnalysis>;

// Instantiates the applier pattern and unites it with the matched class,
// for the substitutions that pass the rule's test (if it has one). Two
// classes whose folded constants differ are never united: the law of such a
// rule holds for real numbers but not for these doubles (an infinity, a NaN,
// an overflow or rounding), and the union would give a class two values.
class HintApplier final : public Applier {
 public:
  // An empty condition makes apply_to skip the test, so every substitution is applied.
  HintApplier(RuleCondition condition, std::shared_ptr<const Pattern> pattern)
      : condition_(std::move(condition)), pattern_(std::move(pattern)) {}

  // Returns the canonical id of the changed class. It returns nothing when the test fails, the
  // constants conflict or the union merges nothing new. The rule name argument is not used.
  std::vector<egraph::Id> apply_one(HintGraph& graph, egraph::Id eclass, const egraph::Subst& subst,
                                    std::string_view) const override {
    if (auto changed = apply_to(graph, eclass, subst)) return {*changed};
    return {};
  }
  // As the default, without a vector per match.
  std::vector<egraph::Id> apply_matches(HintGraph& graph, const std::vector<egraph::SearchMatches>& matches,
                                        std::string_view) const override {
    // Ids from all matches are collected into one vector in match order. An id can repeat when
    // several substitutions land in the same class.
    std::vector<egraph::Id> changed;
    for (const egraph::SearchMatches& match : matches) {
      for (const egraph::Subst& subst : match.substs) {
        if (auto id = apply_to(graph, match.eclass, subst)) changed.push_back(*id);
      }
    }
    return changed;
  }
  // The variables come from the parsed applier pattern.
  std::vector<egraph::Var> vars() const override { return pattern_->vars(); }

 private:
  // The class the union changed, if there was one.
  std::optional<egraph::Id> apply_to(HintGraph& graph, egraph::Id eclass, const egraph::Subst& subst) const {
    // The test runs before instantiation, so a rejected substitution adds no nodes.
    if (condition_ && !condition_(graph, subst)) return std::nullopt;
    // Instantiation comes before the constant check, so when that check rejects the union, the
    // built nodes stay in the graph as a separate class.
    const egraph::Id id = pattern_->instantiate(graph, subst);
    const AnalysisData& matched = graph[eclass].data;
    const AnalysisData& built = graph[id].data;
    // Reassociation can fold differently: (0.1 + 0.2) + 0.3 is 0.6000000000000001 and 0.1 + (0.2 +
    // 0.3) is 0.6, so add-assoc-r on such constants leaves the two classes apart.
    if (matched.is_const && built.is_const && compare_consts(*matched.value, *built.value) != 0) return std::nullopt;
    // unite returns false when both ids were already in one class, and then no change is reported.
    if (!graph.unite(eclass, id)) return std::nullopt;
    // After the merge the canonical id may be the root of either side.
    return graph.find(id);
  }

  RuleCondition condition_;
  std::shared_ptr<const Pattern> pattern_;
};

// A variable text that does not parse ("a" instead of "?a") is a defect of the table and throws.
egraph::Var parse_var(std::string_view text) {
  auto var = egraph::Var::parse(text);
  if (!var) throw InternalFault("bad rule variable " + std::string(text));
  return *var;
}

// The parser's message is kept, with the rule name in front, in the InternalFault.
std::shared_ptr<const Pattern> parse_side(std::string_view name, std::string_view text) {
  auto pattern = Pattern::parse(text);
  if (!pattern) throw InternalFault("rule " + std::string(name) + ": " + pattern.error().message);
  return std::make_shared<const Pattern>(std::move(pattern).value());
}

// HintRewrite::make can reject the pair (per the header, an applier variable the searcher does not
// bind), and that also throws.
HintRewrite build(std::string_view name, std::string_view searcher, std::shared_ptr<const Applier> applier) {
  auto rewrite = HintRewrite::make(name, parse_side(name, searcher), std::move(applier));
  if (!rewrite) throw InternalFault(rewrite.error().message);
  return std::move(rewrite).value();
}

// The variable is parsed once, when the rule is built. The closure fails for any class without a
// folded Float constant, whatever `test` would say.
template <class Test>
RuleCondition float_test(std::string_view text, Test test) {
  const egraph::Var var = parse_var(text);
  return [var, test](const HintGraph& graph, const egraph::Subst& subst) {
    const double* x = float_constant(graph[subst[var]].data);
    return x != nullptr && test(*x);
  };
}

}  // namespace

RuleCondition cond_const_equals(std::string_view var, double c) {
  // Exact comparison; the table uses it with +HUGE_VAL and -HUGE_VAL, which compare exactly.
  return float_test(var, [c](double x) { return x == c; });
}
RuleCondition cond_const_nonzero(std::string_view var) {
  return float_test(var, [](double x) { return x != 0.0; });
}
RuleCondition cond_const_nonnegative(std::string_view var) {
  return float_test(var, [](double x) { return x >= 0.0; });
}
RuleCondition cond_const_positive(std::string_view var) {
  return float_test(var, [](double x) { return x > 0.0; });
}
RuleCondition cond_const_finite(std::string_view var) {
  return float_test(var, [](double x) { return std::isfinite(x); });
}
// Unlike cond_const_finite, a class with no Float constant passes here. This lets soundness guards
// leave symbolic terms alone.
RuleCondition cond_not_nonfinite_const(std::string_view text) {
  const egraph::Var var = parse_var(text);
  return [var](const HintGraph& graph, const egraph::Subst& subst) {
    const double* x = float_constant(graph[subst[var]].data);
    return x == nullptr || std::isfinite(*x);
  };
}

RuleCondition cond_free_of_index(std::string_view factor_text, std::string_view index_text) {
  const egraph::Var factor = parse_var(factor_text);
  const egraph::Var index = parse_var(index_text);
  // The Element kind tag is computed once, outside the closure.
  constexpr auto kElement = static_cast<std::uint32_t>(Kind::Element);
  return [factor, index](const HintGraph& graph, const egraph::Subst& subst) {
    // Buffers kept across calls: a fresh visited set sized by the graph would
    // cost time in the number of ids on every call, not in what is reached.
    struct Scratch {
      std::vector<egraph::Id> index_names;
      std::vector<egraph::Id> stack;
      std::vector<std::uint32_t> seen;  // the round in which an id was reached
      std::uint32_t round = 0;
    };
    // Per thread, because saturation runs on several threads at once. The buffers persist across
    // calls and across every rule using this test.
    static thread_local Scratch scratch;
    // The index is a List of elements (or, in a bare pattern, one element).
    std::vector<egraph::Id>& index_names = scratch.index_names;
    // Holds the canonical class of each index element's name.
    index_names.clear();
    const auto add_names = [&](egraph::Id id) {
      for (const RewriteLang& element : graph[id].nodes_of_kind(kElement)) {
        index_names.push_back(graph.find(element.ids.at(0)));
      }
    };
    // Both the index class's own Element nodes and those inside any of its List nodes count. For
    // List(Element(i), Element(j)) the names of i and j are collected.
    add_names(subst[index]);
    for (const RewriteLang& list : graph[subst[index]].nodes_of_kind(static_cast<std::uint32_t>(Kind::List))) {
      for (egraph::Id item : list.ids) add_names(item);
    }
    // An index with no elements cannot capture anything.
    if (index_names.empty()) return true;
    // Every class the factor reaches, each once.
    if (scratch.seen.size() < graph.number_of_ids()) scratch.seen.resize(graph.number_of_ids(), 0);
    // A round number marks ids as seen without clearing the buffer. When the counter wraps to 0,
    // every mark is cleared once, because an old mark could otherwise equal a new round.
    if (++scratch.round == 0) {
      std::fill(scratch.seen.begin(), scratch.seen.end(), 0);
      scratch.round = 1;
    }
    const std::uint32_t round = scratch.round;
    std::vector<std::uint32_t>& seen = scratch.seen;
    std::vector<egraph::Id>& stack = scratch.stack;
    // The walk starts from the factor's canonical class, and each class reached is pushed at most
    // once.
    stack.assign(1, graph.find(subst[factor]));
    seen[stack.back()] = round;
    while (!stack.empty()) {
      const egraph::Id id = stack.back();
      stack.pop_back();
      for (const RewriteLang& node : graph[id].nodes) {
        // Every node of a reached class is checked, so another form of the factor in the same
        // class that uses the index also counts as capture.
        if (node.op == Kind::Element &&
            std::find(index_names.begin(), index_names.end(), graph.find(node.ids.at(0))) != index_names.end()) {
          return false;
        }
        // Children are compared by canonical id, so classes merged earlier are visited once.
        for (egraph::Id child : node.ids) {
          const egraph::Id c = graph.find(child);
          if (seen[c] != round) {
            seen[c] = round;
            stack.push_back(c);
          }
        }
      }
    }
    // No reached class holds an Element named like an index element.
    return true;
  };
}

// The second test is not evaluated when the first fails.
RuleCondition cond_both(RuleCondition first, RuleCondition second) {
  return [first = std::move(first), second = std::move(second)](const HintGraph& graph, const egraph::Subst& subst) {
    return first(graph, subst) && second(graph, subst);
  };
}

HintRewrite make_rewrite(std::string_view name, std::string_view searcher, std::string_view applier) {
  return build(name, searcher, std::make_shared<const HintApplier>(RuleCondition{}, parse_side(name, applier)));
}

HintRewrite make_conditional_rewrite(std::string_view name, std::string_view searcher, std::string_view applier,
                                     RuleCondition condition) {
  return build(name, searcher, std::make_shared<const HintApplier>(std::move(condition), parse_side(name, applier)));
}

HintRewrite make_type_guarded_rewrite(std::string_view name, std::string_view searcher, std::string_view applier,
                                      std::string_view guard, TypeHint hint) {
  // The guard compares the bound class's type hint for exact equality.
  const egraph::Var var = parse_var(guard);
  RuleCondition has_hint = [var, hint](const HintGraph& graph, const egraph::Subst& subst) {
    return graph[subst[var]].data.type_hint == hint;
  };
  return build(name, searcher, std::make_shared<const HintApplier>(std::move(has_hint), parse_side(name, applier)));
}

// The table is taken by value so each row's condition can be moved into its rewrite.
std::vector<HintRewrite> build_rules(std::vector<HintRuleRow> table) {
  std::vector<HintRewrite> rules;
  rules.reserve(table.size());
  for (HintRuleRow& row : table) {
    switch (row.kind) {
      case RuleKind::TypeGuarded:
        // Type-guarded rows always guard "?a", and their condition field is not used.
        rules.push_back(make_type_guarded_rewrite(row.name, row.searcher, row.applier, "?a", row.guard));
        break;
      case RuleKind::Conditional:
        rules.push_back(make_conditional_rewrite(row.name, row.searcher, row.applier, std::move(row.condition)));
        break;
      case RuleKind::Plain:
        // A plain row with a soundness test becomes a conditional rewrite, so Plain and
        // Conditional differ only in whether the test may be empty.
        rules.push_back(row.condition
                            ? make_conditional_rewrite(row.name, row.searcher, row.applier, std::move(row.condition))
                            : make_rewrite(row.name, row.searcher, row.applier));
        break;
    }
  }
  return rules;
}

std::vector<HintRewrite> build_hint_rules() { return build_rules(hint_rule_table()); }

const std::vector<HintRewrite>& hint_rules() {
  // Initialised once, also when several threads ask at the same time.
  static const std::vector<HintRewrite> rules = build_hint_rules();
  return rules;
}

}  // namespace tarvolin::hints
