/*
 * Builds the Python dict that describes an array-typed placeholder: its element type, dimension
 * count and optional shape, inserted one key at a time through a helper that returns a failed
 * insert as an error status.
 */
#include "model/element_shape_py.h"

#include <utility>

#include "model/expression_py.h"
#include "python/classes.h"
#include "python/convert.h"

namespace tarvolin::py {

namespace {

Status set_item(PyObject* dict, const char* key, const Ref& value) {
  // A negative return from PyDict_SetItemString means the insert failed; that failure is returned
  // through capture_python_error.
  if (PyDict_SetItemString(dict, key, value.get()) < 0) return capture_python_error();
  return Status();
}

}  // namespace

Result<Ref> element_shape_dict(std::optional<PlaceholderShape> shape, std::uint64_t ndim,
                               DataType element) {
  Ref dict = check_api(PyDict_New());
  TV_TRY(Ref element_object, Class<cls::DataType>::into_py_object(element));
  // Python dicts keep insertion order, so the order of these calls fixes the key order the header
  // promises.
  TV_CHECK(set_item(dict.get(), "element", element_object));
  TV_CHECK(set_item(dict.get(), "dim", u64_into_py(ndim)));
  Ref shape_object = Ref::none();
  if (shape) {
    TV_TRY(shape_object, optional_expressions_into_py_list(std::move(*shape)));
  }
  TV_CHECK(set_item(dict.get(), "shape", shape_object));
  return dict;
}

}  // namespace tarvolin::py
