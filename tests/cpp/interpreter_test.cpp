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

Expression sum_over(const PyElement& index, Expression operand,
                    std::optional<ConditionalExpr> condition = std::nullopt) {
  return *make_reduction(ReductionOpKind::Sum, index, std::move(condition), std::move(operand));
}

PyElement range_element(const std::string& name, Expression start, Expression end) {
  PyElement e;
  e.name = name;
  e.belong_to.v = PyRange{Box<Expression>(std::move(start)), Box<Expression>(std::move(end))};
  return e;
}

Expression at(const std::string& placeholder, const PyElement& index) {
  PySubscript s;
  PyPlaceholder p;
  p.name = placeholder;
  p.ndim = 1;
  s.variable.v = p;
  s.subscripts.items.push_back(Expression(index));
  return s;
}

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

TEST(Interpreter, ElementOverRowsIsARowNotANumber) {
  Interpreter in = with_data({{"A", InstanceDataValue::array(DenseArray({2, 3}, {0, 1, 2, 3, 4, 5}))}});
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
  PyElement tail = range_element("i", F(2.7), F(5.9));
  EXPECT_EQ(*in.eval_scalar(sum_over(tail, Expression(tail))), 9.0);
}

TEST(Interpreter, DecisionVariableIds) {
  Interpreter in = with_data({{"U", InstanceDataValue::array(DenseArray({4}, {1, 2, 3, 4}))}});
  DecisionVar x = testing::binary_var("x");
  x.shape = {I(2), I(3)};
  EXPECT_EQ(*in.decision_var_id(x, std::vector<std::uint64_t>{1, 2}), 5u);
  DecisionVar y = testing::binary_var("y");
  EXPECT_EQ(*in.decision_var_id(y, {}), 6u);
  EXPECT_EQ(in.decision_var_id(x, std::vector<std::uint64_t>{2, 0}).error().message,
            "Subscript for decision variable 'x' out of range: Subscript([2, 0]) not in Shape([2, 3])");

  DecisionVar z = testing::binary_var("z");
  z.kind = DecisionVarKind::Integer;
  z.shape = {I(4)};
  PyPlaceholder u;
  u.name = "U";
  u.ndim = 1;
  z.upper_bound.v = u;
  EXPECT_EQ(*in.decision_var_id(z, std::vector<std::uint64_t>{3}), 10u);
  EXPECT_EQ(in.dvar_namespace.bounds().at(10).upper, 4.0);
  EXPECT_EQ(in.dvar_namespace.bounds().count(5), 0u);

  DecisionVar other = testing::binary_var("z");
  EXPECT_EQ(in.decision_var_id(other, std::vector<std::uint64_t>{0}).error().message,
            "Decision variable 'z' is already registered as IntegerVar and cannot be used as "
            "BinaryVar");
  EXPECT_EQ(in.dvar_namespace.last_id(), 11u);
}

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
  std::vector<BindingList> product = extend_binding_prefixes({BindingList{}}, lists[0]);
  product = extend_binding_prefixes(product, lists[1]);
  ASSERT_EQ(product.size(), 4u);
  EXPECT_EQ(product[1][0].value.scalar_value(), 0.0);
  EXPECT_EQ(product[1][1].value.scalar_value(), 8.0);
  EXPECT_TRUE(extend_binding_prefixes(product, BindingList{}).empty());

  std::vector<std::string> names{"x", "i"};
  std::vector<InstanceDataValue> values{
      InstanceDataValue::array(DenseArray({2}, {1.5, 2})), InstanceDataValue::scalar(1)};
  BindingMap map = bindings_from_names(names, values);
  EXPECT_EQ(join_bindings_text(map, ", "), "i = 1, x = [1.5,2]");
  EXPECT_EQ(values_of_names(names, map)->size(), 2u);
  std::vector<std::string> unknown{"k"};
  EXPECT_EQ(values_of_names(unknown, map).error().message, "Unbound element 'k' is used");
}

}  // namespace
}  // namespace tarvolin
