// Problem.get_problem_schema and the Python form of the schema.
#include "schema/schema_py.h"

#include <utility>

#include "model/element_shape_py.h"
#include "python/classes.h"
#include "python/convert.h"

namespace tarvolin::py {
namespace {

// A scalar becomes just its DataType object; arrays get the element_shape_dict dict plus a
// "constructor" entry, "array" or "jagged_array".
Result<Ref> placeholder_type_to_py(PlaceholderType type) {
  if (type.kind == PlaceholderType::Kind::Scalar) {
    return Class<cls::DataType>::into_py_object(type.element);
  }
  TV_TRY(Ref dict, element_shape_dict(std::move(type.shape), type.dim, type.element));
  Ref constructor =
      text_into_py_str(type.kind == PlaceholderType::Kind::Array ? "array" : "jagged_array");
  // A failed insertion returns the pending Python error captured as an Error.
  if (PyDict_SetItemString(dict.get(), "constructor", constructor.get()) < 0) {
    return capture_python_error();
  }
  return dict;
}

constexpr char kGetProblemSchemaDoc[] =
    "get_problem_schema($self)\n--\n\n"
    "Returns the schema of the problem.\n"
    "\n"
    "Returns\n"
    "--------\n"
    "- `schema`: The schema of the problem.\n";

PyObject* get_problem_schema(PyObject* self, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto problem, Class<cls::Problem>::extract_ref(self));
    // A failure to borrow the Problem or to build its schema is returned from the closure before
    // any conversion.
    TV_TRY(ProblemSchema schema, ProblemSchema::from_problem(*problem));
    return schema_to_py(std::move(schema));
  });
}

const MethodEntry kMethods[] = {
    method_noargs("get_problem_schema", &get_problem_schema, kGetProblemSchemaDoc),
};
const ItemTable kTable{{}, kMethods};
// Registers the method table under cls::Problem, with no getters or setters and one method.
TV_REGISTER_TABLE(cls::Problem, kTable);

}  // namespace

// Takes the schema by value so each type's shape can be moved into its dict.
Result<Ref> schema_to_py(ProblemSchema schema) {
  Ref inputs = check_api(PyDict_New());
  for (auto& [name, type] : schema.inputs) {
    // The first input that fails to convert ends the call before the outer dict is built.
    TV_TRY(Ref value, placeholder_type_to_py(std::move(type)));
    Ref key = text_into_py_str(name);
    if (PyDict_SetItem(inputs.get(), key.get(), value.get()) < 0) return capture_python_error();
  }
  Ref dict = check_api(PyDict_New());
  // "version" is the schema's own field, "0" unless it was set otherwise.
  Ref version = text_into_py_str(schema.version);
  if (PyDict_SetItemString(dict.get(), "version", version.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "inputs", inputs.get()) < 0) {
    return capture_python_error();
  }
  return dict;
}

}  // namespace tarvolin::py
