// Stand-ins for the legacy sample-set classes and `concatenate` until their
// bindings are written.
#include "python/module_functions.h"
#include "python/pending_stubs.h"

namespace tarvolin::py {

namespace fn {
// It is defined in `fn`, outside the anonymous namespace used for the tables below, so it has
// external linkage and can be named from other files.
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

// Shared by every class that takes `RecordProtocol`. `to_dict` carries `$self` in its header while
// `from_dict` does not, matching its registration as a static entry that receives only the dict.
constexpr char kToDict[] =
    "to_dict($self)\n--\n\n"
    "Convert into a dict.\n"
    "\n"
    "The keys are the names of the fields.";
constexpr char kFromDict[] =
    "from_dict(dict)\n--\n\n"
    "Create an object from the given dict.\n"
    "\n"
    "A key that is not the name of a field is ignored.";
// The JSON docs name their class.
#define TV_JSON_DOCS(Class)                                       \
  constexpr char k##Class##ToJson[] =                             \
      "to_json($self)\n--\n\n"                                     \
      "Serialize the `" #Class "` object into a JSON string.\n"     \
      "\n"                                                         \
      "A numpy array is converted into a list.\n"                  \
      "\n"                                                         \
      "Returns\n"                                                  \
      "--------\n"                                                 \
      "`str`: The JSON string.";                                  \
  constexpr char k##Class##FromJson[] =                           \
      "from_json(json)\n--\n\n"                                    \
      "Create a `" #Class "` object from the JSON string.\n"        \
      "\n"                                                         \
      "Args\n"                                                     \
      "-----\n"                                                    \
      "- `json` (`str`): The JSON string.\n"                       \
      "\n"                                                         \
      "Returns\n"                                                  \
      "--------\n"                                                 \
      "`" #Class "`: The object read.";
// Token pasting and stringizing give each class two arrays: `TV_JSON_DOCS(Record)` defines
// `kRecordToJson` and `kRecordFromJson`, both naming `Record` in backticks. `RecordProtocol` is
// instantiated with these names below, so a new record class needs its line here first.
TV_JSON_DOCS(Evaluation)
TV_JSON_DOCS(Record)
TV_JSON_DOCS(SolvingTime)
TV_JSON_DOCS(SystemTime)
TV_JSON_DOCS(MeasuringTime)
TV_JSON_DOCS(SampleSet)
#undef TV_JSON_DOCS
constexpr char kToPandas[] =
    "to_pandas($self)\n--\n\n"
    "Convert into a pandas DataFrame.\n"
    "\n"
    "Returns\n"
    "--------\n"
    "pandas.DataFrame: A pandas DataFrame.";
// These bare signature headers are shared by Record and SampleSet.
constexpr char kIsDense[] = "is_dense($self)\n--\n\n";
constexpr char kIsSparse[] = "is_sparse($self)\n--\n\n";

// The dict and JSON forms and the four slots every legacy record has.
template <class Tag, const char* ToJson, const char* FromJson>
struct RecordProtocol {
  // The four slots cover construction, `str()`, `repr()` and the comparison operators.
  static inline const SlotEntry slots[] = {
      pending_slot<Tag, Py_tp_new>(),
      pending_slot<Tag, Py_tp_str>(),
      pending_slot<Tag, Py_tp_repr>(),
      pending_slot<Tag, Py_tp_richcompare>(),
  };
  // The instance methods go through `pending_noargs_entry`, and the two constructors from dict and
  // JSON go through `pending_static_entry`, which is why their headers omit `$self`.
  static inline const MethodEntry methods[] = {
      pending_noargs_entry<Tag, "to_dict">(kToDict),
      pending_static_entry<Tag, "from_dict">(kFromDict),
      pending_noargs_entry<Tag, "to_json">(ToJson),
      pending_static_entry<Tag, "from_json">(FromJson),
  };
  // The ToJson and FromJson pointers are template parameters, so each record class gets its own
  // instantiation and its own `table`, even though the slots and dict docs are the same.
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
    pending_getter_entry<cls::Evaluation, "constraint_expr_values">(
        "Return the values for the each constraint."),
    pending_noargs_entry<cls::Evaluation, "to_pandas">(kToPandas),
};
// Evaluation's own table has no slots. None of its getters has a docstring except
// `constraint_expr_values`, and `to_pandas` uses the shared text.
const ItemTable kEvaluation{{}, kEvaluationMethods};
// Each record class with its own methods is registered twice: once with the shared protocol table
// and once with its own table. The timing classes below get only the first.
TV_REGISTER_TABLE(
    cls::Evaluation,
    (RecordProtocol<cls::Evaluation, kEvaluationToJson, kEvaluationFromJson>::table));
TV_REGISTER_TABLE(cls::Evaluation, kEvaluation);

// ---------------------------------------------------------------- Record
const MethodEntry kRecordMethods[] = {
    pending_getter_entry<cls::Record, "solution">(),
    pending_noargs_entry<cls::Record, "is_dense">(kIsDense),
    pending_noargs_entry<cls::Record, "is_sparse">(kIsSparse),
    pending_noargs_entry<cls::Record, "to_dense">(
        "to_dense($self)\n--\n\n"
        "Return a `Record` object whose solution is dense.\n"
        "\n"
        "A solution that is already dense is not converted."),
    pending_noargs_entry<cls::Record, "to_sparse">(
        "to_sparse($self)\n--\n\n"
        "Return a `Record` object whose solution is sparse.\n"
        "\n"
        "A solution that is already sparse is not converted."),
    pending_noargs_entry<cls::Record, "to_pandas">(kToPandas),
};
// Record shares `kIsDense` and `kIsSparse` with SampleSet, but only Record has a `to_sparse`
// entry.
const ItemTable kRecord{{}, kRecordMethods};
TV_REGISTER_TABLE(
    cls::Record,
    (RecordProtocol<cls::Record, kRecordToJson, kRecordFromJson>::table));
TV_REGISTER_TABLE(cls::Record, kRecord);

// ---------------------------------------------------------------- timing records
TV_REGISTER_TABLE(
    cls::SolvingTime,
    (RecordProtocol<cls::SolvingTime, kSolvingTimeToJson, kSolvingTimeFromJson>::table));
// Like SolvingTime above, SystemTime and MeasuringTime get only the shared protocol table, since
// they have no methods of their own.
TV_REGISTER_TABLE(
    cls::SystemTime,
    (RecordProtocol<cls::SystemTime, kSystemTimeToJson, kSystemTimeFromJson>::table));
TV_REGISTER_TABLE(
    cls::MeasuringTime,
    (RecordProtocol<cls::MeasuringTime, kMeasuringTimeToJson, kMeasuringTimeFromJson>::table));

// ---------------------------------------------------------------- SampleSet
const MethodEntry kSampleSetMethods[] = {
    pending_noargs_entry<cls::SampleSet, "to_pandas">(kToPandas),
    pending_noargs_entry<cls::SampleSet, "to_dense">(
        "to_dense($self)\n--\n\n"
        "Return a `SampleSet` object whose solution is dense.\n"
        "\n"
        "A solution that is already dense is not converted."),
    pending_method_entry<cls::SampleSet, "feasible">(
        "feasible($self, rtol=1e-5, atol=1e-8)\n--\n\n"
        "Return a `SampleSet` with only feasible solutions.\n"
        "If there is no feasible solution, the record and evaluation are empty.\n"
        "\n"
        "A sample whose total constraint violation is $v$ is feasible when\n"
        "$|0 - v| \\leq \\mathtt{atol} + \\mathtt{rtol} \\cdot |v|$.\n"
        "\n"
        "Args\n"
        "-----\n"
        "- `rtol` (`float`): The relative tolerance parameter. Defaults to 1e-5.\n"
        "- `atol` (`float`): The absolute tolerance parameter. Defaults to 1e-8.\n"
        "\n"
        "Returns\n"
        "--------\n"
        "`SampleSet`: The feasible samples."),
    pending_method_entry<cls::SampleSet, "infeasible">(
        "infeasible($self, rtol=1e-5, atol=1e-8)\n--\n\n"
        "Return a `SampleSet` with only infeasible solutions.\n"
        "If there is no infeasible solution, the record and evaluation are empty.\n"
        "\n"
        "A sample whose total constraint violation is $v$ is infeasible when\n"
        "$|0 - v| > \\mathtt{atol} + \\mathtt{rtol} \\cdot |v|$.\n"
        "\n"
        "Args\n"
        "-----\n"
        "- `rtol` (`float`): The relative tolerance parameter. Defaults to 1e-5.\n"
        "- `atol` (`float`): The absolute tolerance parameter. Defaults to 1e-8.\n"
        "\n"
        "Returns\n"
        "--------\n"
        "`SampleSet`: The infeasible samples."),
    pending_method_entry<cls::SampleSet, "lowest">(
        "lowest($self, rtol=1e-5, atol=1e-8)\n--\n\n"
        "Return a `SampleSet` with feasible solutions which has the lowest objective.\n"
        "\n"
        "A sample whose total constraint violation is $v$ is feasible when\n"
        "$|0 - v| \\leq \\mathtt{atol} + \\mathtt{rtol} \\cdot |v|$.\n"
        "\n"
        "Args\n"
        "-----\n"
        "- `rtol` (`float`): The relative tolerance parameter. Defaults to 1e-5.\n"
        "- `atol` (`float`): The absolute tolerance parameter. Defaults to 1e-8.\n"
        "\n"
        "Returns\n"
        "--------\n"
        "`SampleSet`: The feasible samples of the lowest objective."),
    pending_noargs_entry<cls::SampleSet, "is_dense">(kIsDense),
    pending_noargs_entry<cls::SampleSet, "is_sparse">(kIsSparse),
    pending_noargs_entry<cls::SampleSet, "get_backend_calculation_time">(
        "get_backend_calculation_time($self)\n--\n\n"
        "Return report of the calculation time of the Halvenu backends.\n"
        "\n"
        "Returns\n"
        "--------\n"
        "`dict`: A dictionary of the calculation time of the Halvenu backends."),
};
// The backslashes in the tolerance formulas above are doubled because these are ordinary literals,
// so Python receives `\leq` and `\mathtt` as written. With the default tolerances, a total
// violation of 1e-9 passes the feasible test (1e-9 ≤ 1e-8 + 1e-5·1e-9). A violation of 1e-7 fails
// it and falls under `infeasible`, whose test is the exact complement.
const ItemTable kSampleSet{{}, kSampleSetMethods};
// SampleSet takes the shared protocol table and then its own, as Evaluation and Record do.
TV_REGISTER_TABLE(
    cls::SampleSet,
    (RecordProtocol<cls::SampleSet, kSampleSetToJson, kSampleSetFromJson>::table));
TV_REGISTER_TABLE(cls::SampleSet, kSampleSet);

}  // namespace
}  // namespace tarvolin::py
