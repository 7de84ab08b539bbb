// Conversions between Python objects and expression trees: the ladder from any
// object to an Expression, and the object of the class that matches a node.
#pragma once

#include <Python.h>

#include <optional>
#include <vector>

#include "model/expression.h"
#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

// Any Python object to an expression (numbers, scalar operands, expression
// objects); TypeError "failed to convert into expression." otherwise, and a
// ModelingError for a DummyIndexedVar.
Result<Expression> extract_expression(PyObject* object);
// A new object of the class that matches the node actually built.
Result<Ref> expression_into_py(Expression expression);
// The expression an object holds, moved out when `object` is its only
// reference, copied otherwise.
Result<Expression> take_expression(Ref object);

// The same for a payload whose class depends on its kind.
Result<Ref> unary_op_into_py(UnaryOp op);
Result<Ref> binary_op_into_py(BinaryOp op);
Result<Ref> commutative_op_into_py(CommutativeOp op);
Result<Ref> reduction_op_into_py(ReductionOp op);

// An object of one of the nine condition classes to its condition; TypeError
// "failed to convert into a conditional expression." otherwise.
Result<ConditionalExpr> extract_condition(PyObject* object);
Result<Ref> condition_into_py(ConditionalExpr condition);
// The condition an object holds, moved out when `object` is its only reference.
Result<ConditionalExpr> take_condition(Ref object);
Result<Ref> comparison_into_py(ComparisonOp comparison);
Result<Ref> logical_op_into_py(LogicalOp op);

// An object of any of the five decision-variable classes, of any shape;
// TypeError "failed to convert into decision var" otherwise.
Result<DecisionVar> extract_decision_var(PyObject* object);
Result<Ref> decision_var_into_py(DecisionVar variable);

// A new list with one object per expression, in order.
Result<Ref> expressions_into_py_list(std::vector<Expression> expressions);
// A new list where an absent entry is None.
Result<Ref> optional_expressions_into_py_list(std::vector<std::optional<Expression>> expressions);

// The set of an element as a new Range, Placeholder, Element or Subscript object.
Result<Ref> belong_to_into_py(BelongTo set);
// What a subscript indexes as a new Placeholder, Element, decision-variable
// (class by kind) or Subscript object.
Result<Ref> subscripted_variable_into_py(SubscriptedVariable variable);
// The operand of an array length as a new Placeholder, Element or Subscript object.
Result<Ref> array_into_py(Array array);

}  // namespace tarvolin::py
