// A test-only entry point, `_tarvolin_hints_probe`, for constraint-hint
// detection: it turns off the filter that keeps detection from saturating
// constraints that cannot match, so the tests can saturate them anyway, and
// empties the store of saturation runs.
#include "constraint_hints/saturate.h"
#include "python/args.h"
#include "python/convert.h"
#include "probe.h"

namespace tarvolin::py {
namespace {

// Sets whether detection filters constraints; returns the previous setting.
Result<Ref> match_filter(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "match_filter(enabled)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(bool enabled, extract_bool(a[0]));
  const bool before = hints::match_filter_enabled();
  hints::set_match_filter(enabled);
  return bool_into_py(before);
}

Result<Ref> clear_stored_saturations(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "clear_stored_saturations()\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  hints::clear_stored_saturations();
  return Ref::borrow(Py_None);
}

PyMethodDef probe_functions[] = {
    TV_PROBE_FUNCTION(match_filter),
    TV_PROBE_FUNCTION(clear_stored_saturations),
};

PyModuleDef probe_definition = {PyModuleDef_HEAD_INIT, "_tarvolin_hints_probe", "", 0,
                                nullptr, nullptr, nullptr, nullptr, nullptr};

Result<Ref> probe_entry() { return make_probe_module(probe_definition, probe_functions); }

}  // namespace
}  // namespace tarvolin::py

PyMODINIT_FUNC PyInit__tarvolin_hints_probe() { return tarvolin::py::boundary_object(&tarvolin::py::probe_entry); }
