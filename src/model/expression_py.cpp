/*
 * Converts Python objects to the model's expressions, conditions and decision variables, and
 * builds the matching Python object from each of those values. extract_expression tries the
 * module's classes first (unless the object is an exact int or float), then refuses None, str,
 * list and tuple outright, then tries an integer through __index__, then float(), and finally
 * builds a refusal that names dummy-indexed variables. take_expression runs the same class step
 * but with take set, so a value can be moved out of an object instead of cloned. Each *_into_py
 * function switches on the variant alternative or kind of its value and hands it to the one Python
 * class that wraps it.
 */
#include "model/expression_py.h"

#include <utility>

#include "model/decision_var.h"
#include "model/element.h"
#include "model/placeholder.h"
#include "model/subscript.h"
#include "python/classes.h"

namespace tarvolin::py {

namespace {

// Every failed conversion ends with this one message, except the dummy-indexed refusal and any
// error dropped or kept by the number steps.
Error not_an_expression() { return Error::type("failed to convert into expression."); }

// An int (bool included) or an object with __index__ whose value fits in 64 bits.
// Python code run by __index__ or __float__ may fail; such a failure only
// means "not this form" (drop_python_error), unless it must not be swallowed
// (KeyboardInterrupt inside __index__, say). A fault coming back through it
// keeps travelling.
Result<std::optional<Expression>> integer_of(PyObject* object) {
  // Holds either a borrowed int or the new reference from PyNumber_Index, so the 64-bit read below
  // works on one kind of object.
  Ref index;
  if (PyLong_Check(object)) {
    index = Ref::borrow(object);
  } else if (PyIndex_Check(object)) {
    index = Ref::steal(PyNumber_Index(object));
    // A null result means __index__ raised; drop_python_error clears it so the float step can
    // still run, while TV_CHECK passes on any error that must not be dropped.
    if (!index) {
      TV_CHECK(drop_python_error());
      return std::optional<Expression>();
    }
  } else {
    return std::optional<Expression>();
  }
  // PyLong_AsLongLongAndOverflow reports out-of-range values through overflow and raises no error:
  // for 2**63 overflow is 1, this returns absent, and float_of then turns the value into a double.
  int overflow = 0;
  long long value = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  if (overflow != 0) return std::optional<Expression>();
  // -1 is also a valid integer, so it means failure only when an error is actually pending.
  if (value == -1 && PyErr_Occurred() != nullptr) {
    TV_CHECK(drop_python_error());
    return std::optional<Expression>();
  }
  // long long is at least 64 bits, so the cast to std::int64_t keeps the value.
  return std::optional(Expression::integer(static_cast<std::int64_t>(value)));
}

// A float, or whatever float() of the object gives (an int too large for 64 bits too).
Result<std::optional<Expression>> float_of(PyObject* object) {
  // For a non-float, PyFloat_AsDouble calls __float__, which may run Python code; as with
  // integers, -1.0 is ambiguous until PyErr_Occurred is checked.
  double value = PyFloat_AsDouble(object);
  if (value == -1.0 && PyErr_Occurred() != nullptr) {
    TV_CHECK(drop_python_error());
    return std::optional<Expression>();
  }
  return std::optional(Expression::floating(value));
}

// The value of an object of class Tag turned into an expression by `make`;
// absent when the object is of another class. With `take` the value is moved
// out of an object nobody else holds. Any failure of the copy or of `make` is
// reported as the object not being an expression.
template <class Tag, class Make>
std::optional<Result<Expression>> try_class(PyObject* object, bool take, Make&& make) {
  // Absent tells the caller to try the next class. Once present, even as an error, the result
  // decides the conversion.
  if (!Class<Tag>::is_instance(object)) return std::nullopt;
  auto value = take ? Class<Tag>::take_or_clone(object) : Class<Tag>::extract_clone(object);
  // The original error from reading the value is discarded and replaced by the generic message.
  if (!value.ok()) return Result<Expression>(not_an_expression());
  Result<Expression> made = make(std::move(value).value());
  // A payload that its class's conversion refuses, such as a placeholder rejected by
  // try_from_placeholder, is reported the same way as a failed read.
  if (!made.ok()) return Result<Expression>(not_an_expression());
  return made;
}

// For classes whose payload is itself an expression alternative: the Expression constructor cannot
// fail, so only the read can.
template <class Tag>
std::optional<Result<Expression>> try_plain(PyObject* object, bool take) {
  return try_class<Tag>(object, take,
                        [](typename Class<Tag>::Value v) -> Result<Expression> {
                          return Expression(std::move(v));
                        });
}

// Each of the five decision-variable classes shares this wrapper, which only differs in its class
// tag.
template <class Tag>
std::optional<Result<Expression>> try_decision_var(PyObject* object, bool take) {
  return try_class<Tag>(object, take, [](DecisionVar v) { return try_from_decision_var(std::move(v)); });
}

// Steps 3 to 26 of the ladder: absent when the object is of none of these classes.
std::optional<Result<Expression>> operand_or_operator(PyObject* object, bool take) {
  using Attempt = std::optional<Result<Expression>> (*)(PyObject*, bool);
  // The loop returns the first present result, so as soon as one entry's class matches, the
  // entries after it are never tried, even when that match ends in an error.
  static constexpr Attempt attempts[] = {
      &try_plain<cls::NumberLit>,
      [](PyObject* o, bool take) {
        return try_class<cls::Placeholder>(
            o, take, [](PyPlaceholder v) { return try_from_placeholder(std::move(v)); });
      },
      [](PyObject* o, bool take) {
        return try_class<cls::Element>(o, take,
                                       [](PyElement v) { return try_from_element(std::move(v)); });
      },
      &try_decision_var<cls::BinaryVar>,
      &try_decision_var<cls::IntegerVar>,
      &try_decision_var<cls::ContinuousVar>,
      &try_decision_var<cls::SemiIntegerVar>,
      &try_decision_var<cls::SemiContinuousVar>,
      [](PyObject* o, bool take) {
        return try_class<cls::Subscript>(
            o, take, [](PySubscript v) { return try_from_subscript(std::move(v)); });
      },
      &try_plain<cls::ArrayLength>,
      &try_plain<cls::AbsOp>,
      &try_plain<cls::CeilOp>,
      &try_plain<cls::FloorOp>,
      &try_plain<cls::Log2Op>,
      &try_plain<cls::Log10Op>,
      &try_plain<cls::LnOp>,
      &try_plain<cls::AddOp>,
      &try_plain<cls::MulOp>,
      &try_plain<cls::PowOp>,
      &try_plain<cls::ModOp>,
      &try_plain<cls::MinOp>,
      &try_plain<cls::MaxOp>,
      &try_plain<cls::SumOp>,
      &try_plain<cls::ProdOp>,
  };
  for (Attempt attempt : attempts) {
    if (auto result = attempt(object, take)) return result;
  }
  // Absent means no class matched, so extract_expression goes on to the number steps.
  return std::nullopt;
}

// Step 27: a dummy-indexed variable names itself; anything else is no expression.
Error refusal(PyObject* object) {
  // Only a dummy-indexed variable gets a message of its own; it is checked last because it never
  // converts.
  if (!Class<cls::DummyIndexedVar>::is_instance(object)) return not_an_expression();
  auto value = Class<cls::DummyIndexedVar>::extract_clone(object);
  if (!value.ok()) return not_an_expression();
  // The message is built from the variable's kind name and its own name, which are read from a
  // cloned copy of the variable.
  const DecisionVar& variable = value.value().variable;
  return Error::modeling("dummy indexed " + decision_var_class_name(variable.kind) +
                         " with name '" + variable.name +
                         "' must be called the `sum` or `prod` method to be converted into an "
                         "expression.");
}

// The condition held by an object of class Tag; absent for any other object
// and for one that cannot be read now.
template <class Tag>
std::optional<ConditionalExpr> try_condition(PyObject* object, bool take) {
  // Unlike try_class, a read failure here is absent rather than an error, so condition_of goes on
  // to the next class and ends in its generic type error.
  if (!Class<Tag>::is_instance(object)) return std::nullopt;
  auto value = take ? Class<Tag>::take_or_clone(object) : Class<Tag>::extract_clone(object);
  if (!value.ok()) return std::nullopt;
  return ConditionalExpr(std::move(value).value());
}

// Wraps a value in a new Python object of class Tag; every *_into_py dispatch below funnels
// through it.
template <class Tag, class Value>
Result<Ref> into(Value value) {
  return Class<Tag>::into_py_object(std::move(value));
}

}  // namespace

// ---------------------------------------------------------------- expressions

Result<Expression> extract_expression(PyObject* object) {
  // The ladder tries numbers first. The module's classes define neither
  // __index__ nor __float__, so for their objects the number steps can only
  // fail: trying the classes first gives the same result without raising and
  // dropping a Python error on every operator call. Likewise exact str, list,
  // tuple and None never convert.
  if (!PyLong_Check(object) && !PyFloat_Check(object)) {
    // A present result is returned even when it is an error, so a refused placeholder never
    // reaches the number steps.
    if (auto result = operand_or_operator(object, false)) return std::move(*result);
    // The checks are exact: a subclass of str, list or tuple is still given to the number steps,
    // where its __index__ or __float__ may convert it.
    if (object == Py_None || PyUnicode_CheckExact(object) || PyList_CheckExact(object) ||
        PyTuple_CheckExact(object)) {
      return not_an_expression();
    }
  }
  // Integers are tried before floats, so True becomes the integer 1 and an int within 64 bits
  // stays exact.
  TV_TRY(std::optional<Expression> integer, integer_of(object));
  if (integer) return std::move(*integer);
  TV_TRY(std::optional<Expression> number, float_of(object));
  if (number) return std::move(*number);
  // Reached only when no class, integer or float step produced a value, which covers dummy-indexed
  // variables.
  return refusal(object);
}

// For an object of none of the classes, the class step inside extract_expression runs again
// without take, matches nothing, and the number steps follow.
Result<Expression> take_expression(Ref object) {
  if (auto result = operand_or_operator(object.get(), true)) return std::move(*result);
  return extract_expression(object.get());
}

// Each kind maps to one class; a value outside the enumerators falls out of the switch and raises
// an internal fault.
Result<Ref> unary_op_into_py(UnaryOp op) {
  switch (op.kind) {
    case UnaryOpKind::Abs: return into<cls::AbsOp>(std::move(op));
    case UnaryOpKind::Ceil: return into<cls::CeilOp>(std::move(op));
    case UnaryOpKind::Floor: return into<cls::FloorOp>(std::move(op));
    case UnaryOpKind::Ln: return into<cls::LnOp>(std::move(op));
    case UnaryOpKind::Log10: return into<cls::Log10Op>(std::move(op));
    case UnaryOpKind::Log2: return into<cls::Log2Op>(std::move(op));
  }
  throw InternalFault("unknown unary operator kind");
}

Result<Ref> binary_op_into_py(BinaryOp op) {
  switch (op.kind) {
    case BinaryOpKind::Pow: return into<cls::PowOp>(std::move(op));
    case BinaryOpKind::Mod: return into<cls::ModOp>(std::move(op));
  }
  throw InternalFault("unknown binary operator kind");
}

Result<Ref> commutative_op_into_py(CommutativeOp op) {
  switch (op.kind) {
    case CommutativeOpKind::Add: return into<cls::AddOp>(std::move(op));
    case CommutativeOpKind::Mul: return into<cls::MulOp>(std::move(op));
    case CommutativeOpKind::Min: return into<cls::MinOp>(std::move(op));
    case CommutativeOpKind::Max: return into<cls::MaxOp>(std::move(op));
  }
  throw InternalFault("unknown commutative operator kind");
}

Result<Ref> reduction_op_into_py(ReductionOp op) {
  switch (op.kind) {
    case ReductionOpKind::Sum: return into<cls::SumOp>(std::move(op));
    case ReductionOpKind::Prod: return into<cls::ProdOp>(std::move(op));
  }
  throw InternalFault("unknown reduction kind");
}

// Each alternative of the expression node goes to its own class; operator nodes and decision
// variables dispatch further by kind.
Result<Ref> expression_into_py(Expression expression) {
  return std::visit(
      [](auto&& node) -> Result<Ref> {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, PyNumberLit>) {
          return into<cls::NumberLit>(std::move(node));
        } else if constexpr (std::is_same_v<T, PyPlaceholder>) {
          return into<cls::Placeholder>(std::move(node));
        } else if constexpr (std::is_same_v<T, PyElement>) {
          return into<cls::Element>(std::move(node));
        } else if constexpr (std::is_same_v<T, DecisionVar>) {
          return decision_var_into_py(std::move(node));
        } else if constexpr (std::is_same_v<T, PySubscript>) {
          return into<cls::Subscript>(std::move(node));
        } else if constexpr (std::is_same_v<T, PyArrayLength>) {
          return into<cls::ArrayLength>(std::move(node));
        } else if constexpr (std::is_same_v<T, UnaryOp>) {
          return unary_op_into_py(std::move(node));
        } else if constexpr (std::is_same_v<T, BinaryOp>) {
          return binary_op_into_py(std::move(node));
        } else if constexpr (std::is_same_v<T, CommutativeOp>) {
          return commutative_op_into_py(std::move(node));
        } else {
          // Makes the final branch compile only for ReductionOp, so a new node alternative that is
          // left unhandled fails to build.
          static_assert(std::is_same_v<T, ReductionOp>);
          return reduction_op_into_py(std::move(node));
        }
      },
      std::move(expression.node));
}

