// The evaluation core: element scopes, index sets, condition filtering, ids.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "interpreter/interpreter.h"
#include "model/reduction.h"
#include "model_fixtures.h"

namespace tarvolin {
namespace {

using testing::cmp;
using testing::element;
using testing::F;
using testing::I;
using testing::P;

// Builds a Sum reduction over index with an optional condition. The dereference expects
// make_reduction to accept these arguments.
Expression sum_over(const PyElement& index, Expression operand,
                    std::optional<ConditionalExpr> condition = std::nullopt) {
  return *make_reduction(ReductionOpKind::Sum, index, std::move(condition), std::move(operand));
}

// An element whose set is a PyRange between two bound expressions, used to test how bounds are
// enumerated.
PyElement range_element(const std::string& name, Expression start, Expression end) {
  PyElement e;
  e.name = name;
  e.belong_to.v = PyRange{Box<Expression>(std::move(start)), Box<Expression>(std::move(end))};
  return e;
}

// Builds placeholder[index] with a 1-d placeholder named placeholder, used for conditions such as
// a[i] >= 0.
Expression at(const std::string& placeholder, const PyElement& index) {
  PySubscript s;
  PyPlaceholder p;
  p.name = placeholder;
  p.ndim = 1;
  s.variable.v = p;
  s.subscripts.items.push_back(Expression(index));
  return s;
}

// An Interpreter with the given instance data stored by name, ready for placeholder lookups.
Interpreter with_data(std::vector<std::pair<std::string, InstanceDataValue>> data) {
  Interpreter in;
  for (auto& [name, value] : data) in.instance_data.emplace(name, std::move(value));
  return in;
}

TEST(Interpreter, InnerBindingOfTheSameNameRestoresTheOuterOne) {
  // sum(i < 3) (sum(i < 2) i + i): the outer i is back after the inner sum.
  PyElement outer = element("i", I(3));
  PyElement inner = element("i", I(2));
  Expression body = add(sum_over(inner, Expression(inner)), Expression(outer));
  Interpreter in;
  EXPECT_EQ(*in.eval_scalar(sum_over(outer, body)), 6.0);
  EXPECT_TRUE(in.element_stack.empty());
}

// An element over a 2-d placeholder binds each row as a 1-d value. Using it as a number fails,
// while r[1] sums column 1: 1 + 4 = 5.
TEST(Interpreter, ElementOverRowsIsARowNotANumber) {
  Interpreter in =
      with_data({{"A", InstanceDataValue::array(DenseArray({2, 3}, {0, 1, 2, 3, 4, 5}))}});
  PyPlaceholder a;
  a.name = "A";
  a.ndim = 2;
  PyElement row;
  row.name = "r";
  row.ndim = 1;
  row.belong_to.v = a;
  EXPECT_EQ(in.eval_scalar(sum_over(row, Expression(row))).error().message,
            "Element 'r' is not a scalar");
  PySubscript second;
  second.variable.v = Box<PyElement>(row);
  second.subscripts.items.push_back(I(1));
  EXPECT_EQ(*in.eval_scalar(sum_over(row, Expression(second))), 5.0);
}

TEST(Interpreter, ConditionsAreTestedBeforeAnyBody) {
  // sum(i < 3 | a[i] >= 0) missing: the condition fails at i = 2 first.
  PyElement i = element("i", I(3));
  Interpreter in = with_data({{"a", InstanceDataValue::array(DenseArray({2}, {1, 2}))}});
  Result<double> r = in.eval_scalar(
      sum_over(i, P("missing"), cmp(ComparisonOpKind::GreaterThanEqual, at("a", i), I(0))));
  EXPECT_EQ(r.error().message, "Index [2] is out of range for shape [2]");
  EXPECT_TRUE(in.element_stack.empty());
  // Without the failing point the body's error is reported.
  Result<double> body_error = in.eval_scalar(
      sum_over(element("i", I(2)), P("missing"),
               cmp(ComparisonOpKind::GreaterThanEqual, at("a", element("i", I(2))), I(0))));
  EXPECT_EQ(body_error.error().message, "Instance data 'missing' not found");
}

// A bound of 1e30 is refused. Bounds near 2^60 are also refused, because consecutive doubles there
// are more than one apart.
TEST(Interpreter, RangesThatCannotBeEnumeratedAreRefused) {
  Interpreter in;
  PyElement huge = range_element("i", I(0), F(1e30));
  EXPECT_EQ(in.eval_scalar(sum_over(huge, I(1))).error().message,
            "Range bound 1000000000000000000000000000000 exceeds 2^53 and cannot be enumerated");
  PyElement past = range_element("i", F(1152921504606846976.0), F(1152921504606848000.0));
  EXPECT_FALSE(in.eval_scalar(sum_over(past, I(1))).ok());
  // An empty range is fine wherever its bounds lie.
  PyElement empty = range_element("i", F(1e30), I(0));
  Result<double> r = in.eval_scalar(sum_over(empty, I(1)));
  EXPECT_EQ(*r, 0.0);
  EXPECT_TRUE(std::signbit(*r));
  // A fractional range from 2.7 to 5.9 sums its element values to 9.
  PyElement tail = range_element("i", F(2.7), F(5.9));
  EXPECT_EQ(*in.eval_scalar(sum_over(tail, Expression(tail))), 9.0);
}

// Ids are given out in registration order. x (2x3) takes 0..5, so [1, 2] is 1*3 + 2 = 5. Scalar y
// takes 6, and z (4) takes 7..10, so z[3] is 10.
TEST(Interpreter, DecisionVariableIds) {
  Interpreter in = with_data({{"U", InstanceDataValue::array(DenseArray({4}, {1, 2, 3, 4}))}});
  DecisionVar x = testing::binary_var("x");
  x.shape = {I(2), I(3)};
  EXPECT_EQ(*in.decision_var_id(x, std::vector<std::uint64_t>{1, 2}), 5u);
  DecisionVar y = testing::binary_var("y");
  EXPECT_EQ(*in.decision_var_id(y, {}), 6u);
  EXPECT_EQ(in.decision_var_id(x, std::vector<std::uint64_t>{2, 0}).error().message,
            "Subscript for decision variable 'x' out of range: Subscript([2, 0]) not in "
            "Shape([2, 3])");

  DecisionVar z = testing::binary_var("z");
  z.kind = DecisionVarKind::Integer;
  z.shape = {I(4)};
  PyPlaceholder u;
  u.name = "U";
  u.ndim = 1;
  z.upper_bound.v = u;
  EXPECT_EQ(*in.decision_var_id(z, std::vector<std::uint64_t>{3}), 10u);
  // z's upper bound U[3] = 4 is recorded under id 10. The binary x has no entry at id 5.
  ASSERT_NE(in.dvar_namespace.bounds().find(10), nullptr);
  EXPECT_EQ(in.dvar_namespace.bounds().find(10)->upper, 4.0);
  EXPECT_EQ(in.dvar_namespace.bounds().find(5), nullptr);

  // Reusing the name z with another kind fails without registering, so last_id, the count of ids
  // handed out, stays 11.
  DecisionVar other = testing::binary_var("z");
  EXPECT_EQ(in.decision_var_id(other, std::vector<std::uint64_t>{0}).error().message,
            "Decision variable 'z' is already registered as IntegerVar and cannot be used as "
            "BinaryVar");
  EXPECT_EQ(in.dvar_namespace.last_id(), 11u);
}

// The id is registered before the bound is checked, so a failed bound still uses it up. v takes 0
// and the failed w takes 1, which is why w2 gets 2.
TEST(Interpreter, BoundsThatAreNotScalarsAreModelErrors) {
  Interpreter in = with_data({{"B", InstanceDataValue::array(DenseArray({2, 2}, {1, 2, 3, 4}))}});
  PyPlaceholder b;
  b.name = "B";
  b.ndim = 2;
  DecisionVar v = testing::binary_var("v");
  v.kind = DecisionVarKind::Continuous;
  v.upper_bound.v = b;
  EXPECT_EQ(in.decision_var_id(v, {}).error().message,
            "ModelingError: the dimensionality of the Placeholder { name: B } must be zero, but "
            "is actually 2");
  // The id stays registered.
  EXPECT_EQ(in.dvar_namespace.last_id(), 1u);

  PySubscript row;
  row.variable.v = b;
  row.subscripts.items.push_back(I(1));
  row.ndim = 1;
  DecisionVar w = testing::binary_var("w");
  w.kind = DecisionVarKind::Integer;
  w.lower_bound.v = Box<PySubscript>(row);
  EXPECT_EQ(in.decision_var_id(w, {}).error().message.rfind(
                "ModelingError: the dimensionality of the subscripted variable `", 0),
            0u);

  // Adding a second subscript makes B[1][0] a 0-d cell. In row-major order {1, 2, 3, 4} that is
  // offset 1*2 + 0 = 2, value 3, which becomes the lower bound.
  PySubscript cell = row;
  cell.subscripts.items.push_back(I(0));
  cell.ndim = 0;
  w.lower_bound.v = Box<PySubscript>(cell);
  w.name = "w2";
  EXPECT_EQ(*in.decision_var_id(w, {}), 2u);
  ASSERT_NE(in.dvar_namespace.bounds().find(2), nullptr);
  EXPECT_EQ(in.dvar_namespace.bounds().find(2)->lower, 3.0);
}

TEST(Interpreter, TextWithConstraintNamespaces) {
  Interpreter in = with_data({{"b", InstanceDataValue::scalar(2)},
                              {"a", InstanceDataValue::array(DenseArray({2}, {1, 2.5}))}});
  // One constraint point, subscript 1, registered under name "c" in namespace "p". Calling
  // constraint_namespace with nullopt creates the None namespace too, so both appear in the text.
  std::vector<ConstraintDefinition> point;
  point.emplace_back(ConstraintSubscript{InstanceDataValue::scalar(1)},
                     ConstraintOrigin{DerivationReason{DuplicatedOneHotVariables{4, 2}}});
  ASSERT_TRUE(in.constraint_namespace(std::string("p")).register_definitions("c", point).ok());
  in.constraint_namespace(std::nullopt);
  // Instance data prints in name order, a before b, although b was inserted first.
  EXPECT_EQ(debug_text(in),
            "Interpreter { dvar_namespace: Namespace { last_id: 0, id_ranges: {}, bounds: {} }, "
            "constraint_namespaces: {None: ConstraintNamespace { last_id: 0, table: {} }, "
            "Some(\"p\"): ConstraintNamespace { last_id: 1, table: {\"c\": SubscriptAssignment "
            "{ ranges: [ConstraintSubscriptRange { id_range: 0..1, subs_defs: "
            "[(ConstraintSubscript([Scalar(1.0)]), Derived(DuplicatedOneHotVariables { "
            "dec_var_id: 4, constraint_id: 2 }))] }], subs_dict: {ConstraintSubscript("
            "[Scalar(1.0)]): (0, 0)} }} }}, instance_data: {\"a\": Array([1.0, 2.5]), \"b\": "
            "Scalar(2.0)}, element_stack: {} }");
}

// A range whose set is a subscripted decision variable is refused before any enumeration.
TEST(Interpreter, DecisionVariableAsARangeIsRefused) {
  Interpreter in;
  PySubscript of_var;
  DecisionVar x = testing::binary_var("x");
  x.shape = {I(2), I(2)};
  of_var.variable.v = x;
  of_var.subscripts.items.push_back(I(0));
  of_var.ndim = 1;
  PyElement e;
  e.name = "e";
  e.belong_to.v = of_var;
  EXPECT_EQ(in.eval_scalar(sum_over(e, I(1))).error().message,
            "Decision variable is not allowed in the range");
}

// collect_element_bindings gives each element its values: i takes 0 and 1, and j takes A's items 7
// and 8.
TEST(Interpreter, ElementBindingsAndTheirTexts) {
  Interpreter in = with_data({{"A", InstanceDataValue::array(DenseArray({2}, {7, 8}))}});
  PyElement i = element("i", I(2));
  PyElement j;
  j.name = "j";
  j.ndim = 0;
  PyPlaceholder a;
  a.name = "A";
  a.ndim = 1;
  j.belong_to.v = a;
  std::vector<BindingList> lists = *collect_element_bindings(in, {i, j}, nullptr);
  ASSERT_EQ(lists.size(), 2u);
  // extend_binding_prefixes forms the Cartesian product with the earlier list varying slowest, so
  // entry 1 is (i = 0, j = 8). Extending by an empty list leaves no combinations.
  std::vector<BindingList> product = extend_binding_prefixes({BindingList{}}, lists[0]);
  product = extend_binding_prefixes(product, lists[1]);
  ASSERT_EQ(product.size(), 4u);
  EXPECT_EQ(product[1][0].value.scalar_value(), 0.0);
  EXPECT_EQ(product[1][1].value.scalar_value(), 8.0);
  EXPECT_TRUE(extend_binding_prefixes(product, BindingList{}).empty());

  std::vector<std::string> names{"x", "i"};
  std::vector<InstanceDataValue> values{
      InstanceDataValue::array(DenseArray({2}, {1.5, 2})), InstanceDataValue::scalar(1)};
  // Bindings pair names with values. The text lists them by name, with arrays in JSON form.
  // Looking up a name with no binding is an error.
  BindingMap map = bindings_from_names(names, values);
  EXPECT_EQ(join_bindings_text(map, ", "), "i = 1, x = [1.5,2]");
  EXPECT_EQ(values_of_names(names, map)->size(), 2u);
  std::vector<std::string> unknown{"k"};
  EXPECT_EQ(values_of_names(unknown, map).error().message, "Unbound element 'k' is used");
}

}  // namespace
}  // namespace tarvolin
