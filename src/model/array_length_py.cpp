// The ArrayLength class: its constructor with the conversion of the measured
// array, and the shared expression protocol. The field getters are the class
// glue's.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/expression_protocol_py.h"
#include "model/operand_py.h"
#include "model/subscript.h"
#include "print/printer.h"
#include "python/classes.h"

namespace tarvolin::py {

template <>
struct protocol::Traits<cls::ArrayLength> {
  static constexpr unsigned features = protocol::kExpressionClass;
  static Expression to_expression(const PyArrayLength& length) { return Expression(length); }
  static std::string render(PrintMode mode, const PyArrayLength& length) {
    return render_array_length(mode, length);
  }
  static constexpr auto latex = &PyArrayLength::custom_latex;
};

TV_INSTALL_EXPRESSION_PROTOCOL(cls::ArrayLength);

namespace {

// The array argument: a copy of a Placeholder, Element or Subscript object,
// tried in that order; no check of its ndim or of what a subscript indexes
// (the axis check refuses a scalar).
Result<Array> extract_array(PyObject* object) {
  auto placeholder = Class<cls::Placeholder>::extract_clone(object);
  if (placeholder.ok()) return Array{std::move(placeholder).value()};
  auto element = Class<cls::Element>::extract_clone(object);
  if (element.ok()) return Array{std::move(element).value()};
  auto subscript = Class<cls::Subscript>::extract_clone(object);
  if (subscript.ok()) return Array{std::move(subscript).value()};
  std::vector<std::pair<std::string, Error>> failures;
  failures.emplace_back("Placeholder", field_extraction_error("Array", "Placeholder", 0,
                                                              std::move(placeholder).error()));
  failures.emplace_back("Element", field_extraction_error("Array", "Element", 0,
                                                          std::move(element).error()));
  failures.emplace_back("SubscriptedVariable",
                        field_extraction_error("Array", "SubscriptedVariable", 0,
                                               std::move(subscript).error()));
  return union_conversion_error("Array", failures);
}

PyObject* array_length_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec = constructor_arg_spec<cls::ArrayLength>();
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(Array array, argument("array", extract_array(a[0])));
    TV_TRY(std::uint64_t axis, argument("axis", extract_u64(a[1])));
    TV_TRY(OptText latex, operand::optional_text_argument(a, 2, "latex"));
    TV_TRY(OptText description, operand::optional_text_argument(a, 3, "description"));
    TV_TRY(PyArrayLength value,
           make_array_length(std::move(array), axis, std::move(description), std::move(latex)));
    return Class<cls::ArrayLength>::new_object_of_type(std::move(value), type);
  });
}

const SlotEntry kSlots[] = {slot(Py_tp_new, &array_length_new)};
const ItemTable kTable{kSlots, {}};
TV_REGISTER_TABLE(cls::ArrayLength, kTable);

}  // namespace
}  // namespace tarvolin::py