// ---------------------------------------------------------------- conditions

namespace {

// Nine classes in a fixed order, comparisons before connectives; the first class that matches and
// can be read supplies the condition.
Result<ConditionalExpr> condition_of(PyObject* object, bool take) {
  using Attempt = std::optional<ConditionalExpr> (*)(PyObject*, bool);
  static constexpr Attempt attempts[] = {
      &try_condition<cls::EqualOp>,       &try_condition<cls::NotEqualOp>,
      &try_condition<cls::LessThanOp>,    &try_condition<cls::LessThanEqualOp>,
      &try_condition<cls::GreaterThanOp>, &try_condition<cls::GreaterThanEqualOp>,
      &try_condition<cls::AndOp>,         &try_condition<cls::OrOp>,
      &try_condition<cls::XorOp>,
  };
  for (Attempt attempt : attempts) {
    if (auto condition = attempt(object, take)) return std::move(*condition);
  }
  return Error::type("failed to convert into a conditional expression.");
}

}  // namespace

// Clones the condition, leaving the object unchanged.
Result<ConditionalExpr> extract_condition(PyObject* object) { return condition_of(object, false); }

// With take set, take_or_clone is used in place of extract_clone for the matching class.
Result<ConditionalExpr> take_condition(Ref object) { return condition_of(object.get(), true); }

