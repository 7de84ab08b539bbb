// Function, constraint and problem evaluation.
#include "interpreter/evaluate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "function_fixtures.h"
#include "model/reduction.h"
#include "model_fixtures.h"
#include "protobuf/wire.h"
#include "util/interrupt.h"

namespace tarvolin {
namespace {

// The bytes of the releasing writer: the instance measured, then written into
// a buffer of that size (its encoded constraints are freed as they are copied).
std::string written_once(ommx::Instance& instance) {
  // The unary plus turns the lambda into a plain function pointer. Its check returns an empty
  // Status, so this poll does not interrupt the write.
  InterruptPoll quiet(+[]() -> Status { return Status(); });
  // measure sizes the whole instance first. The buffer below is allocated at exactly that size,
  // and write fills it.
  auto encoding = ommx::InstanceEncoding::measure(instance, quiet);
  EXPECT_TRUE(encoding.ok());
  // On failure the helper returns an empty string, so the caller's comparison fails instead of
  // reading an encoding that is not there.
  if (!encoding.ok()) return std::string();
  std::string out(encoding->size(), '\0');
  EXPECT_TRUE(encoding->write(out.data(), quiet).ok());
  return out;
}


using testing::cmp;
using testing::element;
using testing::F;
using testing::I;
using testing::P;
using testing::Pow;

// Renders a function as its constant followed by "coefficient*x<id>" terms, with a product of
// variables written as repeated factors, as in the expected strings below.
std::string text(const Function& f) { return testing::function_text(f); }

DecisionVar variable(const std::string& name, DecisionVarKind kind, std::vector<Expression> shape = {},
                     Expression lower = I(0), Expression upper = I(1)) {
  DecisionVar v = testing::binary_var(name);
  v.kind = kind;
  v.shape = std::move(shape);
  v.lower_bound.v = Box<Expression>(std::move(lower));
  v.upper_bound.v = Box<Expression>(std::move(upper));
  return v;
}

Expression at(Expression base, std::vector<Expression> subscripts) {
  PySubscript s;
  // The subscript's variable slot is filled by the kind of the base. Any base that is neither a
  // decision variable nor a placeholder is read as an element.
  if (base.kind() == ExprKind::DecisionVar) {
    s.variable.v = base.as<DecisionVar>();
  } else if (base.kind() == ExprKind::Placeholder) {
    s.variable.v = base.as<PyPlaceholder>();
  } else {
    s.variable.v = Box<PyElement>(base.as<PyElement>());
  }
  s.subscripts.items = std::move(subscripts);
  return s;
}

Expression sum_over(const PyElement& index, Expression operand) {
  // Builds a Sum reduction over index with no condition (std::nullopt).
  return *make_reduction(ReductionOpKind::Sum, index, std::nullopt, std::move(operand));
}

// x is a binary vector of length 3, y is continuous in [-1, 5] and z is an integer in [0, 10].
// Variable ids follow the order in which the evaluator first meets each variable in one
// interpreter, starting at x0.
Expression x3() { return variable("x", DecisionVarKind::Binary, {I(3)}); }
Expression y() { return variable("y", DecisionVarKind::Continuous, {}, F(-1.0), F(5.0)); }
Expression z() { return variable("z", DecisionVarKind::Integer, {}, I(0), I(10)); }

Interpreter with_data() {
  // The array A is 2 by 2 with values {1, 2, 3, 4}, so A[1][0] is 3, as the "placeholder
  // subscript" case expects. R holds 1 twice, which the repeated-point test relies on.
  Interpreter in;
  in.instance_data.emplace("a", InstanceDataValue::scalar(2.0));
  in.instance_data.emplace("b", InstanceDataValue::scalar(3.0));
  in.instance_data.emplace("h", InstanceDataValue::scalar(0.5));
  in.instance_data.emplace("nan", InstanceDataValue::scalar(std::nan("")));
  in.instance_data.emplace("A", InstanceDataValue::array(DenseArray({2, 2}, {1, 2, 3, 4})));
  in.instance_data.emplace("R", InstanceDataValue::array(DenseArray({3}, {1, 1, 2})));
  return in;
}

struct FunctionCase {
  const char* what;
  std::function<Expression()> build;
  // The expected text is either the rendered function or "error: " followed by the evaluator's
  // message, so one comparison covers both outcomes.
  std::string expected;  // the function's text, or "error: message"
};

// gtest calls this overload to name a parameter in its output, so a failure shows the case's
// description.
void PrintTo(const FunctionCase& c, std::ostream* os) { *os << c.what; }

class FunctionEvaluation : public ::testing::TestWithParam<FunctionCase> {};

TEST_P(FunctionEvaluation, GivesTheFunctionOrTheError) {
  Interpreter in = with_data();
  Result<Function> f = eval_function(in, GetParam().build());
  EXPECT_EQ(f.ok() ? text(*f) : "error: " + f.error().message, GetParam().expected);
  // The element stack is empty after each case, error cases included, so evaluation pops every
  // element it pushes.
  EXPECT_TRUE(in.element_stack.empty());
}

// Built directly: the model refuses a minimum or maximum over decision
// variables, but the evaluator still meets one in a tree made otherwise.
Expression min_max(CommutativeOpKind kind, std::vector<Expression> terms) {
  CommutativeOp op;
  op.kind = kind;
  op.terms = std::move(terms);
  return op;
}

INSTANTIATE_TEST_SUITE_P(
    Evaluate, FunctionEvaluation,
    ::testing::Values(
        FunctionCase{"number", [] { return F(2.5); }, "2.5"},
        FunctionCase{"variable", [] { return y(); }, "0 + 1*x0"},
        FunctionCase{"square", [] { return Pow(y(), I(2)); }, "0 + 1*x0*x0"},
        FunctionCase{"zero exponent", [] { return Pow(y(), I(0)); }, "1"},
        FunctionCase{"cube of a sum", [] { return Pow(add(y(), I(1)), I(3)); }, "1 + 3*x0 + 3*x0*x0 + 1*x0*x0*x0"},
        FunctionCase{"fractional exponent",
                     [] { return Pow(y(), F(2.5)); },
                     "error: The exponent of the power operator must be a non-negative integer when the base "
                     "contains decision variables, but got 2.5 on the base `y`"},
        FunctionCase{"negative exponent",
                     [] { return Pow(y(), I(-1)); },
                     "error: The exponent of the power operator must be a non-negative integer when the base "
                     "contains decision variables, but got -1 on the base `y`"},
        FunctionCase{"exponent too large to expand", [] { return Pow(y(), F(18446744073709551616.0)); },
                     "error: The power of `y` to the exponent 18446744073709551615 is too large to expand"},
        FunctionCase{"exponent above the unsigned range",
                     [] { return Pow(y(), F(36893488147419103232.0)); },
                     "error: The exponent of the power operator must be a non-negative integer when the base "
                     "contains decision variables, but got 36893488147419103000 on the base `y`"},
        FunctionCase{"constant base with fractional exponent", [] { return Pow(P("a"), P("h")); }, "1.41421"},
        FunctionCase{"abs of a variable",
                     [] { return Expression(*check_unary_operand(UnaryOpKind::Abs, P("a"))); }, "2"},
        FunctionCase{"max with a variable",
                     [] { return min_max(CommutativeOpKind::Max, {y(), I(1)}); },
                     "error: min and max operations are not supported for decision variables"},
        FunctionCase{"max of placeholders",
                     [] { return min_max(CommutativeOpKind::Max, {P("a"), P("b")}); },
                     "error: min and max operations are not supported for decision variables"},
        FunctionCase{"max as a factor",
                     [] { return mul(min_max(CommutativeOpKind::Max, {P("a"), P("b")}), y()); },
                     "error: min and max operations are not supported for decision variables"},
        FunctionCase{"abs of max of placeholders",
                     [] {
                       // Under abs, the maximum of a and b evaluates to the constant 3. The bare
                       // maximum of the same placeholders is refused in the cases above.
                       return Expression(*check_unary_operand(UnaryOpKind::Abs,
                                                              min_max(CommutativeOpKind::Max, {P("a"), P("b")})));
                     },
                     "3"},
        FunctionCase{"empty sum is +0",
                     [] { return sum_over(element("i", I(0)), at(x3(), {Expression(element("i", I(0)))})); }, "0"},
        FunctionCase{"sum of 3 * x[i]",
                     [] {
                       const PyElement i = element("i", I(3));
                       // i runs over 0..3, so the sum yields three terms. x is the first variable
                       // met, which gives its entries the ids 0 to 2.
                       return sum_over(i, mul(I(3), at(x3(), {Expression(i)})));
                     },
                     "0 + 3*x0 + 3*x1 + 3*x2"},
        FunctionCase{"products of constants and variables",
                     [] { return mul(mul(P("a"), y()), add(P("b"), z())); }, "0 + 6*x0 + 2*x0*x1"},
        FunctionCase{"terms cancel", [] { return sub(y(), y()); }, "0"},
        FunctionCase{"placeholder subscript", [] { return mul(at(P("A", 2), {I(1), I(0)}), y()); }, "0 + 3*x0"},
        FunctionCase{"subscript out of range", [] { return at(x3(), {I(3)}); },
                     "error: Subscript for decision variable 'x' out of range: Subscript([3]) not in Shape([3])"},
        FunctionCase{"non-finite coefficient", [] { return mul(P("nan"), y()); },
                     "error: The evaluated function has a coefficient that is not a finite number: NaN"}));

TEST(Evaluate, SumOverARangeRegistersTheWholeVariableAtOnce) {
  Interpreter in = with_data();
  const PyElement i = element("i", I(3));
  ASSERT_TRUE(eval_function(in, sum_over(i, at(x3(), {Expression(i)}))).ok());
  // After a sum that touches only x[i], the namespace's last_id reads 3, which accounts for all
  // three entries of x.
  EXPECT_EQ(in.dvar_namespace.last_id(), 3u);
}

Constraint make(std::string name, ConstraintSense sense, Expression left, Expression right,
                std::vector<IndexItem> forall = {}) {
  return *make_constraint(std::move(name), sense, std::move(left), std::move(right),
                          *make_forall_list(std::move(forall)));
}

// A comparable view of an emitted constraint: id, rendered function, subscripts and parameters.
// The defaulted operator== lets whole vectors be compared in one EXPECT_EQ.
struct Emitted {
  std::uint64_t id;
  std::string function;
  std::vector<std::int64_t> subscripts;
  std::vector<std::pair<std::string, std::string>> parameters;
  bool operator==(const Emitted&) const = default;
};

void PrintTo(const Emitted& e, std::ostream* os) {
  *os << "{" << e.id << ", " << e.function << ", [";
  for (auto s : e.subscripts) *os << s << " ";
  *os << "], {";
  for (auto& [k, v] : e.parameters) *os << k << "=" << v << " ";
  *os << "}}";
}

std::vector<Emitted> emitted(const std::vector<ommx::Constraint>& constraints) {
  // Projects each constraint onto the fields that the expectations compare.
  std::vector<Emitted> out;
  for (const auto& c : constraints) out.push_back({c.id, text(c.function), c.subscripts, c.parameters});
  return out;
}

TEST(Evaluate, ForallGivesOneConstraintPerPoint) {
  Interpreter in = with_data();
  const PyElement i = element("i", I(3));
  // forall i in 0..3 of x[i] + y <= 3 gives x[i] + y − 3 for each i. x is met first and takes ids
  // 0 to 2, so y becomes x3. Each point's value appears as its subscript and as a "forall.i"
  // parameter.
  const Constraint c = make("c", ConstraintSense::LessThanEqual, add(at(x3(), {Expression(i)}), y()), I(3),
                            {IndexItem{i, std::nullopt}});
  auto result = eval_constraint(in, std::nullopt, c);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(emitted(*result), (std::vector<Emitted>{
                                  {0, "-3 + 1*x0 + 1*x3", {0}, {{"forall.i", "0"}}},
                                  {1, "-3 + 1*x1 + 1*x3", {1}, {{"forall.i", "1"}}},
                                  {2, "-3 + 1*x2 + 1*x3", {2}, {{"forall.i", "2"}}},
                              }));
  // A less-than-or-equal constraint is stored as left − right <= 0.
  EXPECT_EQ((*result)[0].equality, ommx::Equality::LessThanOrEqualToZero);
  EXPECT_EQ((*result)[0].name, "c");
  EXPECT_TRUE(in.element_stack.empty());
  // Evaluated again: the same ids.
  auto again = eval_constraint(in, std::nullopt, c);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(emitted(*again), emitted(*result));
}

TEST(Evaluate, GreaterThanEqualIsRightMinusLeft) {
  Interpreter in = with_data();
  auto result = eval_constraint(in, std::string("p"),
                                make("g", ConstraintSense::GreaterThanEqual, mul(I(2), y()), I(4)));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(emitted(*result), (std::vector<Emitted>{{0, "4 + -2*x0", {}, {}}}));
  auto eq = eval_constraint(in, std::string("p"), make("e", ConstraintSense::Equal, y(), I(1)));
  ASSERT_TRUE(eq.ok());
  EXPECT_EQ((*eq)[0].equality, ommx::Equality::EqualToZero);
  // The same interpreter numbers constraints in sequence, so the following equality constraint
  // takes id 1.
  EXPECT_EQ((*eq)[0].id, 1u);
}

TEST(Evaluate, RepeatedPointGivesOneConstraint) {
  // forall r in R with R = [1, 1, 2]
  Interpreter in = with_data();
  PyElement r;
  r.name = "r";
  r.belong_to.v = P("R", 1).as<PyPlaceholder>();
  // The values of R are 1, 1 and 2. The repeated 1 yields a single constraint, so there are two in
  // all, with ids 0 and 1.
  const Constraint c = make("c", ConstraintSense::LessThanEqual, mul(Expression(r), y()), I(3), {IndexItem{r, std::nullopt}});
  auto result = eval_constraint(in, std::nullopt, c);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(emitted(*result), (std::vector<Emitted>{
                                  {0, "-3 + 1*x0", {1}, {{"forall.r", "1"}}},
                                  {1, "-3 + 2*x0", {2}, {{"forall.r", "2"}}},
                              }));
}

TEST(Evaluate, DependentForallIsOrderedAndArrayValuesGiveNoSubscripts) {
  // forall [j in e, e in A]: e takes the rows of A, j the numbers of the row.
  Interpreter in = with_data();
  PyElement e;
  e.name = "e";
  e.ndim = 1;
  e.belong_to.v = P("A", 2).as<PyPlaceholder>();
  PyElement j;
  j.name = "j";
  j.belong_to.v = Box<PyElement>(e);
  const Constraint c = make("c", ConstraintSense::LessThanEqual, mul(Expression(j), y()), I(0),
                            {IndexItem{j, std::nullopt}, IndexItem{e, std::nullopt}});
  auto result = eval_constraint(in, std::nullopt, c);
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_EQ(result->size(), 4u);
  EXPECT_EQ(emitted(*result)[1], (Emitted{1, "0 + 2*x0", {}, {{"forall.e", "[1,2]"}, {"forall.j", "2"}}}));
}

TEST(Evaluate, UnboundForallElement) {
  Interpreter in = with_data();
  PyElement e;
  e.name = "e";
  e.belong_to.v = P("R", 1).as<PyPlaceholder>();
  PyElement j;
  j.name = "j";
  j.belong_to.v = Box<PyElement>(e);
  // j belongs to e, but e is not in the forall list, so evaluation fails naming j.
  const Constraint c = make("c", ConstraintSense::LessThanEqual, mul(Expression(j), y()), I(0), {IndexItem{j, std::nullopt}});
  auto result = eval_constraint(in, std::nullopt, c);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Unbound element 'j' is used in forall");
}

TEST(Evaluate, FalseConditionStopsTheLaterOnes) {
  // forall [(i, i == 5), (k, missing > 0)]: i's condition never holds, so k's
  // (which would fail) is never evaluated; with i == 1 it is, and fails.
  Interpreter in = with_data();
  const PyElement i = element("i", I(2));
  const PyElement k = element("k", I(1));
  // Builds the constraint with i's condition comparing against the wanted value. k's condition
  // reads a placeholder that is not in the instance data.
  auto build = [&](std::int64_t wanted) {
    return make("c", ConstraintSense::LessThanEqual, y(), Expression(i),
                {IndexItem{i, cmp(ComparisonOpKind::Equal, Expression(i), I(wanted))},
                 IndexItem{k, cmp(ComparisonOpKind::GreaterThan, P("missing"), I(0))}});
  };
  auto none = eval_constraint(in, std::nullopt, build(5));
  ASSERT_TRUE(none.ok()) << none.error().message;
  // i takes only 0 and 1, so it never equals 5. No point gets as far as k's condition, and the
  // result is an empty list, not an error.
  EXPECT_TRUE(none->empty());
  auto failed = eval_constraint(in, std::nullopt, build(1));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "Instance data 'missing' not found");
  // The error case also leaves the element stack empty.
  EXPECT_TRUE(in.element_stack.empty());
}

Problem problem_with(std::vector<Constraint> constraints, Expression objective) {
  // The problem is named "prob" and maximised. Constraints are keyed by their own names.
  Problem p = make_problem("prob", ProblemSense::Maximize);
  p.objective = std::move(objective);
  for (auto& c : constraints) p.constraints.emplace(c.name, std::move(c));
  return p;
}

TEST(Evaluate, ProblemAssemblesObjectiveConstraintsAndVariables) {
  Interpreter in = with_data();
  const PyElement i = element("i", I(3));
  Problem p = problem_with({make("b", ConstraintSense::LessThanEqual, z(), I(3)),
                            make("a", ConstraintSense::Equal, sum_over(i, at(x3(), {Expression(i)})), I(1))},
                           add(y(), z()));
  auto result = eval_problem_instance(in, p, std::nullopt);
  ASSERT_TRUE(result.ok()) << result.error().message;
  const ommx::Instance& inst = result->instance;
  EXPECT_EQ(text(inst.objective), "0 + 1*x0 + 1*x1");
  // The constraints are kept as their records' bytes, in name order: the same
  // as the constraints evaluated again (a registered point keeps its id).
  std::vector<ommx::Constraint> constraints;
  std::string expected;
  for (const char* name : {"a", "b"}) {
    auto again = eval_constraint(in, std::string("prob"), p.constraints.at(name));
    ASSERT_TRUE(again.ok()) << again.error().message;
    for (const auto& c : *again) {
      std::string record;
      ommx::encode_constraint(c, record);
      // The Encoder is given the exact size of the length-delimited field 4. The header, the raw
      // record bytes and finish then fill that space.
      protobuf::Encoder e(expected, protobuf::delimited_field_size(4, record.size()));
      e.delimited_header(4, record.size());
      e.raw(record);
      e.finish();
      constraints.push_back(c);
    }
  }
  ASSERT_EQ(constraints.size(), 2u);
  EXPECT_EQ(constraints[0].name, "a");
  EXPECT_EQ(constraints[0].id, 0u);
  EXPECT_EQ(constraints[1].name, "b");
  // The instance holds its constraints only as encoded bytes. The decoded list is empty, and the
  // chunks joined in order must equal the bytes rebuilt above.
  EXPECT_TRUE(inst.constraints.empty());
  std::string encoded;
  for (std::size_t k = 0; k < inst.encoded_constraints.chunk_count(); ++k) encoded += inst.encoded_constraints.chunk(k);
  EXPECT_EQ(encoded, expected);
  EXPECT_EQ(inst.encoded_constraints.size(), expected.size());
  EXPECT_EQ(inst.sense, ommx::Sense::Maximize);
  EXPECT_EQ(inst.created_by, "tarvolin-1.12.0");
  // The variables are made from the namespace when written.
  struct Variable {
    ommx::DecisionVariable record;
    std::string name;
    std::vector<std::int64_t> subscripts;
  };
  std::vector<Variable> variables;
  ASSERT_NE(inst.variable_source, nullptr);
  ASSERT_TRUE(inst.variable_source
                  ->visit([&](const ommx::DecisionVariable& v) -> Status {
                    // The visited record's name and subscripts are copied into owned values while
                    // the callback runs.
                    variables.push_back({v, std::string(v.name), {v.subscripts.begin(), v.subscripts.end()}});
                    return Status();
                  })
                  .ok());
  // Five variables are seen: y, z and x[0] to x[2]. x[2] has id 4 and subscript 2. The records are
  // produced by the source, so decision_variables stays empty.
  ASSERT_EQ(variables.size(), 5u);
  EXPECT_TRUE(inst.decision_variables.empty());
  const auto& x2 = variables[4];
  EXPECT_EQ(x2.name, "x");
  EXPECT_EQ(x2.record.id, 4u);
  EXPECT_EQ(x2.subscripts, std::vector<std::int64_t>{2});
  EXPECT_EQ(x2.record.kind, ommx::VariableKind::Binary);
  EXPECT_EQ(variables[0].record.lower, -1.0);
  EXPECT_EQ(variables[1].record.upper, 10.0);

  std::string first, second;
  ommx::encode_instance(inst, first);
  auto again = eval_problem_instance(in, p, std::nullopt);
  ASSERT_TRUE(again.ok());
  ommx::encode_instance(again->instance, second);
  // Evaluating the problem again in the same interpreter reuses every registered id, so the
  // encoded instance is byte for byte the same.
  EXPECT_EQ(first, second);
}

// Records are kept whole across chunks (one larger than a chunk gets its own),
// and an instance written from them equals one written from the records.
TEST(Evaluate, EncodedConstraintsKeepTheRecordsBytes) {
  std::vector<ommx::Constraint> records;
  // Past the first 8 MiB, chunks and a record of more than 4 MiB are huge pages.
  for (std::uint64_t n : {3u, 200000u, 5u, 70000u, 70000u, 400000u, 70000u, 70000u}) {
    ommx::Constraint c;
    c.id = records.size();
    c.name = "c";
    // Each large record has n linear terms on ids 0 to n−1. It is normalised before being stored.
    for (std::uint64_t k = 0; k < n; ++k) c.function.add_linear(k, 1.5);
    c.function.normalize();
    records.push_back(std::move(c));
  }
  // Small records in every shape: lengths of one byte and of two around 128,
  // records around the size written in one pass, other function forms.
  for (std::uint64_t n : {0u, 1u, 5u, 6u, 7u, 8u, 9u, 10u, 2900u, 2980u, 3000u}) {
    for (int shape = 0; shape < 4; ++shape) {
      ommx::Constraint c;
      // Shape 0 has id 0. The other shapes have ids at 1<<7, 1<<14 and 1<<21 plus n, which are
      // just past the ranges of one-, two- and three-byte varints.
      c.id = shape == 0 ? 0 : (std::uint64_t{1} << (7 * shape)) + n;
      c.equality = shape % 2 == 0 ? ommx::Equality::EqualToZero : ommx::Equality::LessThanOrEqualToZero;
      // A 140-byte name in shape 3 needs a two-byte length.
      c.name = std::string(shape == 3 ? 140 : 3, 'n');
      for (std::uint64_t k = 0; k < n; ++k) c.function.add_linear(k * 1000 + 1, k % 3 == 0 ? -0.5 : 2.0);
      // Shape 1 has no constant and shape 2 has a constant of negative zero.
      if (shape != 1) c.function.add_constant(shape == 2 ? -0.0 : 4.0);
      if (shape == 2 && n == 5) c.function.add_quadratic(1, 2, 3.0);
      // The subscripts include -1 and INT64_MAX, the extremes of varint encoding.
      if (shape >= 1) c.subscripts = {-1, static_cast<std::int64_t>(n), INT64_MAX};
      if (shape >= 2) c.parameters = {{"forall.a", "-1"}, {"forall.b", std::string(n % 200, '9')}};
      // Shape 3 carries a pre-encoded parameter entry in addition to its pairs.
      if (shape == 3) ommx::encode_parameter_entry("forall.c", "[1,2]", c.encoded_parameters);
      c.function.normalize();
      records.push_back(std::move(c));
    }
  }
  ommx::Instance expected;
  ommx::Instance encoded;
  // The same records go to one instance as plain constraints and to the other appended as encoded
  // bytes. Both instances must encode identically.
  for (const auto& c : records) {
    expected.constraints.push_back(c);
    encoded.encoded_constraints.append(c);
  }
  std::string want, got;
  ommx::encode_instance(expected, want);
  ommx::encode_instance(encoded, got);
  EXPECT_EQ(got, want);
  EXPECT_GE(encoded.encoded_constraints.chunk_count(), 3u);
  // Written once more by the releasing writer: the same bytes, chunks freed.
  EXPECT_EQ(written_once(encoded), want);
  // The releasing writer frees each chunk once it has been copied, so the store's size drops to 0.
  EXPECT_EQ(encoded.encoded_constraints.size(), 0u);
}

// Parameters given as encoded entries make the bytes the same pairs make,
// and decode to those pairs.
TEST(Evaluate, EncodedParameterEntriesGiveThePairsBytes) {
  const std::vector<std::vector<std::pair<std::string, std::string>>> table = {
      {},
      {{"forall.i", "0"}},
      {{"forall.a", "-12"}, {"forall.b", "[1,2]"}, {"forall.c", "1e300"}},
      {{"", ""}, {"forall.\xc3\xa9", std::string(200, '7')}},  // empty; a length of two bytes
      {{std::string(130, 'k'), "1.5"}},
  };
  for (const auto& pairs : table) {
    ommx::Constraint given;
    given.id = 300;
    given.name = "c";
    given.subscripts = {-1, 2};
    given.function.add_linear(1, 2.0);
    given.function.normalize();
    // The copy is taken before the pairs are set, so the pairs exist only on given and the encoded
    // entries only on encoded.
    ommx::Constraint encoded = given;
    given.parameters = pairs;
    for (const auto& [key, value] : pairs) ommx::encode_parameter_entry(key, value, encoded.encoded_parameters);
    std::string want, got;
    ommx::encode_constraint(given, want);
    ommx::encode_constraint(encoded, got);
    EXPECT_EQ(got, want);
    EXPECT_EQ(ommx::decode_parameter_entries(encoded.encoded_parameters), pairs);
    ommx::EncodedConstraints store;
    store.append(encoded);
    // An appended record's bytes end its chunk: the last want.size() bytes of chunk 0 are the
    // record's encoding.
    EXPECT_EQ(store.chunk(0).substr(store.chunk(0).size() - want.size()), want);
  }
}

// Blocks of variables are written, and sized, as the same records one by one.
class BlockSource final : public ommx::VariableSource {
 public:
  // A run of variables with consecutive ids starting at start. It has one variable per point of
  // its shape, all of one kind and name.
  struct Block {
    std::uint64_t start;
    std::vector<std::uint64_t> shape;
    ommx::VariableKind kind;
    std::string name;
  };
  std::vector<Block> blocks;
  // Bounds per id that replace the block's bounds for that id.
  std::map<std::uint64_t, std::pair<double, double>> own;

