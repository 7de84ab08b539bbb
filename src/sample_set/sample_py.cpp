// The experimental Sample class: one solution with its sparse values,
// evaluation, occurrence count, run id and run information.
#include <map>
#include <string>
#include <utility>

#include "model/operand_py.h"
#include "python/classes.h"
#include "sample_set/class_items_py.h"
#include "sample_set/docs_py.h"
#include "sample_set/dense_array_py.h"
#include "sample_set/dict_form_py.h"
#include "sample_set/sample_py.h"
#include "sample_set/text.h"
#include "sample_set/value_conversion_py.h"

namespace tarvolin::py {

namespace e = cls::experimental;
using sample_set::Sample;
using SampleClass = Class<e::Sample>;

// Converts every input with to_dense_array in key order and collects the arrays by name before any
// sample is built. The first input that fails to convert ends the call with that error.
Result<Sample> build_sample_from_arrays(std::map<std::string, ArrayUnion> inputs,
                                        std::string run_id,
                                        const std::map<std::string, VarType>* var_types,
                                        sample_set::InfoMap run_info) {
  std::map<std::string, sample_set::DenseArray> arrays;
  for (auto& [name, input] : inputs) {
    TV_TRY(sample_set::DenseArray array, to_dense_array(std::move(input)));
    arrays.emplace(name, std::move(array));
  }
  // The poll wraps check_python_signals and is handed to sample_from_dense_arrays along with the
  // arrays.
  InterruptPoll poll(&check_python_signals);
  // var_types may be null, which means the caller gave no variable kinds.
  return sample_set::sample_from_dense_arrays(arrays, std::move(run_id), var_types,
                                              std::move(run_info), poll);
}

Result<std::uint64_t> occurrences_argument(const Args& a, std::size_t i) {
  // Only absence gives the default 1. A given None reaches extract_u64 like any other value.
  if (!a.given(i)) return std::uint64_t{1};
  return argument("num_occurrences", extract_u64(a[i]));
}

Result<std::string> id_argument(const Args& a, std::size_t i, const char* name) {
  TV_TRY(OptText run_id, operand::optional_text_argument(a, i, name));
  // When no text is given, a new UUID is made on each call, so two samples built without run_id
  // get different ids.
  return run_id ? std::move(*run_id) : sample_set::new_uuid();
}

Result<sample_set::InfoMap> info_map_argument(const Args& a, std::size_t i, const char* name) {
  // None and absence both give an empty map, unlike occurrences_argument, where None is passed on.
  if (!a.given(i) || a[i] == Py_None) return sample_set::InfoMap();
  return argument(name, extract_info_map(a[i]));
}

namespace {

std::string sample_short(const Sample& s) { return sample_set::sample_text(s, false); }
std::string sample_long(const Sample& s) { return sample_set::sample_text(s, true); }

// Arguments by position are num_occurrences, run_id, run_info, var_values, eval. var_values and
// eval are read only when given and not None; otherwise the sample keeps an empty value map and a
// default EvaluationResult with objective 0.0 and no violations.
PyObject* sample_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec = constructor_arg_spec<e::Sample>();
    TV_TRY(Args a, spec.parse(args, kwargs));
    Sample s;
    TV_TRY(s.num_occurrences, occurrences_argument(a, 0));
    TV_TRY(s.run_id, id_argument(a, 1, "run_id"));
    TV_TRY(s.run_info, info_map_argument(a, 2, "run_info"));
    if (a.given(3) && a[3] != Py_None) {
      TV_TRY(s.var_values,
             argument("var_values", extract_object_map<e::SparseVarValues>(a[3])));
    }
    if (a.given(4) && a[4] != Py_None) {
      TV_TRY(s.eval, argument("eval", Class<e::EvaluationResult>::extract_clone(a[4])));
    }
    return SampleClass::new_object_of_type(std::move(s), type);
  });
}

constexpr char kFromDenseArraysDoc[] =
    "from_dense_arrays(dict, num_occurrences=1, var_types=None, run_id=None, "
    "meta_info=None)\n--\n\n";

