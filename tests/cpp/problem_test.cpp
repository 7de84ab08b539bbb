/*
 * Tests the problem model. Constraint and penalty-term builders are checked for the order of their
 * checks and their messages. Adding parts to a Problem is checked for name clashes, which must
 * leave the problem unchanged when refused. Further tests cover the name-set visitor, interrupt
 * polling during long checks, and the walks that collect placeholders and decision variables,
 * extract variables, render LaTeX and run replacement. The shared fixtures x and x_int have the
 * same name but different kinds, so a problem holding both is what every clash case builds.
 */
#include "model/problem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/extract_variables.h"
#include "analysis/replace.h"
#include "analysis/visitors.h"
#include "model/builders.h"
#include "print/printer.h"
#include "tree_fixtures.h"
#include "util/interrupt.h"

namespace tarvolin {
namespace {

using namespace fixtures;

// The elements vector is taken by value, so each element can be moved into an IndexItem that has
// no condition. A fixture that cannot form a forall list throws instead of returning an error
// Result.
ForallList forall_of(std::vector<PyElement> elements) {
  std::vector<IndexItem> items;
  for (PyElement& e : elements) items.push_back(IndexItem{std::move(e), std::nullopt});
  Result<ForallList> list = make_forall_list(std::move(items));
  if (!list.ok()) throw std::logic_error(list.error().message);
  return std::move(list).value();
}

ComparisonOp compare(ComparisonOpKind kind, Expression left, Expression right) {
  return cmp(kind, std::move(left), std::move(right));
}

// i runs from 0 to the placeholder N, and xs is a binary variable indexed by N. x and x_int share
// the name "x", so any problem or part holding both is refused.
const PyElement i = range_element("i", num(0), ph("N"));
const DecisionVar xs = binary("xs", {ph("N")});
const DecisionVar x = binary("x");
const DecisionVar x_int = var(DecisionVarKind::Integer, "x");

// ---------------------------------------------------------------- constructor checks

TEST(Constraint, ChecksInOrder) {
  const std::string free_i =
      "Invalid forall:\nExpression contained elements not used in the forall list or any "
      "operator: i";
  const std::string kind =
      "Invalid constraint -- conditional must be a valid equality or non-strict inequality "
      "(==, >=, or <= only)";
  // A Row pairs one condition and its forall list with the exact message expected, and an empty
  // message means the constraint must be built.
  struct Row {
    const char* label;
    ConditionalExpr condition;
    ForallList forall;
    std::string message;  // empty: accepted
  };
  // The first row is both a NotEqual comparison and one with a free i, yet it expects the forall
  // message, so the forall check runs first. The second row has a LessThan kind and no decision
  // variable but expects the kind message, so the kind check precedes the variable check.
  const std::vector<Row> rows = {
      {"forall before kind", compare(ComparisonOpKind::NotEqual, at(xs, {i}), num(1)), {}, free_i},
      {"kind before decision variable", compare(ComparisonOpKind::LessThan, ph("N"), num(1)), {},
       kind},
      {"logical", logical(LogicalOpKind::And, {eq(x, num(1)), eq(x, num(0))}), {}, kind},
      {"no decision variable", compare(ComparisonOpKind::LessThanEqual, ph("N"), num(1)), {},
       "Constraint expression does not contain a decision variable"},
      {"variable on the right", compare(ComparisonOpKind::GreaterThanEqual, ph("N"), x), {}, ""},
      {"quantified", eq(at(xs, {i}), num(1)), forall_of({i}), ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    Result<Constraint> c = constraint_from_condition("c", r.condition, r.forall);
    if (r.message.empty()) {
      // Streaming the error text reports why an accepted row was refused.
      ASSERT_TRUE(c.ok()) << c.error().message;
      continue;
    }
    ASSERT_FALSE(c.ok());
    // Every refusal in the table is a ModelingError, not just the message that matches.
    EXPECT_EQ(c.error().kind, ErrorKind::ModelingError);
    EXPECT_EQ(c.error().message, r.message);
  }
}

TEST(Constraint, KeepsSidesAndDropsLatex) {
  // The custom LaTeX set here must not survive into the constraint.
  ComparisonOp comparison = compare(ComparisonOpKind::GreaterThanEqual, x, num(1));
  comparison.custom_latex = "C";
  const Constraint c = constraint_from_condition("c", comparison, {}).value();
  EXPECT_EQ(c.sense, ConstraintSense::GreaterThanEqual);
  EXPECT_EQ(c.left, Expression(x));
  EXPECT_TRUE(is_inequality(c));
  EXPECT_FALSE(is_equality(c));
  // Turning the constraint back into a comparison shows the dropped LaTeX stays absent.
  const ConditionalExpr back = into_comparison(c);
  EXPECT_FALSE(std::get<ComparisonOp>(back.v).custom_latex.has_value());
  EXPECT_EQ(constraint_repr(c), "Constraint(name=\"c\", expression=x >= 1)");
  EXPECT_EQ(constraint_latex_row(c), " & \\text{c} & \\displaystyle x \\geq 1 &  \\\\");
}

TEST(CustomPenaltyTerm, ChecksInOrder) {
  // The forall check comes before the decision-variable check.
  Result<CustomPenaltyTerm> t = penalty_term_from_expression("t", at(placeholder("a", 1), {i}), {});
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error().message,
            "Invalid forall:\nExpression contained elements not used in the forall list or any "
            "operator: i");
  t = penalty_term_from_expression("t", ph("N"), {});
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error().message, "the custom penalty term does not contain a decision variable");
  // With i in the forall list, the same indexed variable is accepted, and the repr lists that
  // forall.
  t = penalty_term_from_expression("t", at(xs, {i}), forall_of({i}));
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(penalty_term_repr(*t), "CustomPenaltyTerm(name=\"t\", expression=xs[i], forall=[i])");
  // The builder other parts use does not look at the forall list.
  EXPECT_TRUE(make_custom_penalty_term("t", at(xs, {i}), {}).ok());
}

// ---------------------------------------------------------------- composition

Constraint constraint(std::string name, Expression left, Expression right = num(1)) {
  // Builds an equality constraint whose right side defaults to 1, with an empty forall list.
  return make_constraint(std::move(name), ConstraintSense::Equal, std::move(left),
                         std::move(right), {})
      .value();
}

TEST(Problem, RefusedPartsChangeNothing) {
  // The seeded problem uses the integer x in the objective and in constraint c, and uses binary y
  // in penalty t.
  Problem p = make_problem("p", ProblemSense::Minimize);
  ASSERT_TRUE(add_to_objective(p, x_int).ok());
  ASSERT_TRUE(add_constraint(p, constraint("c", add({x_int, binary("y")}))).ok());
  ASSERT_TRUE(add_custom_penalty_term(p, make_custom_penalty_term("t", binary("y"), {}).value()).ok());
  const Problem before = p;
  // Each attempt brings in the binary x. For the already-used names c and t, the variable-clash
  // message is still the one returned.
  const std::vector<Status> refusals = {
      add_to_objective(p, x),
      add_constraint(p, constraint("c", x)),
      add_constraint(p, constraint("d", x)),
      add_custom_penalty_term(p, make_custom_penalty_term("t", x, {}).value()),
  };
  for (const Status& s : refusals) {
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message, "Duplicated name -- different variables share the same name(s): x");
  }
  // Equality with the snapshot proves that no refused call left a partial change behind.
  EXPECT_EQ(p, before);
  EXPECT_EQ(p.objective, Expression(x_int));
}

