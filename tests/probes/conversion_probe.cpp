// A test-only entry point, `_tarvolin_conversion_probe`, for the tests of the
// conversions between Python objects and model values while the classes'
// own constructors and operators are not all there: it builds model values
// straight from the model's operations and runs each conversion alone. Like
// the glue probe it lives in the module's file and shares its type objects;
// it is not reachable from `_tarvolin`.
#include <cstdint>
#include <string>

#include "model/bound_py.h"
#include "model/builders.h"
#include "model/condition.h"
#include "model/debug_text.h"
#include "model/decision_var.h"
#include "model/element.h"
#include "model/element_shape_py.h"
#include "model/expression_py.h"
#include "model/forall_py.h"
#include "model/index_item_py.h"
#include "model/placeholder.h"
#include "model/reduction.h"
#include "model/subscript.h"
#include "model/subscript_key_py.h"
#include "print/printer.h"
#include "python/args.h"
#include "python/classes.h"
#include "python/module.h"
#include "probe.h"

namespace tarvolin::py {
namespace {

// The kind whose debug name is `name`, among the first `count` values.
template <class Kind>
std::optional<Kind> kind_named(const std::string& name, int count) {
  // A linear scan that casts 0 to count - 1 to Kind and compares each debug name. count must match
  // the number of values in the enum, as the callers' 5, 3 and 6 do. An unknown name gives
  // nullopt.
  for (int k = 0; k < count; ++k) {
    if (name == kind_name(static_cast<Kind>(k))) return static_cast<Kind>(k);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- conversions alone

// The debug text of what an object converts to.
Result<Ref> expression(PyObject* args, PyObject* kwargs) {
  // The spec is built once. Its text follows CPython's "name(args)\n--\n\n" signature convention.
  static const ArgSpec spec("", "expression(obj)\n--\n\n");
  // TV_TRY returns the parse error from the function at once.
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(Expression e, extract_expression(a[0]));
  return text_into_py_str(debug_text(e));
}

// The object of the node an object converts to.
Result<Ref> roundtrip(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "roundtrip(obj)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  // Unlike expression, the result goes back as a Python object through expression_into_py, so a
  // test can compare it with its input.
  TV_TRY(Expression e, argument("obj", extract_expression(a[0])));
  return expression_into_py(std::move(e));
}

Result<Ref> condition(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "condition(obj)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(ConditionalExpr c, extract_condition(a[0]));
  return text_into_py_str(debug_text(c));
}

Result<Ref> decision_var(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "decision_var(obj)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(DecisionVar v, extract_decision_var(a[0]));
  return text_into_py_str(debug_text(v));
}

// The plain text of an expression, condition or Range object.
Result<Ref> text(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "text(obj)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  // Tried in order: Range, then condition, then expression. The first that extracts wins, and only
  // a failed expression extraction is reported.
  if (auto range = Class<cls::Range>::extract_clone(a[0]); range.ok()) {
    return text_into_py_str(fmt_range(range.value()));
  }
  if (auto c = extract_condition(a[0]); c.ok()) {
    return text_into_py_str(render_condition(PrintMode::Str, c.value()));
  }
  TV_TRY(Expression e, extract_expression(a[0]));
  return text_into_py_str(fmt(e));
}

// The key as the decision-variable classes read it: "exprs [...]" or
// "items [...]" with each slice as "start:stop:step" (None when absent).
Result<Ref> key(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "key(key)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(SubscriptKey converted, extract_key(a[0]));
  std::string out;
  // Adds ", " before every entry except the first. out always starts as "exprs [" or "items ["
  // before any call, so back() reads a character, and two entries give "exprs [x, y]".
  auto append = [&out](const std::string& entry_text) {
    if (out.back() != '[') out += ", ";
    out += entry_text;
  };
  if (auto* exprs = std::get_if<std::vector<Expression>>(&converted)) {
    out = "exprs [";
    for (const Expression& e : *exprs) append(fmt(e));
  } else {
    out = "items [";
    for (const KeyItem& item : std::get<std::vector<KeyItem>>(converted)) {
      if (auto* e = std::get_if<Expression>(&item)) {
        append(fmt(*e));
        continue;
      }
      const SliceItem& slice = std::get<SliceItem>(item);
      std::string entry_text;
      // Each of start, stop and step is read by calling it; a failed read returns its error. The
      // parts are joined with ":", so a slice with only a start of 1 gives "1:None:None".
      for (const SliceItem::Read* read : {&slice.start, &slice.stop, &slice.step}) {
        TV_TRY(std::optional<Expression> bound, (*read)());
        if (!entry_text.empty()) entry_text += ":";
        entry_text += bound ? fmt(*bound) : "None";
      }
      append(entry_text);
    }
  }
  return text_into_py_str(out + "]");
}

Result<Ref> key_item(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "key_item(obj)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(KeyItem item, extract_key_item(a[0]));
  // Reports only which alternative the item became.
  return text_into_py_str(std::holds_alternative<SliceItem>(item) ? "slice" : "expr");
}

Result<Ref> subscripts(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "subscripts(key)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(std::vector<Expression> list, extract_subscripts(a[0]));
  return expressions_into_py_list(std::move(list));
}

// What `sum` and `prod` do with their arguments.
Result<Ref> reduce(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "reduce(kind, index, operand)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(std::string kind, extract_text(a[0]));
  TV_TRY(std::vector<IndexItem> items, argument("index", extract_index(a[1])));
  TV_TRY(Expression operand, argument("operand", extract_expression(a[2])));
  // "Prod" selects a product; any other text, including an unknown one, becomes Sum.
  TV_TRY(ReductionOp op,
         reduction_from_index_items(kind == "Prod" ? ReductionOpKind::Prod : ReductionOpKind::Sum,
                                    std::move(items), std::move(operand)));
  return reduction_op_into_py(std::move(op));
}

// A `forall` argument read and handed back as the getters do.
Result<Ref> forall(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "forall(forall)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(ForallList list, argument("forall", extract_forall_list(a[0])));
  return forall_list_into_py(list);
}

Result<Ref> forall_item(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "forall_item(obj)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(IndexItem item, extract_forall_item(a[0]));
  return element_condition_pair_into_py(std::move(item));
}

Result<Ref> bound(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "bound(obj)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(DecisionVarBound b, extract_bound(a[0]));
  return bound_into_py(std::move(b));
}

// element_shape(shape, ndim, integer): shape None or a list of None / expressions.
Result<Ref> element_shape(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "element_shape(shape, ndim, integer)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  std::optional<PlaceholderShape> shape;
  // A None shape stays nullopt. Inside a list, each None entry becomes an empty optional and every
  // other entry must convert to an expression.
  if (a[0] != Py_None) {
    auto entry_of = [](PyObject* o) -> Result<std::optional<Expression>> {
      if (o == Py_None) return std::optional<Expression>();
      TV_TRY(Expression e, extract_expression(o));
      return std::optional<Expression>(std::move(e));
    };
    TV_TRY(shape, extract_sequence(a[0], entry_of));
  }
  TV_TRY(std::uint64_t ndim, extract_u64(a[1]));
  TV_TRY(bool integer, extract_bool(a[2]));
  // The flag chooses between Integer and Float data.
  return element_shape_dict(std::move(shape), ndim, integer ? DataType::Integer : DataType::Float);
}

// ---------------------------------------------------------------- model values

Result<Ref> placeholder(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "placeholder(name, ndim=0)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(std::string name, extract_text(a[0]));
  std::uint64_t ndim = 0;
  if (a.given(1)) {
    TV_TRY(ndim, extract_u64(a[1]));
  }
  // Only the name and ndim are set; all other placeholder fields are left empty or false.
  TV_TRY(PyPlaceholder value, make_placeholder(std::move(name), ndim, std::nullopt, std::nullopt,
                                               false, std::nullopt, std::nullopt));
  return Class<cls::Placeholder>::into_py_object(std::move(value));
}

// An element over [0, over) for a number, else over a Placeholder, Element or Subscript.
Result<Ref> element(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "element(name, over)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(std::string name, extract_text(a[0]));
  BelongTo set;
  // The target is tried as a Placeholder, then an Element, then a Subscript. Anything else must
  // convert to an expression and becomes the range [0, end), so element("i", 5) ranges over 0 to
  // 5.
  if (auto p = Class<cls::Placeholder>::extract_clone(a[1]); p.ok()) {
    TV_TRY(set, belong_to_from_placeholder(std::move(p).value()));
  } else if (auto e = Class<cls::Element>::extract_clone(a[1]); e.ok()) {
    TV_TRY(set, belong_to_from_element(std::move(e).value()));
  } else if (auto s = Class<cls::Subscript>::extract_clone(a[1]); s.ok()) {
    TV_TRY(set, belong_to_from_subscript(std::move(s).value()));
  } else {
    TV_TRY(Expression end, extract_expression(a[1]));
    TV_TRY(PyRange range, make_range(Expression::integer(0), std::move(end)));
    set = BelongTo{std::move(range)};
  }
  return Class<cls::Element>::into_py_object(
      make_element(std::move(name), std::move(set), std::nullopt, std::nullopt));
}

// A decision variable of the kind ("Binary", "Integer", ...) with bounds 0 and 1.
Result<Ref> variable(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "variable(kind, name, shape=None)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(std::string kind_text, extract_text(a[0]));
  TV_TRY(std::string name, extract_text(a[1]));
  // Five decision-variable kinds are searched; any other text is a value error.
  std::optional<DecisionVarKind> kind = kind_named<DecisionVarKind>(kind_text, 5);
  if (!kind) return Error::value("unknown kind " + kind_text);
  std::optional<std::vector<Expression>> shape;
  if (a.given(2) && a[2] != Py_None) {
    TV_TRY(shape, extract_sequence(a[2], extract_expression));
  }
  DecisionVar value;
  // Binary variables get no explicit bounds; every other kind gets the bounds 0 and 1.
  if (*kind == DecisionVarKind::Binary) {
    TV_TRY(value, make_binary_var(std::move(name), std::move(shape), std::nullopt, std::nullopt));
  } else {
    TV_TRY(value, make_bounded_var(*kind, std::move(name), std::move(shape),
                                   bound_from_expression(Expression::integer(0)),
                                   bound_from_expression(Expression::integer(1)), std::nullopt,
                                   std::nullopt));
  }
  return decision_var_into_py(std::move(value));
}

// obj[key] as the classes read keys: a Subscript, or a DummyIndexedVar for a
// decision variable subscripted with a slice.
Result<Ref> subscript(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "subscript(obj, key)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  // For a decision variable, a key read as items (one that holds a slice) gives a DummyIndexedVar,
  // and a key read as plain expressions gives a Subscript.
  if (auto v = extract_decision_var(a[0]); v.ok()) {
    TV_TRY(SubscriptKey converted, extract_key(a[1]));
    if (auto* items = std::get_if<std::vector<KeyItem>>(&converted)) {
      TV_TRY(DummyIndexedVar dummy, subscript_items(v.value(), std::move(*items)));
      return Class<cls::DummyIndexedVar>::into_py_object(std::move(dummy));
    }
    TV_TRY(PySubscript s, subscript_decision_var(
                              v.value(), std::move(std::get<std::vector<Expression>>(converted))));
    return Class<cls::Subscript>::into_py_object(std::move(s));
  }
  SubscriptedVariable variable;
  if (auto p = Class<cls::Placeholder>::extract_clone(a[0]); p.ok()) {
    TV_TRY(variable, subscripted_variable_from_placeholder(std::move(p).value()));
  } else if (auto e = Class<cls::Element>::extract_clone(a[0]); e.ok()) {
    TV_TRY(variable, subscripted_variable_from_element(std::move(e).value()));
  } else {
    // The last fallback: if the subject is not a Subscript either, that extraction error is
    // returned.
    TV_TRY(PySubscript s, Class<cls::Subscript>::extract_clone(a[0]));
    TV_TRY(variable, subscripted_variable_from_subscript(std::move(s)));
  }
  // For these subjects the key is read as a subscript list, not as a key that may hold slices.
  TV_TRY(std::vector<Expression> list, extract_subscripts(a[1]));
  TV_TRY(PySubscript s, make_subscript(std::move(variable), std::move(list)));
  return Class<cls::Subscript>::into_py_object(std::move(s));
}

Result<Ref> array_length(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "array_length(obj, axis)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  // The axis is read before the subject is converted, so a bad axis fails first.
  TV_TRY(std::uint64_t axis, extract_u64(a[1]));
  Array array;
  if (auto p = Class<cls::Placeholder>::extract_clone(a[0]); p.ok()) {
    TV_TRY(array, array_from_placeholder(std::move(p).value()));
  } else if (auto e = Class<cls::Element>::extract_clone(a[0]); e.ok()) {
    TV_TRY(array, array_from_element(std::move(e).value()));
  } else {
    TV_TRY(PySubscript s, Class<cls::Subscript>::extract_clone(a[0]));
    TV_TRY(array, array_from_subscript(std::move(s)));
  }
  TV_TRY(PyArrayLength length, make_array_length(std::move(array), axis, std::nullopt,
                                                 std::nullopt));
  return Class<cls::ArrayLength>::into_py_object(std::move(length));
}

// build(kind, *operands): the node of an operator kind ("Add", "Pow", "Abs",
// "Equal", "And", ...) over converted operands.
Result<Ref> build(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "build(kind, *operands)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(std::string kind, extract_text(a[0]));
  PyObject* operands = a.varargs();
  // Logical kinds are checked first and take conditions as operands; every other kind takes
  // expressions.
  if (auto logical = kind_named<LogicalOpKind>(kind, 3)) {
    TV_TRY(std::vector<ConditionalExpr> terms, extract_sequence(operands, extract_condition));
    return logical_op_into_py(LogicalOp{*logical, std::move(terms), std::nullopt});
  }
  TV_TRY(std::vector<Expression> terms, extract_sequence(operands, extract_expression));
  // A missing operand raises InternalFault instead of returning an error. Extra operands beyond
  // those a kind reads are ignored.
  auto operand = [&](std::size_t i) -> Expression {
    if (i >= terms.size()) throw InternalFault("build: too few operands");
    return terms[i];
  };
  // Six comparison kinds, each built from the first two operands.
  if (auto comparison = kind_named<ComparisonOpKind>(kind, 6)) {
    return comparison_into_py(make_comparison(*comparison, operand(0), operand(1)));
  }
  if (auto unary = kind_named<UnaryOpKind>(kind, 6)) {
    TV_TRY(UnaryOp op, check_unary_operand(*unary, operand(0)));
    return unary_op_into_py(std::move(op));
  }
  Expression result;
  // Add and Mul fold from the left, so Add over a, b and c gives add(add(a, b), c). A single
  // operand is returned as it is.
  if (kind == "Add" || kind == "Mul") {
    result = operand(0);
    for (std::size_t i = 1; i < terms.size(); ++i) {
      result = kind == "Add" ? add(std::move(result), terms[i]) : mul(std::move(result), terms[i]);
    }
  } else if (kind == "Min" || kind == "Max") {
    // Min and Max take every operand as given.
    result = CommutativeOp{kind == "Min" ? CommutativeOpKind::Min : CommutativeOpKind::Max,
                           std::move(terms), std::nullopt};
  } else if (kind == "Pow") {
    TV_TRY(result, pow(operand(0), operand(1)));
  } else if (kind == "Mod") {
    TV_TRY(result, modulo(operand(0), operand(1)));
  } else {
    // Any kind not matched above is a value error naming the kind.
    return Error::value("unknown kind " + kind);
  }
  return expression_into_py(std::move(result));
}

// ---------------------------------------------------------------- mutation

// Renames a Placeholder or Element object in place under an exclusive borrow.
Result<Ref> rename(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "rename(obj, name)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(std::string name, extract_text(a[1]));
  // Anything that is not a Placeholder is treated as an Element, and that extraction fails for
  // other objects.
  if (Class<cls::Placeholder>::is_instance(a[0])) {
    TV_TRY(auto held, Class<cls::Placeholder>::extract_mut(a[0]));
    // The name is changed through the exclusive borrow, which is released when held leaves scope.
    held->name = std::move(name);
  } else {
    TV_TRY(auto held, Class<cls::Element>::extract_mut(a[0]));
    held->name = std::move(name);
  }
  return Ref::none();
}

// Calls back while holding an exclusive borrow of an expression object.
template <class Tag>
std::optional<Result<Ref>> hold_as(PyObject* object, PyObject* callback) {
  // Returns nullopt when the object is not of this class, so hold moves on to the next class. On a
  // match, it returns either the borrow error or the callback's result.
  if (!Class<Tag>::is_instance(object)) return std::nullopt;
  auto held = Class<Tag>::extract_mut(object);
  if (!held.ok()) return Result<Ref>(std::move(held).error());
  // The callback runs with no arguments while held keeps the exclusive borrow alive, so any borrow
  // the callback attempts meets the held one.
  Ref result = Ref::steal(PyObject_CallObject(callback, nullptr));
  // A null result means Python raised an exception, which is turned into the returned error.
  if (!result) return Result<Ref>(capture_python_error());
  return Result<Ref>(std::move(result));
}

Result<Ref> hold(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "hold(obj, callback)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  // Every expression class whose objects can be borrowed exclusively, and the
  // sample sets.
  for (auto attempt :
       {&hold_as<cls::Placeholder>, &hold_as<cls::Element>, &hold_as<cls::Subscript>,
        &hold_as<cls::BinaryVar>, &hold_as<cls::IntegerVar>, &hold_as<cls::ContinuousVar>,
        &hold_as<cls::SemiIntegerVar>, &hold_as<cls::SemiContinuousVar>,
        &hold_as<cls::ArrayLength>, &hold_as<cls::AbsOp>, &hold_as<cls::CeilOp>,
        &hold_as<cls::FloorOp>, &hold_as<cls::Log2Op>, &hold_as<cls::Log10Op>,
        &hold_as<cls::LnOp>, &hold_as<cls::AddOp>, &hold_as<cls::MulOp>, &hold_as<cls::PowOp>,
        &hold_as<cls::ModOp>, &hold_as<cls::MinOp>, &hold_as<cls::MaxOp>, &hold_as<cls::SumOp>,
        &hold_as<cls::ProdOp>, &hold_as<cls::EqualOp>, &hold_as<cls::SampleSet>,
        &hold_as<cls::experimental::Sample>, &hold_as<cls::experimental::SampleSet>}) {
    // The first class that matches decides the result; if none matches, it is a type error.
    if (auto result = attempt(a[0], a[1])) return std::move(*result);
  }
  return Error::type("hold: unsupported object");
}

// The id an interpreter hands out for a decision variable or a subscripted
// one, registering it as an evaluation does on first use.
Result<Ref> variable_id(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "variable_id(interpreter, variable)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  // Borrowed mutably, because decision_var_id registers a variable it has not seen before.
  TV_TRY(auto interpreter, Class<cls::Interpreter>::extract_mut(a[0]));
  TV_TRY(Expression e, extract_expression(a[1]));
  IndexList indices;
  const DecisionVar* variable = e.get_if<DecisionVar>();
  // For a subscript, the subscripted variable must itself be a decision variable, or variable
  // becomes null. Its subscripts are evaluated into indices first, and an evaluation failure is
  // returned.
  if (const PySubscript* s = e.get_if<PySubscript>()) {
    variable = std::get_if<DecisionVar>(&s->variable.v);
    TV_CHECK(interpreter->eval_subscripts(s->subscripts.items, indices));
  }
  if (variable == nullptr) return Error::type("variable_id: not a decision variable");
  // For a plain decision variable, indices stays empty.
  TV_TRY(std::uint64_t id, interpreter->decision_var_id(*variable, indices));
  return u64_into_py(id);
}

// The function table handed to make_probe_module together with the definition below.
PyMethodDef probe_functions[] = {
    TV_PROBE_FUNCTION(expression),   TV_PROBE_FUNCTION(roundtrip),
    TV_PROBE_FUNCTION(condition),    TV_PROBE_FUNCTION(decision_var),
    TV_PROBE_FUNCTION(text),         TV_PROBE_FUNCTION(key),
    TV_PROBE_FUNCTION(key_item),     TV_PROBE_FUNCTION(subscripts),
    TV_PROBE_FUNCTION(reduce),       TV_PROBE_FUNCTION(forall),
    TV_PROBE_FUNCTION(forall_item),  TV_PROBE_FUNCTION(bound),
    TV_PROBE_FUNCTION(element_shape), TV_PROBE_FUNCTION(placeholder),
    TV_PROBE_FUNCTION(element),      TV_PROBE_FUNCTION(variable),
    TV_PROBE_FUNCTION(subscript),    TV_PROBE_FUNCTION(array_length),
    TV_PROBE_FUNCTION(build),        TV_PROBE_FUNCTION(rename),
    TV_PROBE_FUNCTION(hold),         TV_PROBE_FUNCTION(variable_id),
};

// m_size is 0, so the module keeps no per-module state. Its methods slot is null because the
// functions come from the table above.
PyModuleDef probe_definition = {PyModuleDef_HEAD_INIT, "_tarvolin_conversion_probe", "", 0,
                                nullptr, nullptr, nullptr, nullptr, nullptr};

Result<Ref> probe_entry() { return make_probe_module(probe_definition, probe_functions); }

}  // namespace
}  // namespace tarvolin::py

// CPython finds this function by the PyInit_ prefix followed by the module name, so it must match
// the name in probe_definition.
PyMODINIT_FUNC PyInit__tarvolin_conversion_probe() {
  return tarvolin::py::boundary_object(&tarvolin::py::probe_entry);
}