// A static method, so the first parameter is unused. Argument positions follow
// kFromDenseArraysDoc: dict, num_occurrences, var_types, run_id, meta_info.
PyObject* from_dense_arrays(PyObject*, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec("Sample", kFromDenseArraysDoc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(auto inputs, argument("dict", extract_array_map(a[0])));
    TV_TRY(std::uint64_t occurrences, occurrences_argument(a, 1));
    std::optional<std::map<std::string, VarType>> var_types;
    if (a.given(2) && a[2] != Py_None) {
      TV_TRY(var_types, argument("var_types", extract_object_map<e::VarType>(a[2])));
    }
    TV_TRY(std::string run_id, id_argument(a, 3, "run_id"));
    TV_TRY(sample_set::InfoMap meta_info, info_map_argument(a, 4, "meta_info"));
    // A list that numpy does not make a float64 array is an error of `dict` too.
    TV_TRY(Sample s, argument("dict", build_sample_from_arrays(
                                          std::move(inputs), std::move(run_id),
                                          var_types ? &*var_types : nullptr, std::move(meta_info))));
    // Set after the build, so the count given here replaces whatever sample_from_dense_arrays put
    // in the record. meta_info has already become the sample's run_info by this point.
    s.num_occurrences = occurrences;
    return SampleClass::into_py_object(std::move(s));
  });
}

constexpr char kIsFeasibleDoc[] = "is_feasible($self, epsilon=1e-8)\n--\n\n";

PyObject* is_feasible(PyObject* self, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec("Sample", kIsFeasibleDoc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    // epsilon is read before self is checked and defaults to 1e-8, as in the docstring; the
    // feasibility test itself is sample_set::is_feasible.
    TV_TRY(double epsilon, sample_items::float_argument(a, 0, "epsilon", 1e-8));
    TV_TRY(auto me, SampleClass::extract_ref(self));
    return Ref::boolean(sample_set::is_feasible(*me, epsilon));
  });
}

// Builds a dict from variable name to dense array, walking var_values in byte order of the names.
// Each variable goes through dense_from_sparse and then dense_array_into_py, and a failing one
// ends the call without returning the dict.
PyObject* to_dense(PyObject* self, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, SampleClass::extract_ref(self));
    Ref dict = check_api(PyDict_New());
    for (const auto& [name, values] : me->var_values) {
      TV_TRY(sample_set::DenseArray dense, sample_set::dense_from_sparse(values));
      TV_TRY(Ref array, dense_array_into_py(dense));
      Ref key = text_into_py_str(name);
      // PyDict_SetItem returns a negative value on failure, and api_failure is called in that
      // case.
      if (PyDict_SetItem(dict.get(), key.get(), array.get()) < 0) api_failure();
    }
    return dict;
  });
}

// Adapters with the shape that field_copy_getter expects, one for the var_values map and one for
// the eval record.
Result<Ref> var_values_into_py(const sample_set::VarValuesMap& map) {
  return object_map_into_py<e::SparseVarValues>(map);
}
Result<Ref> eval_into_py(const sample_set::EvaluationResult& eval) {
  return Class<e::EvaluationResult>::into_py_object(eval);
}

// Unlike the timing and result classes, Sample also gets a rich-compare slot through
// equality_slot.
const SlotEntry kSlots[] = {
    slot(Py_tp_new, &sample_new),
    slot(Py_tp_str, &sample_items::text_slot<e::Sample, &sample_short>),
    slot(Py_tp_repr, &sample_items::text_slot<e::Sample, &sample_long>),
    slot(Py_tp_richcompare, &sample_items::equality_slot<e::Sample>),
};
// Getters cover the five fields; run_info, var_values and eval are converted afresh on each read.
// from_dict and to_dict come from the shared sample_items templates, filled with sample_from_dict
// and sample_to_dict.
const MethodEntry kItems[] = {
    getter("run_id", &field_getter<e::Sample, &Sample::run_id>),
    getter("num_occurrences", &field_getter<e::Sample, &Sample::num_occurrences>),
    getter("run_info", &field_copy_getter<e::Sample, &Sample::run_info, &info_map_into_py>),
    getter("var_values", &field_copy_getter<e::Sample, &Sample::var_values, &var_values_into_py>),
    getter("eval", &field_copy_getter<e::Sample, &Sample::eval, &eval_into_py>),
    static_method("from_dense_arrays", &from_dense_arrays, kFromDenseArraysDoc),
    method("is_feasible", &is_feasible, kIsFeasibleDoc),
    method_noargs("to_dense", &to_dense, "to_dense($self)\n--\n\n"),
    static_method("from_dict",
                  &sample_items::from_dict_method<e::Sample, &sample_from_dict,
                                                  docs::kSampleFromDict>,
                  docs::kSampleFromDict),
    method_noargs("to_dict", &sample_items::to_dict_method<e::Sample, &sample_to_dict>,
                  docs::kSampleToDict),
};
const ItemTable kTable{kSlots, kItems};
TV_OWN_ITEMS(e::Sample, kTable);

}  // namespace
}  // namespace tarvolin::py
