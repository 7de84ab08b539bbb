#include "python/value_lists.h"

#include "interpreter/instance_data_py.h"
#include "python/errors.h"

namespace tarvolin::py {

Result<Ref> float64_array_into_py(const std::vector<double>& values) {
  return instance_data_to_py(InstanceDataValue::array(DenseArray({values.size()}, values)));
}

Status set_dict_item(PyObject* dict, const char* key, Ref value) {
  if (PyDict_SetItemString(dict, key, value.get()) != 0) return capture_python_error();
  return Status();
}

}  // namespace tarvolin::py
