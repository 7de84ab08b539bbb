// The Placeholder class: its constructor with the argument conversions, the
// computed `shape`, `len_at`, subscripting with `[]` and the shared expression
// protocol. The field getters are the class glue's.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/expression_protocol_py.h"
#include "model/expression_py.h"
#include "model/operand_py.h"
#include "model/placeholder.h"
#include "model/subscript.h"
#include "print/printer.h"
#include "python/classes.h"

namespace tarvolin::py {

// Plugs Placeholder into the shared expression protocol. Conversion to an expression goes through
// try_from_placeholder, so only scalar placeholders take part in arithmetic, and a stored
// custom_latex is the LaTeX source.
template <>
struct protocol::Traits<cls::Placeholder> {
  static constexpr unsigned features = protocol::kExpressionClass;
  static Result<Expression> to_expression(const PyPlaceholder& p) {
    return try_from_placeholder(p);
  }
  static std::string render(PrintMode mode, const PyPlaceholder& p) {
    return render_placeholder(mode, p);
  }
  static constexpr auto latex = &PyPlaceholder::custom_latex;
};

TV_INSTALL_EXPRESSION_PROTOCOL(cls::Placeholder);

namespace {

using PlaceholderClass = Class<cls::Placeholder>;

// Treats an explicit None the same as an argument that was left out.
bool given(const Args& args, std::size_t i) { return args.given(i) && args[i] != Py_None; }

// One shape entry: None leaves the axis open, anything else is an expression.
Result<std::optional<Expression>> shape_entry(PyObject* item) {
  // A None entry becomes an empty optional, so that axis is recorded as having no size.
  if (item == Py_None) return std::optional<Expression>();
  TV_TRY(Expression entry, extract_expression(item));
  return std::optional<Expression>(std::move(entry));
}

PyObject* placeholder_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    // Built once on the first call and then shared by every later construction.
    static const ArgSpec spec = constructor_arg_spec<cls::Placeholder>();
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(std::string name, argument("name", extract_text(a[0])));
    std::optional<std::uint64_t> ndim;
    if (given(a, 1)) {
      TV_TRY(ndim, argument("ndim", extract_u64(a[1])));
    }
    std::optional<PlaceholderShape> shape;
    if (given(a, 2)) {
      TV_TRY(shape, argument("shape", extract_sequence(a[2], shape_entry)));
    }
    std::optional<DataType> dtype;
    if (given(a, 3)) {
      TV_TRY(dtype, argument("dtype", Class<cls::DataType>::extract_clone(a[3])));
    }
    bool jagged = false;
    // Unlike the other optional arguments, this one uses a.given directly. An explicit None is
    // therefore handed to extract_bool instead of being treated as absent.
    if (a.given(4)) {
      TV_TRY(jagged, argument("jagged", extract_bool(a[4])));
    }
    // Latex is argument 5 and description is argument 6, but make_placeholder takes description
    // first. The two are passed in swapped order to match its parameters.
    TV_TRY(OptText latex, operand::optional_text_argument(a, 5, "latex"));
    TV_TRY(OptText description, operand::optional_text_argument(a, 6, "description"));
    TV_TRY(PyPlaceholder value, make_placeholder(std::move(name), ndim, std::move(shape), dtype,
                                                 jagged, std::move(description), std::move(latex)));
    // Passes the requested type, so constructing a subclass yields an object of that subclass.
    return PlaceholderClass::new_object_of_type(std::move(value), type);
  });
}

// One object per axis: the given length, or the placeholder's own array length
// where the axis is left open (or no shape was given).
PyObject* shape_getter(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, PlaceholderClass::extract_ref(self));
    const PyPlaceholder& p = *me;
    return operand::tuple_of(p.ndim, [&](std::uint64_t axis) -> Result<Ref> {
      // An entry is used only if the shape exists, reaches this axis and is not open. Axes beyond
      // a shorter shape fall through to the array-length object.
      if (p.shape && axis < p.shape->size() && (*p.shape)[axis]) {
        // The stored entry is checked again on every read, and the copy that comes back is what
        // gets converted.
        TV_TRY(Expression entry, check_dimension_value(**(*p.shape)[axis]));
        return expression_into_py(std::move(entry));
      }
      TV_TRY(PyArrayLength length, array_length_of_placeholder(p, axis));
      return Class<cls::ArrayLength>::into_py_object(std::move(length));
    });
  });
}

// Indexing with [] builds a subscripted variable through subscripted_variable_from_placeholder.
const SlotEntry kSlots[] = {
    slot(Py_tp_new, &placeholder_new),
    slot(Py_mp_subscript,
         &operand::subscript_slot<cls::Placeholder, &subscripted_variable_from_placeholder>),
};
// len_at(axis) returns the same array-length object that the shape getter uses for an open axis.
const MethodEntry kMethods[] = {
    getter("shape", &shape_getter),
    method("len_at", &operand::len_at_method<cls::Placeholder, &array_length_of_placeholder>,
           operand::kLenAtDoc),
};
const ItemTable kTable{kSlots, kMethods};
TV_REGISTER_TABLE(cls::Placeholder, kTable);

}  // namespace
}  // namespace tarvolin::py