TEST(Problem, ObjectiveSumsAndMapsAreByteOrdered) {
  Problem p = make_problem("p", ProblemSense::Maximize);
  ASSERT_TRUE(add_to_objective(p, x).ok());
  ASSERT_TRUE(add_to_objective(p, num(2)).ok());
  // Terms added one by one are joined in the order they were added.
  EXPECT_EQ(fmt(p.objective), "x + 2");
  for (const char* name : {"b", "\xc3\xa9", "ab", "a", "B"}) {
    ASSERT_TRUE(add_constraint(p, constraint(name, x)).ok());
  }
  std::vector<std::string> names;
  for (const auto& [name, c] : p.constraints) names.push_back(name);
  // Upper-case B comes before a, and the escaped name sorts last, so the map keys follow byte
  // order rather than case or locale.
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "ab", "b", "\xc3\xa9"}));
}

TEST(Problem, CheckSeesNamesMetAnywhere) {
  // The other parts are walked until the new part's names are met: a name met
  // only in the last part must still be found, and one the problem lacks must
  // not stop the walk early.
  Problem p = make_problem("p", ProblemSense::Minimize);
  for (int k = 0; k < 20; ++k) {
    // Twenty constraints use only the binary y, so the name x is met only in the penalty term
    // added last.
    ASSERT_TRUE(add_constraint(p, constraint("c" + std::to_string(k), binary("y"))).ok());
  }
  ASSERT_TRUE(add_custom_penalty_term(p, make_custom_penalty_term("t", x_int, {}).value()).ok());
  // y is met early, fresh is in no part, and the binary x clashes only with the last part. The
  // walk must pass the first two names and still reach the clash.
  const Status s = check_objective_names(p, add({binary("y"), ph("fresh"), x}));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "Duplicated name -- different variables share the same name(s): x");
  EXPECT_TRUE(check_objective_names(p, add({binary("y"), ph("fresh"), x_int})).ok());

  // The same inside an objective summed term by term.
  Problem q = make_problem("q", ProblemSense::Minimize);
  // The objective is built from 21 summed terms, and x_int is only in the last one.
  for (int k = 0; k < 20; ++k) ASSERT_TRUE(add_to_objective(q, mul({ph("a"), binary("y")})).ok());
  ASSERT_TRUE(add_to_objective(q, x_int).ok());
  const Status late = add_constraint(q, constraint("c", add({binary("y"), x})));
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().message,
            "Duplicated name -- different variables share the same name(s): x");
  EXPECT_TRUE(add_constraint(q, constraint("c", add({binary("y"), x_int}))).ok());
}

