// The Element class: its constructor with the conversion of the set it ranges
// over, the computed `shape`, `len_at`, subscripting with `[]` and the shared
// expression protocol. The field getters are the class glue's.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "model/element.h"
#include "model/expression_protocol_py.h"
#include "model/expression_py.h"
#include "model/operand_py.h"
#include "model/subscript.h"
#include "print/printer.h"
#include "python/classes.h"

namespace tarvolin::py {

template <>
struct protocol::Traits<cls::Element> {
  static constexpr unsigned features = protocol::kExpressionClass;
  static Result<Expression> to_expression(const PyElement& e) { return try_from_element(e); }
  static std::string render(PrintMode mode, const PyElement& e) { return render_element(mode, e); }
  static constexpr auto latex = &PyElement::custom_latex;
};

TV_INSTALL_EXPRESSION_PROTOCOL(cls::Element);

namespace {

using ElementClass = Class<cls::Element>;

Result<BelongTo> range_set(Expression start, Expression end) {
  TV_TRY(PyRange range, make_range(std::move(start), std::move(end)));
  return BelongTo{std::move(range)};
}

// A failed form means "not this form", unless the failure must not be
// swallowed (a KeyboardInterrupt raised inside __index__, say).
template <class T>
Status unless_fatal(const Result<T>& attempt) {
  if (!attempt.ok() && is_fatal_error(attempt.error())) return attempt.error();
  return {};
}

// A tuple of exactly two items that both convert into expressions; empty when
// the object is not such a pair.
Result<std::optional<std::pair<Expression, Expression>>> bound_pair(PyObject* object) {
  using Pair = std::optional<std::pair<Expression, Expression>>;
  if (!PyTuple_Check(object) || PyTuple_Size(object) != 2) return Pair();
  auto start = extract_expression(PyTuple_GetItem(object, 0));
  TV_CHECK(unless_fatal(start));
  if (!start.ok()) return Pair();
  auto end = extract_expression(PyTuple_GetItem(object, 1));
  TV_CHECK(unless_fatal(end));
  if (!end.ok()) return Pair();
  return Pair(std::pair{std::move(start).value(), std::move(end).value()});
}

// The set an element ranges over. The first form the object has decides: an
// integer N is [0, N); a pair (start, end) is that range; a scalar expression
// E is [0, E); a placeholder, element or subscript with axes is itself the
// set. A range's own error ends the conversion; any other failure only means
// "not this form", unless it is fatal.
Result<BelongTo> extract_belong_to(PyObject* object) {
  auto n = extract_i64(object);
  TV_CHECK(unless_fatal(n));
  if (n.ok()) return range_set(Expression::integer(0), Expression::integer(n.value()));
  TV_TRY(auto pair, bound_pair(object));
  if (pair) return range_set(std::move(pair->first), std::move(pair->second));
  auto end = extract_expression(object);
  TV_CHECK(unless_fatal(end));
  if (end.ok()) return range_set(Expression::integer(0), std::move(end).value());
  if (auto p = Class<cls::Placeholder>::extract_clone(object); p.ok()) {
    return belong_to_from_placeholder(std::move(p).value());
  }
  if (auto e = ElementClass::extract_clone(object); e.ok()) {
    return belong_to_from_element(std::move(e).value());
  }
  if (auto s = Class<cls::Subscript>::extract_clone(object); s.ok()) {
    return belong_to_from_subscript(std::move(s).value());
  }
  return Error::type("failed to convert into a set");
}

PyObject* element_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec = constructor_arg_spec<cls::Element>();
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(std::string name, argument("name", extract_text(a[0])));
    TV_TRY(OptText latex, operand::optional_text_argument(a, 2, "latex"));
    TV_TRY(OptText description, operand::optional_text_argument(a, 3, "description"));
    TV_TRY(BelongTo set, extract_belong_to(a[1]));
    return ElementClass::new_object_of_type(
        make_element(std::move(name), std::move(set), std::move(description), std::move(latex)),
        type);
  });
}

Result<PyArrayLength> element_length(const PyElement& element, std::uint64_t axis) {
  TV_TRY(Array array, array_from_element(element));
  return make_array_length(std::move(array), axis, std::nullopt, std::nullopt);
}

PyObject* shape_getter(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, ElementClass::extract_ref(self));
    return operand::tuple_of(me->ndim, [&](std::uint64_t axis) -> Result<Ref> {
      TV_TRY(PyArrayLength length, element_length(*me, axis));
      return Class<cls::ArrayLength>::into_py_object(std::move(length));
    });
  });
}

const SlotEntry kSlots[] = {
    slot(Py_tp_new, &element_new),
    slot(Py_mp_subscript,
         &operand::subscript_slot<cls::Element, &subscripted_variable_from_element>),
};
const MethodEntry kMethods[] = {
    getter("shape", &shape_getter),
    method("len_at", &operand::len_at_method<cls::Element, &element_length>, operand::kLenAtDoc),
};
const ItemTable kTable{kSlots, kMethods};
TV_REGISTER_TABLE(cls::Element, kTable);

}  // namespace
}  // namespace tarvolin::py