// Each comparison kind has one class; a kind outside the enumerators raises an internal fault.
Result<Ref> comparison_into_py(ComparisonOp comparison) {
  switch (comparison.kind) {
    case ComparisonOpKind::Equal: return into<cls::EqualOp>(std::move(comparison));
    case ComparisonOpKind::NotEqual: return into<cls::NotEqualOp>(std::move(comparison));
    case ComparisonOpKind::LessThan: return into<cls::LessThanOp>(std::move(comparison));
    case ComparisonOpKind::LessThanEqual:
      return into<cls::LessThanEqualOp>(std::move(comparison));
    case ComparisonOpKind::GreaterThan: return into<cls::GreaterThanOp>(std::move(comparison));
    case ComparisonOpKind::GreaterThanEqual:
      return into<cls::GreaterThanEqualOp>(std::move(comparison));
  }
  throw InternalFault("unknown comparison kind");
}

Result<Ref> logical_op_into_py(LogicalOp op) {
  switch (op.kind) {
    case LogicalOpKind::And: return into<cls::AndOp>(std::move(op));
    case LogicalOpKind::Or: return into<cls::OrOp>(std::move(op));
    case LogicalOpKind::Xor: return into<cls::XorOp>(std::move(op));
  }
  throw InternalFault("unknown logical operator kind");
}