TEST(NameSetVisitor, RecordsOnlyWantedNames) {
  const Expression wanted_part = add({ph("a"), x});
  NameSetVisitor wanted_names;
  // Without a wanted set, the visitor records every name, here a and x.
  wanted_names.walk_expr(wanted_part);
  const NamedVars wanted = wanted_names.take();

  const Expression other = add({ph("b"), ph("a")});
  const Expression later = mul({x, ph("c")});
  // Given the wanted set, the visitor records only names in it and reports when all have been met.
  NameSetVisitor names(&wanted);
  names.walk_expr(other);
  // After the first walk, a has been met but x has not.
  EXPECT_FALSE(names.has_all_wanted());
  names.walk_expr(later);
  EXPECT_TRUE(names.has_all_wanted());
  // Only a and x are kept; b and c are not in the wanted set.
  EXPECT_EQ(names.names().size(), 2u);
  EXPECT_EQ(names.names().count("b"), 0u);
}

TEST(Problem, LongChecksAnswerAnInterrupt) {
  Problem p = make_problem("p", ProblemSense::Minimize);
  // Twice the poll stride of constraints makes the check long enough to reach an interrupt poll.
  for (int k = 0; k < 2 * static_cast<int>(InterruptPoll::kStride); ++k) {
    ASSERT_TRUE(add_constraint(p, constraint("c" + std::to_string(k), x)).ok());
  }
  const Problem before = p;
  // The callback reports an interrupt every time it is polled.
  const InterruptPoll::Check interrupted = []() -> Status {
    return Error(ErrorKind::PythonException, "interrupted");
  };
  // A new name makes the check walk every constraint.
  const Status added = add_to_objective(p, add({x, ph("fresh")}), interrupted);
  // LaTeX rendering polls the same callback and fails too.
  const Result<std::string> latex = problem_latex(p, interrupted);
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error().message, "interrupted");
  EXPECT_FALSE(latex.ok());
  EXPECT_EQ(p, before);
  // With no interrupt, the same addition succeeds, so the refusal came only from the interrupt.
  EXPECT_TRUE(add_to_objective(p, add({x, ph("fresh")})).ok());
}

// ---------------------------------------------------------------- walks and texts