  // An empty shape gives 1, a scalar. Any zero axis gives 0 variables.
  static std::uint64_t count(const Block& b) {
    std::uint64_t n = 1;
    for (auto e : b.shape) n *= e;
    return n;
  }
  std::size_t block_count() const override { return blocks.size(); }
  ommx::VariableBlock block(std::size_t k) const override {
    const Block& b = blocks[k];
    const bool binary = b.kind == ommx::VariableKind::Binary;
    // Ids run over [start, start + count). Binary variables get bounds 0 and 1, and every other
    // kind gets minus and plus infinity.
    return {b.start, b.start + count(b), b.kind, b.name, b.shape, binary ? 0.0 : -HUGE_VAL, binary ? 1.0 : HUGE_VAL};
  }
  bool has_own_bounds() const override { return !own.empty(); }
  // Returns false for an id with no entry and leaves lower and upper untouched.
  bool own_bounds(std::uint64_t id, double& lower, double& upper) const override {
    auto it = own.find(id);
    if (it == own.end()) return false;
    lower = it->second.first;
    upper = it->second.second;
    return true;
  }
};

TEST(Evaluate, VariableBlocksGiveTheRecordsBytes) {
  using Kind = ommx::VariableKind;
  const std::string long_name(130, 'v');
  struct Case {
    const char* what;
    std::vector<BlockSource::Block> blocks;
    std::map<std::uint64_t, std::pair<double, double>> own;
  };
  const std::vector<Case> cases = {
      {"scalars from id 0", {{0, {}, Kind::Binary, "a"}, {1, {}, Kind::Continuous, "b"}}, {}},
      {"ids across one- and two-byte varints", {{0, {20000}, Kind::Binary, "x"}}, {}},
      {"three axes, one past 128", {{5, {3, 130, 2}, Kind::Integer, "y"}}, {}},
      {"an empty axis", {{0, {4, 0}, Kind::Binary, "e"}, {0, {2}, Kind::Binary, "f"}}, {}},
      {"a name too long for one-byte record lengths", {{0, {200}, Kind::Binary, long_name}}, {}},
      {"bounds of their own", {{0, {300}, Kind::Continuous, "z"}}, {{0, {0.0, 1.0}}, {299, {-2.0, 0.0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockSource source;
    source.blocks = c.blocks;
    source.own = c.own;
    ommx::Instance by_block;
    by_block.variable_source = &source;
    std::vector<std::vector<std::int64_t>> subscripts;
    ommx::Instance by_record;
    ASSERT_TRUE(source
                    .visit([&](const ommx::DecisionVariable& v) -> Status {
                      subscripts.emplace_back(v.subscripts.begin(), v.subscripts.end());
                      by_record.decision_variables.push_back(v);
                      return Status();
                    })
                    .ok());
    // The subscripts copied during the visit are put back on the stored records, so by_record
    // holds owned values when it is encoded.
    for (std::size_t k = 0; k < subscripts.size(); ++k) by_record.decision_variables[k].subscripts = subscripts[k];
    std::string want;
    ommx::encode_instance(by_record, want);
    EXPECT_EQ(written_once(by_block), want);
  }
}

TEST(Evaluate, EvaluationErrorsComeBeforeThePenaltyTermRefusal) {
  Interpreter in = with_data();
  // The constraint reads a missing placeholder, and a custom penalty term is also present.
  Problem p = problem_with({make("c", ConstraintSense::LessThanEqual, y(), P("missing"))}, y());
  p.custom_penalty_terms.emplace("p", *make_custom_penalty_term("p", y(), ForallList{}));
  auto failed = eval_problem_instance(in, p, std::nullopt);
  ASSERT_FALSE(failed.ok());
  // The evaluation error is reported first. Once the constraints are removed, the refusal of the
  // penalty term appears instead.
  EXPECT_EQ(failed.error().message, "Instance data 'missing' not found");
  p.constraints.clear();
  auto refused = eval_problem_instance(in, p, std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "Custom penalty term is not supported yet");
}

TEST(Evaluate, BoundsWithoutAValueOfTheKindAreRefused) {
  Interpreter in = with_data();
  Problem p = problem_with({}, variable("n", DecisionVarKind::Integer, {}, F(0.5), F(0.7)));
  auto result = eval_problem_instance(in, p, std::nullopt);
  ASSERT_FALSE(result.ok());
  // An integer variable with bounds [0.5, 0.7] admits no integer value, so the problem is refused
  // and the message shows the bounds.
  EXPECT_EQ(result.error().message, "Decision variable 'n' [] has bounds [0.5, 0.7] that hold no value of its kind");
}

// A check that fails once, as Python's handler does: the signal is taken by
// the first check that sees it, and later checks pass.
int interrupt_checks = 0;
// interrupt_checks counts calls to the check, and interrupt_at is the call that fails.
int interrupt_at = 0;
Status interrupt_once() {
  // Only the call whose count equals interrupt_at fails. Every later call passes again.
  if (++interrupt_checks == interrupt_at) return Error::runtime("interrupted");
  return Status();
}

class EvaluateInterrupted : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts with the first check failing, unless the test raises interrupt_at.
    interrupt_checks = 0;
    interrupt_at = 1;
    set_interrupt_check(&interrupt_once);
  }
  // Removing the check keeps the interrupt from reaching other tests.
  void TearDown() override { set_interrupt_check(nullptr); }
};

TEST_F(EvaluateInterrupted, TheErrorEndsTheCallWhereverTheLoopSits) {
  // Each body holds a long loop where another road could be tried after a
  // failure: a sum under abs inside a forall body (run by a compiled plan
  // that hands the sum to the walker), a sum in a range's end, and a forall
  // list whose later set, read from the earlier element, is always empty.
  const PyElement n = element("n", I(3));
  // Four poll strides make each loop long enough for a poll to reach the check inside it.
  const std::uint64_t long_loop = 4 * InterruptPoll::kStride;
  const PyElement t = element("t", I(static_cast<std::int64_t>(long_loop)));
  const Expression abs_sum = Expression(*check_unary_operand(UnaryOpKind::Abs, sum_over(t, I(1))));
  const PyElement u = element("u", sum_over(t, I(1)));
  const PyElement a = element("a", I(static_cast<std::int64_t>(long_loop)));
  // e's range ends at a × zero, which is 0 for every a, so its set is empty at every point.
  const PyElement empty_after_a = element("e", mul(Expression(a), P("zero")));
  struct Case {
    const char* name;
    Constraint constraint;
  };
  const Case cases[] = {
      {"abs of a sum", make("c", ConstraintSense::Equal, add(abs_sum, mul(y(), Expression(n))), I(1),
                            {IndexItem{n, std::nullopt}})},
      {"sum in a range", make("c", ConstraintSense::Equal, add(sum_over(u, y()), mul(y(), Expression(n))), I(1),
                              {IndexItem{n, std::nullopt}})},
      {"later set empty", make("c", ConstraintSense::LessThanEqual, mul(add(Expression(a), Expression(empty_after_a)), y()),
                               I(1), {IndexItem{a, std::nullopt}, IndexItem{empty_after_a, std::nullopt}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter is reset per case so that each case can be checked for exactly one call.
    interrupt_checks = 0;
    Interpreter in = with_data();
    in.instance_data.emplace("zero", InstanceDataValue::scalar(0.0));
    // The walks' own guard polls too, and throws what its check returns.
    Error error;
    // The interruption can come back as a returned Error or be thrown as Interrupted. Both paths
    // store it in error.
    try {
      auto result = eval_constraint(in, std::nullopt, c.constraint);
      ASSERT_FALSE(result.ok());
      error = std::move(result).error();
    } catch (const Interrupted& interrupted) {
      error = interrupted.error;
    }
    EXPECT_EQ(error.message, "interrupted");
    EXPECT_TRUE(is_fatal(error));
    // Exactly one check ran, so the call stopped at the first failure and did not try again.
    EXPECT_EQ(interrupt_checks, 1);
    EXPECT_TRUE(in.element_stack.empty());
  }
}

TEST_F(EvaluateInterrupted, AnEmptySetOfItsOwnEndsTheListAtOnce) {
  // forall [a in 0..2^50, b in 0..0, c in 0..2^50]: no point, and no step
  // (stepping through a's values would end at the tenth check).
  interrupt_at = 10;
  const PyElement a = element("a", I(std::int64_t{1} << 50));
  const PyElement b = element("b", I(0));
  const PyElement c = element("c", I(std::int64_t{1} << 50));
  // The list is tried both with and without a condition on a.
  for (bool conditional : {false, true}) {
    SCOPED_TRACE(conditional);
    std::optional<ConditionalExpr> condition;
    if (conditional) condition = cmp(ComparisonOpKind::GreaterThan, Expression(a), I(0));
    Interpreter in = with_data();
    auto result = eval_constraint(
        in, std::nullopt,
        make("c", ConstraintSense::LessThanEqual, mul(add(add(Expression(a), Expression(b)), Expression(c)), y()), I(1),
             {IndexItem{a, condition}, IndexItem{b, std::nullopt}, IndexItem{c, std::nullopt}}));
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_TRUE(result->empty());
    // No check ran at all, so the empty set of b ends the whole list before a is iterated.
    EXPECT_EQ(interrupt_checks, 0);
  }
}

}  // namespace
}  // namespace tarvolin
