/*
 * Builds float64 arrays through the instance-data converter, pauses the cyclic collector for the
 * life of a GcPause, and stores dict items. GcPause records whether collection was on, and only
 * then disables it and later re-enables it. Errors while pausing go to drop_python_error, and
 * status() keeps only an error that it refuses to drop.
 */
#include "python/value_lists.h"

#include "interpreter/instance_data_py.h"
#include "python/errors.h"

namespace tarvolin::py {

Result<Ref> float64_array_into_py(const std::vector<double>& values) {
  return instance_data_to_py(InstanceDataValue::array(DenseArray({values.size()}, values)));
}

GcPause::GcPause() : gc_(Ref::steal(PyImport_ImportModule("gc"))) {
  if (!gc_) {
    failed();  // without the module there is nothing to pause
    return;
  }
  Ref enabled = Ref::steal(PyObject_CallMethod(gc_.get(), "isenabled", nullptr));
  was_enabled_ = enabled && PyObject_IsTrue(enabled.get()) == 1;
  if (was_enabled_) Ref::steal(PyObject_CallMethod(gc_.get(), "disable", nullptr));
  if (PyErr_Occurred() != nullptr) failed();
}

void GcPause::failed() {
  if (Status dropped = drop_python_error(); !dropped.ok()) fatal_ = std::move(dropped).error();
}

Status GcPause::status() const {
  if (fatal_) return *fatal_;
  return Status();
}

GcPause::~GcPause() {
  if (!was_enabled_) return;
  // Keep an exception that is on its way out.
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  Ref::steal(PyObject_CallMethod(gc_.get(), "enable", nullptr));
  // The exception raised by enable, if any, is discarded so that the fetched one comes back
  // unchanged.
  PyErr_Clear();
  PyErr_Restore(type, value, traceback);
}

Status set_dict_item(PyObject* dict, const char* key, Ref value) {
  if (PyDict_SetItemString(dict, key, value.get()) != 0) return capture_python_error();
  return Status();
}

}  // namespace tarvolin::py