Problem sample_problem() {
  // The sample objective sums xs[i] over i, constraint c bounds xs[i] by s[i] for each i, and
  // penalty t uses the integer x.
  Problem p = make_problem("p", ProblemSense::Minimize);
  PyPlaceholder shaped = placeholder("s", 1);
  // The shape of s refers to m, so m is reached only through that shape.
  shaped.shape = std::vector<std::optional<Box<Expression>>>{Box<Expression>(ph("m"))};
  EXPECT_TRUE(add_to_objective(p, sum(i, at(xs, {i}))).ok());
  EXPECT_TRUE(add_constraint(p, make_constraint("c", ConstraintSense::LessThanEqual,
                                                at(xs, {i}), at(shaped, {i}), forall_of({i}))
                                    .value())
                  .ok());
  EXPECT_TRUE(add_custom_penalty_term(p, make_custom_penalty_term("t", x_int, {}).value()).ok());
  return p;
}

TEST(Problem, UsedPlaceholders) {
  std::vector<std::string> names;
  for (const auto& [name, placeholder] : collect_used_placeholders(sample_problem())) {
    names.push_back(name);
  }
  // N comes from the range of i, m from the shape of s, and s from the constraint, and the names
  // are listed sorted.
  EXPECT_EQ(names, (std::vector<std::string>{"N", "m", "s"}));
}

TEST(Problem, DecisionVariablesByKindDimensionAndName) {
  const DecisionVarCollector::KindSets sets = collect_problem_decision_vars(sample_problem());
  // The first kind set holds the binary xs and the second holds the integer x.
  ASSERT_EQ(sets[0].size(), 1u);
  EXPECT_EQ(sets[0][0].name, "xs");
  ASSERT_EQ(sets[1].size(), 1u);
  EXPECT_EQ(sets[1][0].name, "x");
}

TEST(Problem, LatexOfAnEmptyProblem) {
  // With nothing added, the objective renders as 0.
  EXPECT_EQ(problem_latex(make_problem("p", ProblemSense::Minimize)).value(),
            "$$\\begin{array}{cccc}\\text{Problem:} & \\text{p} & & \\\\& & \\min \\quad "
            "\\displaystyle 0 & \\\\\\end{array}$$");
}

TEST(Problem, ExtractVariables) {
  std::vector<std::string> names;
  for (const ExtractedVariable& v : extract_variables(sample_problem())) {
    names.push_back(std::visit(
        [](const auto& n) -> std::string {
          // The branch is chosen at compile time, so alternatives without a name field yield
          // "len".
          if constexpr (requires { n.name; }) return n.name;
          return "len";
        },
        v));
  }
  // Names are listed in the order the extraction produced them.
  EXPECT_EQ(names, (std::vector<std::string>{"i", "N", "xs", "s", "x"}));
}

TEST(Problem, ReplaceKeepsTheObjectiveAsGivenAndChecksNames) {
  ReplacerCallbacks identity;
  // Every callback returns its input unchanged, so replacement should rebuild an equal problem.
  identity.expression = answer_every_expression([](const Expression& e) -> Result<Expression> { return e; });
  identity.condition = answer_every_condition([](const ConditionalExpr& c) -> Result<ConditionalExpr> { return c; });
  identity.placeholder = [](const PyPlaceholder& p) -> Result<PyPlaceholder> { return p; };
  identity.element = [](const PyElement& e) -> Result<PyElement> { return e; };
  identity.decision_var = [](const DecisionVar& v) -> Result<DecisionVar> { return v; };
  identity.subscript = [](const PySubscript& s) -> Result<PySubscript> { return s; };
  const Problem p = sample_problem();
  Result<Problem> same = Replacer(identity).replace_problem(p);
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(*same, p);

  // The sum becomes a binary x, which the penalty term uses as an integer.
  ReplacerCallbacks clash = identity;
  // The only reduction in the sample is the objective's sum. Replacing it with the binary x
  // clashes with the integer x in penalty t.
  clash.expression = answer_every_expression([](const Expression& e) -> Result<Expression> {
    if (e.is<ReductionOp>()) return Expression(x);
    return e;
  });
  // The replaced problem goes through the same name check as direct additions and is refused.
  Result<Problem> refused = Replacer(clash).replace_problem(p);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message,
            "Duplicated name -- different variables share the same name(s): x");
}

}  // namespace
}  // namespace tarvolin
