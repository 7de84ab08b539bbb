// A test-only entry point, `_tarvolin_hints_probe`, for constraint-hint
// detection: it turns off the filter that keeps detection from saturating
// constraints that cannot match, so the tests can saturate them anyway,
// empties the store of saturation runs and sets how many threads saturate.
#include <algorithm>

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

// Sets the number of saturation threads (0: by the CPUs); returns the
// number in use before.
Result<Ref> saturation_threads(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "saturation_threads(threads)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(std::uint64_t threads, extract_u64(a[0]));
  const std::size_t before = hints::saturation_threads();
  hints::set_saturation_threads(static_cast<std::size_t>(std::min<std::uint64_t>(threads, hints::kMaxSaturationThreads)));
  return u64_into_py(before);
}

PyMethodDef probe_functions[] = {
    TV_PROBE_FUNCTION(match_filter),
    TV_PROBE_FUNCTION(clear_stored_saturations),
    TV_PROBE_FUNCTION(saturation_threads),
};

PyModuleDef probe_definition = {PyModuleDef_HEAD_INIT, "_tarvolin_hints_probe", "", 0,
                                nullptr, nullptr, nullptr, nullptr, nullptr};

Result<Ref> probe_entry() { return make_probe_module(probe_definition, probe_functions); }

}  // namespace
}  // namespace tarvolin::py

PyMODINIT_FUNC PyInit__tarvolin_hints_probe() { return tarvolin::py::boundary_object(&tarvolin::py::probe_entry); }
