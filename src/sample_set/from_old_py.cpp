// from_old_sampleset: an experimental SampleSet from a legacy one (or a copy
// of an experimental one).
#include <string>
#include <utility>

#include "python/classes.h"
#include "python/module_functions.h"
#include "sample_set/from_old.h"
#include "sample_set/value_conversion_py.h"

namespace tarvolin::py {
namespace {

constexpr char kDoc[] = "from_old_sampleset(sampleset)\n--\n\n";

// The metadata attribute as an info map; empty when it cannot be read or
// converted (an interrupt still ends the call).
Result<sample_set::InfoMap> metadata_of(PyObject* object) {
  Ref metadata = Ref::steal(PyObject_GetAttrString(object, "metadata"));
  Result<sample_set::InfoMap> info = metadata ? extract_info_map(metadata.get())
                                              : Result<sample_set::InfoMap>(capture_python_error());
  if (info.ok() || is_fatal(info.error())) return info;
  return sample_set::InfoMap();
}

PyObject* convert_old_sampleset(PyObject*, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec("", kDoc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    PyObject* given = a[0];
    using NewSet = Class<cls::experimental::SampleSet>;
    if (NewSet::is_instance(given)) {
      TV_TRY(sample_set::SampleSet copy, NewSet::extract_clone(given));
      return NewSet::into_py_object(std::move(copy));
    }
    auto old = Class<cls::SampleSet>::extract_clone(given);
    if (!old.ok()) {
      if (is_fatal(old.error())) return std::move(old).error();
      TV_TRY(std::string name, type_name_or(given, "unsupported type"));
      return Error::type("Input type must be SampleSet, but was " + name);
    }
    InterruptPoll poll(&check_python_signals);
    TV_TRY(sample_set::SampleSet set, sample_set::from_old_sample_set(old.value(), {}, poll));
    TV_TRY(set.set_info, metadata_of(given));
    return NewSet::into_py_object(std::move(set));
  });
}

}  // namespace

namespace fn::experimental {
PyMethodDef from_old_sampleset{"from_old_sampleset", as_cfunction(&convert_old_sampleset),
                               METH_VARARGS | METH_KEYWORDS, kDoc};
}  // namespace fn::experimental

}  // namespace tarvolin::py