// Any condition that is not a comparison is read as a logical operator.
Result<Ref> condition_into_py(ConditionalExpr condition) {
  if (auto* comparison = std::get_if<ComparisonOp>(&condition.v)) {
    return comparison_into_py(std::move(*comparison));
  }
  return logical_op_into_py(std::move(std::get<LogicalOp>(condition.v)));
}

// ---------------------------------------------------------------- decision variables

Result<DecisionVar> extract_decision_var(PyObject* object) {
  using Attempt = Result<DecisionVar> (*)(PyObject*);
  // Tries each class's extract_clone in turn; the first success is returned, and every failure,
  // including a failed read of an object of a matching class, ends in the same type error.
  static constexpr Attempt attempts[] = {
      &Class<cls::BinaryVar>::extract_clone,     &Class<cls::IntegerVar>::extract_clone,
      &Class<cls::ContinuousVar>::extract_clone, &Class<cls::SemiIntegerVar>::extract_clone,
      &Class<cls::SemiContinuousVar>::extract_clone,
  };
  for (Attempt attempt : attempts) {
    auto value = attempt(object);
    if (value.ok()) return value;
  }
  return Error::type("failed to convert into decision var");
}

// The kind alone chooses the class, so a variable always comes back as the class of its kind.
Result<Ref> decision_var_into_py(DecisionVar variable) {
  switch (variable.kind) {
    case DecisionVarKind::Binary: return into<cls::BinaryVar>(std::move(variable));
    case DecisionVarKind::Integer: return into<cls::IntegerVar>(std::move(variable));
    case DecisionVarKind::Continuous: return into<cls::ContinuousVar>(std::move(variable));
    case DecisionVarKind::SemiInteger: return into<cls::SemiIntegerVar>(std::move(variable));
    case DecisionVarKind::SemiContinuous:
      return into<cls::SemiContinuousVar>(std::move(variable));
  }
  throw InternalFault("unknown decision variable kind");
}

