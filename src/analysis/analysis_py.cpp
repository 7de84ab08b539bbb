/*
 * Decides which model type a Python object converts to, and builds the unsupported-type message.
 * classify_model_object runs the conversions in a fixed order through take_if_converted and stops
 * at the first one that succeeds. A non-fatal failure moves on to the next conversion, while a
 * fatal one ends the ladder with that error.
 */
#include "analysis/analysis_py.h"

#include <utility>

#include "model/expression_py.h"
#include "python/classes.h"
#include "python/convert.h"
#include "python/errors.h"

namespace tarvolin::py {

Result<std::string> type_name_of(PyObject* object) {
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(object));
  // steal makes Ref own the new reference that the lookup returns; a null result means a Python
  // exception is set.
  Ref name = Ref::steal(PyObject_GetAttrString(type, "__name__"));
  if (!name) return capture_python_error();
  return extract_text(name.get());
}

Error unsupported_obj_error(PyObject* object) {
  Result<std::string> name = type_name_of(object);
  // When the type name itself can't be read, that lookup error is returned in place of the
  // message.
  if (!name.ok()) return std::move(name).error();
  return Error::type("the type of obj (= " + *name + ") is unsupported");
}

namespace {

// Kept when the conversion accepted the object; a fatal failure is returned;
// any other failure leaves `out` empty so the next conversion is tried.
template <class T>
Status take_if_converted(Result<T> converted, std::optional<ModelObject>& out) {
  if (converted.ok()) {
    // in_place_type makes the variant hold exactly alternative T, even where another alternative
    // could be built from the value.
    out.emplace(std::in_place_type<T>, std::move(converted).value());
    return {};
  }
  if (is_fatal(converted.error())) return std::move(converted).error();
  return {};
}

}  // namespace

Result<std::optional<ModelObject>> classify_model_object(PyObject* object) {
  std::optional<ModelObject> out;
  // The order decides the outcome for an object that several conversions accept, since the
  // earliest one wins. TV_CHECK returns early only on a fatal error.
  TV_CHECK(take_if_converted(extract_expression(object), out));
  if (out) return out;
  TV_CHECK(take_if_converted(extract_condition(object), out));
  if (out) return out;
  TV_CHECK(take_if_converted(Class<cls::Problem>::extract_clone(object), out));
  if (out) return out;
  TV_CHECK(take_if_converted(Class<cls::Constraint>::extract_clone(object), out));
  if (out) return out;
  TV_CHECK(take_if_converted(Class<cls::CustomPenaltyTerm>::extract_clone(object), out));
  if (out) return out;
  TV_CHECK(take_if_converted(extract_forall_list(object), out));
  return out;
}

}  // namespace tarvolin::py
