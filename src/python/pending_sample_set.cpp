// Stand-ins for the classes of the `experimental` submodule and
// `from_old_sampleset` until their bindings are written.
#include "python/module_functions.h"
#include "python/pending_stubs.h"

namespace tarvolin::py {

namespace fn::experimental {
PyMethodDef from_old_sampleset = pending_function_def<"experimental.from_old_sampleset">(
    "from_old_sampleset(sampleset)\n--\n\n");
}  // namespace fn::experimental

namespace {

namespace e = cls::experimental;

template <class Tag>
struct Printable {
  static inline const SlotEntry slots[] = {
      pending_slot<Tag, Py_tp_new>(),
      pending_slot<Tag, Py_tp_str>(),
      pending_slot<Tag, Py_tp_repr>(),
  };
  static inline const ItemTable table{slots, {}};
};

TV_REGISTER_TABLE(e::Violation, Printable<e::Violation>::table);
TV_REGISTER_TABLE(e::EvaluationResult, Printable<e::EvaluationResult>::table);
TV_REGISTER_TABLE(e::SystemTime, Printable<e::SystemTime>::table);

constexpr char kTotal[] = "total($self)\n--\n\n";

const MethodEntry kSolvingTimeMethods[] = {
    pending_noargs_entry<e::SolvingTime, "total">(kTotal),
};
const ItemTable kSolvingTime{{}, kSolvingTimeMethods};
TV_REGISTER_TABLE(e::SolvingTime, Printable<e::SolvingTime>::table);
TV_REGISTER_TABLE(e::SolvingTime, kSolvingTime);

const MethodEntry kMeasuringTimeMethods[] = {
    pending_noargs_entry<e::MeasuringTime, "total">(kTotal),
    pending_noargs_entry<e::MeasuringTime, "view_solving_time">(
        "view_solving_time($self)\n--\n\n"),
    pending_noargs_entry<e::MeasuringTime, "view_system_time">("view_system_time($self)\n--\n\n"),
};
const ItemTable kMeasuringTime{{}, kMeasuringTimeMethods};
TV_REGISTER_TABLE(e::MeasuringTime, Printable<e::MeasuringTime>::table);
TV_REGISTER_TABLE(e::MeasuringTime, kMeasuringTime);

const MethodEntry kSparseVarValuesMethods[] = {
    pending_static_entry<e::SparseVarValues, "from_array">(
        "from_array(name, array, var_type=...)\n--\n\n"),
    pending_noargs_entry<e::SparseVarValues, "to_dense">("to_dense($self)\n--\n\n"),
    pending_getter_entry<e::SparseVarValues, "shape">(),
};
const ItemTable kSparseVarValues{{}, kSparseVarValuesMethods};
TV_REGISTER_TABLE(e::SparseVarValues, Printable<e::SparseVarValues>::table);
TV_REGISTER_TABLE(e::SparseVarValues, kSparseVarValues);

const SlotEntry kSampleSlots[] = {pending_slot<e::Sample, Py_tp_richcompare>()};
const MethodEntry kSampleMethods[] = {
    pending_static_entry<e::Sample, "from_dense_arrays">(
        "from_dense_arrays(dict, num_occurrences=1, var_types=None, run_id=None, "
        "meta_info=None)\n--\n\n"),
    pending_method_entry<e::Sample, "is_feasible">("is_feasible($self, epsilon=1e-8)\n--\n\n"),
    pending_noargs_entry<e::Sample, "to_dense">("to_dense($self)\n--\n\n"),
    pending_static_entry<e::Sample, "from_dict">("from_dict(dict)\n--\n\n"),
    pending_noargs_entry<e::Sample, "to_dict">("to_dict($self)\n--\n\n"),
};
const ItemTable kSample{kSampleSlots, kSampleMethods};
TV_REGISTER_TABLE(e::Sample, Printable<e::Sample>::table);
TV_REGISTER_TABLE(e::Sample, kSample);

const SlotEntry kSampleSetSlots[] = {
    pending_slot<e::SampleSet, Py_mp_length>(),
    pending_slot<e::SampleSet, Py_mp_subscript>(),
    pending_slot<e::SampleSet, Py_tp_iter>(),
    pending_slot<e::SampleSet, Py_tp_richcompare>(),
};
const MethodEntry kSampleSetMethods[] = {
    pending_static_entry<e::SampleSet, "from_array">("from_array(samples)\n--\n\n"),
    pending_static_entry<e::SampleSet, "concat">("concat(family)\n--\n\n"),
    pending_static_entry<e::SampleSet, "from_dict">("from_dict(dict)\n--\n\n"),
    pending_noargs_entry<e::SampleSet, "to_dict">("to_dict($self)\n--\n\n"),
    pending_method_entry<e::SampleSet, "feasibles">("feasibles($self, epsilon=1e-8)\n--\n\n"),
    pending_noargs_entry<e::SampleSet, "separate">("separate($self)\n--\n\n"),
    pending_method_entry<e::SampleSet, "lowest">("lowest($self, epsilon=1e-8)\n--\n\n"),
};
const ItemTable kSampleSet{kSampleSetSlots, kSampleSetMethods};
TV_REGISTER_TABLE(e::SampleSet, Printable<e::SampleSet>::table);
TV_REGISTER_TABLE(e::SampleSet, kSampleSet);

TV_REGISTER_TABLE(e::SampleIter, (stubs::Slots<e::SampleIter, Py_tp_iter, Py_tp_iternext>::table));

}  // namespace
}  // namespace tarvolin::py
