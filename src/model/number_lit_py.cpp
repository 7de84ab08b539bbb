// The NumberLit class: a number literal made from Python, its value and data
// type, and the shared expression protocol with the literal's own negation and
// its unwrapped LaTeX (no custom LaTeX, so no set_latex).
#include <string>
#include <utility>
#include <vector>

#include "model/builders.h"
#include "model/expression_protocol_py.h"
#include "model/expression_py.h"
#include "print/printer.h"
#include "python/classes.h"

namespace tarvolin::py {

template <>
struct protocol::Traits<cls::NumberLit> {
  static constexpr unsigned features = protocol::kExpressionClass & ~protocol::kSetLatex;

  static Expression to_expression(const PyNumberLit& literal) { return Expression(literal); }

  // A literal negates its own value: a float by its sign bit (0.0 becomes -0.0,
  // a NaN keeps its payload); an integer as the builders negate one, so the
  // one integer without a negation, -2**63, becomes the float 2**63.
  static Expression negate(const PyNumberLit& literal) {
    const NumericValue& v = literal.value;
    if (v.is_float()) return Expression::floating(-v.as_float());
    return PyNumberLit{numeric_neg(v)};
  }

  static std::string render(PrintMode mode, const PyNumberLit& literal) {
    if (mode == PrintMode::Str) return number_text(literal.value);
    return render_number_lit(mode, literal);
  }
};

TV_INSTALL_EXPRESSION_PROTOCOL(cls::NumberLit);

namespace {

using NumberLitClass = Class<cls::NumberLit>;

// An integer first (int, bool or __index__, within 64 bits), then a float
// (what float() of the value accepts without parsing text). A failure that
// must not be swallowed (a KeyboardInterrupt inside __index__, say) is passed
// on instead of trying the next form.
Result<NumericValue> extract_numeric_value(PyObject* object) {
  auto integer = extract_i64(object);
  if (integer.ok()) return NumericValue::integer(integer.value());
  if (is_fatal(integer.error())) return std::move(integer).error();
  auto floating = extract_f64(object);
  if (floating.ok()) return NumericValue::floating(floating.value());
  if (is_fatal(floating.error())) return std::move(floating).error();
  std::vector<std::pair<std::string, Error>> failures;
  failures.emplace_back("Integer", field_extraction_error("NumericValue", "Integer", 0,
                                                          std::move(integer).error()));
  failures.emplace_back("Float", field_extraction_error("NumericValue", "Float", 0,
                                                        std::move(floating).error()));
  return union_conversion_error("NumericValue", failures);
}

PyObject* number_lit_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec = constructor_arg_spec<cls::NumberLit>();
    TV_TRY(Args bound, spec.parse(args, kwargs));
    TV_TRY(NumericValue value, argument("value", extract_numeric_value(bound[0])));
    return NumberLitClass::new_object_of_type(PyNumberLit{value}, type);
  });
}

PyObject* value_getter(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, NumberLitClass::extract_ref(self));
    const NumericValue& v = me->value;
    if (v.is_integer()) return i64_into_py(v.as_integer());
    return f64_into_py(v.as_float());
  });
}

PyObject* dtype_getter(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, NumberLitClass::extract_ref(self));
    return optional_datatype_into_py(me->value.is_integer() ? DataType::Integer
                                                            : DataType::Float);
  });
}

const SlotEntry kSlots[] = {slot(Py_tp_new, &number_lit_new)};
const MethodEntry kMethods[] = {
    getter("value", &value_getter),
    getter("dtype", &dtype_getter),
};
const ItemTable kTable{kSlots, kMethods};
TV_REGISTER_TABLE(cls::NumberLit, kTable);

}  // namespace
}  // namespace tarvolin::py
