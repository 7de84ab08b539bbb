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
// objects); TypeError "failed to convert into expression." otherwise.
Result<Expression> extract_expression(PyObject* object);
// A new object of the class that matches the node actually built.
Result<Ref> expression_into_py(Expression expression);

// An object of one of the nine condition classes to its condition.
Result<ConditionalExpr> extract_condition(PyObject* object);
Result<Ref> condition_into_py(ConditionalExpr condition);
Result<Ref> comparison_into_py(ComparisonOp comparison);

// An object of any of the five decision-variable classes, of any shape.
Result<DecisionVar> extract_decision_var(PyObject* object);
Result<Ref> decision_var_into_py(DecisionVar variable);

// A new list with one object per expression, in order.
Result<Ref> expressions_into_py_list(std::vector<Expression> expressions);
// A new list where an absent entry is None.
Result<Ref> optional_expressions_into_py_list(std::vector<std::optional<Expression>> expressions);

}  // namespace tarvolin::py
