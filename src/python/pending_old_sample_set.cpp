// Stand-ins for the legacy sample-set classes and `concatenate` until their
// bindings are written.
#include "python/module_functions.h"
#include "python/pending_stubs.h"

namespace tarvolin::py {

namespace fn {
PyMethodDef concatenate = pending_function_def<"concatenate">(
    "concatenate(sample_sets)\n--\n\n"
    "Concatenate some `SampleSet` objects into a single `SampleSet` object.\n"
    "\n"
    "Args\n"
    "-----\n"
    "- `sample_sets` (`list`): A list of `SampleSet` objects.\n"
    "\n"
    "Returns\n"
    "--------\n"
    "`SampleSet`: The joined sample set.\n"
    "\n"
    "Note\n"
    "-----\n"
    "This function will be deprecated in v1.1.0.\n");
}  // namespace fn

namespace {

constexpr char kToDict[] = "to_dict($self)\n--\n\n";
constexpr char kFromDict[] = "from_dict(dict)\n--\n\n";
constexpr char kToJson[] = "to_json($self)\n--\n\n";
constexpr char kFromJson[] = "from_json(json)\n--\n\n";
constexpr char kToPandas[] = "to_pandas($self)\n--\n\n";
constexpr char kIsDense[] = "is_dense($self)\n--\n\n";
constexpr char kIsSparse[] = "is_sparse($self)\n--\n\n";
constexpr char kToDense[] = "to_dense($self)\n--\n\n";

// The dict and JSON forms and the four slots every legacy record has.
template <class Tag>
struct RecordProtocol {
  static inline const SlotEntry slots[] = {
      pending_slot<Tag, Py_tp_new>(),
      pending_slot<Tag, Py_tp_str>(),
      pending_slot<Tag, Py_tp_repr>(),
      pending_slot<Tag, Py_tp_richcompare>(),
  };
  static inline const MethodEntry methods[] = {
      pending_noargs_entry<Tag, "to_dict">(kToDict),
      pending_static_entry<Tag, "from_dict">(kFromDict),
      pending_noargs_entry<Tag, "to_json">(kToJson),
      pending_static_entry<Tag, "from_json">(kFromJson),
  };
  static inline const ItemTable table{slots, methods};
};

// ---------------------------------------------------------------- Evaluation
const MethodEntry kEvaluationMethods[] = {
    pending_getter_entry<cls::Evaluation, "energy">(),
    pending_getter_entry<cls::Evaluation, "objective">(),
    pending_getter_entry<cls::Evaluation, "constraint_violations">(),
    pending_getter_entry<cls::Evaluation, "constraint_forall">(),
    pending_getter_entry<cls::Evaluation, "constraint_values">(),
    pending_getter_entry<cls::Evaluation, "penalty">(),
    pending_getter_entry<cls::Evaluation, "constraint_expr_values">(),
    pending_noargs_entry<cls::Evaluation, "to_pandas">(kToPandas),
};
const ItemTable kEvaluation{{}, kEvaluationMethods};
TV_REGISTER_TABLE(cls::Evaluation, RecordProtocol<cls::Evaluation>::table);
TV_REGISTER_TABLE(cls::Evaluation, kEvaluation);

// ---------------------------------------------------------------- Record
const MethodEntry kRecordMethods[] = {
    pending_getter_entry<cls::Record, "solution">(),
    pending_noargs_entry<cls::Record, "is_dense">(kIsDense),
    pending_noargs_entry<cls::Record, "is_sparse">(kIsSparse),
    pending_noargs_entry<cls::Record, "to_dense">(kToDense),
    pending_noargs_entry<cls::Record, "to_sparse">("to_sparse($self)\n--\n\n"),
    pending_noargs_entry<cls::Record, "to_pandas">(kToPandas),
};
const ItemTable kRecord{{}, kRecordMethods};
TV_REGISTER_TABLE(cls::Record, RecordProtocol<cls::Record>::table);
TV_REGISTER_TABLE(cls::Record, kRecord);

// ---------------------------------------------------------------- timing records
TV_REGISTER_TABLE(cls::SolvingTime, RecordProtocol<cls::SolvingTime>::table);
TV_REGISTER_TABLE(cls::SystemTime, RecordProtocol<cls::SystemTime>::table);
TV_REGISTER_TABLE(cls::MeasuringTime, RecordProtocol<cls::MeasuringTime>::table);

// ---------------------------------------------------------------- SampleSet
const MethodEntry kSampleSetMethods[] = {
    pending_noargs_entry<cls::SampleSet, "to_pandas">(kToPandas),
    pending_noargs_entry<cls::SampleSet, "to_dense">(kToDense),
    pending_method_entry<cls::SampleSet, "feasible">(
        "feasible($self, rtol=1e-5, atol=1e-8)\n--\n\n"),
    pending_method_entry<cls::SampleSet, "infeasible">(
        "infeasible($self, rtol=1e-5, atol=1e-8)\n--\n\n"),
    pending_method_entry<cls::SampleSet, "lowest">("lowest($self, rtol=1e-5, atol=1e-8)\n--\n\n"),
    pending_noargs_entry<cls::SampleSet, "is_dense">(kIsDense),
    pending_noargs_entry<cls::SampleSet, "is_sparse">(kIsSparse),
    pending_noargs_entry<cls::SampleSet, "get_backend_calculation_time">(
        "get_backend_calculation_time($self)\n--\n\n"),
};
const ItemTable kSampleSet{{}, kSampleSetMethods};
TV_REGISTER_TABLE(cls::SampleSet, RecordProtocol<cls::SampleSet>::table);
TV_REGISTER_TABLE(cls::SampleSet, kSampleSet);

}  // namespace
}  // namespace tarvolin::py