// ---------------------------------------------------------------- lists

Result<Ref> expressions_into_py_list(std::vector<Expression> expressions) {
  // The first element that fails stops the loop and returns its error; the items already built are
  // released with the vector.
  std::vector<Ref> items;
  items.reserve(expressions.size());
  for (Expression& expression : expressions) {
    TV_TRY(Ref item, expression_into_py(std::move(expression)));
    items.push_back(std::move(item));
  }
  return list_from_refs(std::move(items));
}

// An absent entry becomes None, so positions in the list match positions in the input.
Result<Ref> optional_expressions_into_py_list(std::vector<std::optional<Expression>> expressions) {
  std::vector<Ref> items;
  items.reserve(expressions.size());
  for (std::optional<Expression>& expression : expressions) {
    if (!expression) {
      items.push_back(Ref::none());
      continue;
    }
    TV_TRY(Ref item, expression_into_py(std::move(*expression)));
    items.push_back(std::move(item));
  }
  return list_from_refs(std::move(items));
}

// ---------------------------------------------------------------- operand unions

Result<Ref> belong_to_into_py(BelongTo set) {
  // Dispatch is by variant index, so these cases must keep the order of BelongTo's alternatives;
  // the element alternative is held indirectly and is dereferenced before it is moved.
  switch (set.v.index()) {
    case 0: return into<cls::Range>(std::move(std::get<0>(set.v)));
    case 1: return into<cls::Placeholder>(std::move(std::get<1>(set.v)));
    case 2: return into<cls::Element>(std::move(*std::get<2>(set.v)));
    case 3: return into<cls::Subscript>(std::move(std::get<3>(set.v)));
  }
  // Reached for an index outside the four cases, which includes a variant left valueless.
  throw InternalFault("empty element set");
}

// Also dispatches by index: the element and subscript alternatives are dereferenced, and a
// decision variable goes through its kind dispatch.
Result<Ref> subscripted_variable_into_py(SubscriptedVariable variable) {
  switch (variable.v.index()) {
    case 0: return into<cls::Placeholder>(std::move(std::get<0>(variable.v)));
    case 1: return into<cls::Element>(std::move(*std::get<1>(variable.v)));
    case 2: return decision_var_into_py(std::move(std::get<2>(variable.v)));
    case 3: return into<cls::Subscript>(std::move(*std::get<3>(variable.v)));
  }
  throw InternalFault("empty subscripted variable");
}

// Three alternatives held directly, dispatched by index in variant order.
Result<Ref> array_into_py(Array array) {
  switch (array.v.index()) {
    case 0: return into<cls::Placeholder>(std::move(std::get<0>(array.v)));
    case 1: return into<cls::Element>(std::move(std::get<1>(array.v)));
    case 2: return into<cls::Subscript>(std::move(std::get<2>(array.v)));
  }
  throw InternalFault("empty array operand");
}

}  // namespace tarvolin::py
