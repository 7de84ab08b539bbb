// The SampleSet class and `concatenate`: the constructor, attributes, dict,
// JSON and table forms, the selections, backend time and texts.
#include <string>
#include <utility>
#include <vector>

#include "old_sample_set/evaluation_py.h"
#include "old_sample_set/legacy_docs.h"
#include "old_sample_set/legacy_py.h"
#include "old_sample_set/metadata_py.h"
#include "old_sample_set/record_py.h"
#include "old_sample_set/sample_set.h"
#include "old_sample_set/timing_py.h"
#include "python/module_functions.h"

namespace tarvolin::py {

using legacy::JsonNull;
using legacy::JsonObject;
using legacy::SampleSet;

namespace lp = legacy_py;
namespace d = legacy_py::docs;

namespace {

using SampleSetClass = Class<cls::SampleSet>;

// ---------------------------------------------------------------- dict form

Result<Ref> sample_set_to_py_dict(const SampleSet& set) {
  // Each part is converted in turn, and the first failure is returned. The four keys match the
  // ones `read_sample_set_dict` expects.
  TV_TRY(Ref record, lp::record_to_py_dict(set.record));
  TV_TRY(Ref evaluation, lp::evaluation_to_py_dict(set.evaluation));
  TV_TRY(Ref time, timing_to_dict<cls::MeasuringTime>(set.measuring_time));
  return lp::dict_from({{"record", record},
                        {"evaluation", evaluation},
                        {"measuring_time", time},
                        {"metadata", lp::json_map_to_pydict(set.metadata)}});
}

// A required key holding a dict.
Result<PyObject*> required_dict(PyObject* dict, const char* key) {
  // `dict_item` yields null for an absent key. That becomes a ValueError, while a value of the
  // wrong kind becomes a TypeError.
  TV_TRY(PyObject * item, lp::dict_item(dict, key));
  if (item == nullptr) {
    return Error::value(std::string("the key '") + key + "' is not included in the dict");
  }
  if (!PyDict_Check(item)) {
    return Error::type(std::string("the value of the key '") + key + "' is not dict");
  }
  return item;
}

// `from_json` reads dense arrays from the nested lists the JSON text holds.
Result<SampleSet> read_sample_set_dict(PyObject* dict, bool from_json) {
  // Record, evaluation and measuring_time are required. Metadata is optional, and when absent the
  // set keeps an empty map. `from_json` changes only how the record is read; the evaluation always
  // uses the dict reader.
  SampleSet set;
  TV_TRY(PyObject * record, required_dict(dict, "record"));
  TV_TRY(set.record, from_json ? lp::record_from_json_dict(record) : lp::record_from_py_dict(record));
  TV_TRY(PyObject * evaluation, required_dict(dict, "evaluation"));
  TV_TRY(set.evaluation, lp::evaluation_from_py_dict(evaluation));
  TV_TRY(PyObject * time, required_dict(dict, "measuring_time"));
  TV_TRY(set.measuring_time, timing_from_dict<cls::MeasuringTime>(time));
  TV_TRY(PyObject * metadata, lp::dict_item(dict, "metadata"));
  if (metadata != nullptr) {
    TV_TRY(set.metadata, lp::pydict_to_json_map(metadata));
  }
  return set;
}

Result<SampleSet> sample_set_from_py_dict(PyObject* dict) { return read_sample_set_dict(dict, false); }

// ---------------------------------------------------------------- class

PyObject* sample_set_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // Arguments are read by position in the order record, evaluation, measuring_time, metadata. The
  // object is built with the `type` passed in, so a Python subclass gets an instance of itself.
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec = constructor_arg_spec<cls::SampleSet>();
    TV_TRY(Args a, spec.parse(args, kwargs));
    SampleSet set;
    TV_TRY(set.record, argument("record", Class<cls::Record>::extract_clone(a[0])));
    TV_TRY(set.evaluation, argument("evaluation", Class<cls::Evaluation>::extract_clone(a[1])));
    TV_TRY(set.measuring_time,
           argument("measuring_time", Class<cls::MeasuringTime>::extract_clone(a[2])));
    // Omitted metadata and metadata of None both leave the map empty.
    if (a.given(3) && a[3] != Py_None) {
      TV_TRY(PyObject * dict, argument("metadata", downcast_dict(a[3])));
      TV_TRY(set.metadata, lp::pydict_to_json_map(dict));
    }
    return SampleSetClass::new_object_of_type(std::move(set), type);
  });
}

// Python's str() of the metadata dict.
Result<std::string> metadata_text(const JsonObject& metadata) {
  // The map is turned back into a Python dict so the text matches Python's own dict formatting,
  // quotes and all.
  Ref dict = lp::json_map_to_pydict(metadata);
  Ref text = Ref::steal(PyObject_Str(dict.get()));
  if (!text) return capture_python_error();
  return extract_text(text.get());
}

// Instantiated as `false` for `__str__` and `true` for `__repr__`. Only the evaluation's text
// differs between the two; the record, times and metadata print the same in both.
template <bool Long>
PyObject* text_slot(PyObject* self) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, SampleSetClass::extract_ref(self));
    TV_TRY(std::string metadata, metadata_text(me->metadata));
    const std::string evaluation =
        Long ? legacy::fmt_repr(me->evaluation) : legacy::fmt_str(me->evaluation);
    return text_into_py_str("SampleSet(record=" + legacy::text(me->record) +
                            ", evaluation=" + evaluation +
                            ", measuring_time=" + legacy::text(me->measuring_time) +
                            ", metadata=" + metadata + ")");
  });
}

// These wrappers give the three value types the one-argument converter form that
// `field_copy_getter` takes.
Result<Ref> record_into_py(legacy::Record v) { return Class<cls::Record>::into_py_object(std::move(v)); }
Result<Ref> evaluation_into_py(legacy::Evaluation v) {
  return Class<cls::Evaluation>::into_py_object(std::move(v));
}
Result<Ref> time_into_py(legacy::MeasuringTime v) {
  return Class<cls::MeasuringTime>::into_py_object(std::move(v));
}

// A new dict is built from the stored map on every access. Editing the returned dict leaves the
// set unchanged; assigning to `metadata` replaces the map.
PyObject* metadata_getter(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, SampleSetClass::extract_ref(self));
    return lp::json_map_to_pydict(me->metadata);
  });
}

// Named arrays rather than literals, because a string literal cannot be a template argument of
// `named_setter`.
constexpr char kRecord[] = "record";
constexpr char kEvaluation[] = "evaluation";
constexpr char kMeasuringTime[] = "measuring_time";
constexpr char kMetadata[] = "metadata";

Result<Ref> dense_of(const SampleSet& set) {
  TV_TRY(SampleSet dense, legacy::to_dense(set));
  return SampleSetClass::into_py_object(std::move(dense));
}

// Calls `pandas.concat([record, evaluation], axis=1)`, which puts the record and evaluation
// columns side by side, with rows aligned by index. A failure to import pandas is returned as an
// error.
Result<Ref> data_frame_of(const SampleSet& set) {
  TV_TRY(Ref pandas, import_module("pandas"));
  TV_TRY(Ref record, lp::record_to_data_frame(set.record));
  TV_TRY(Ref evaluation, lp::evaluation_to_data_frame(set.evaluation));
  Ref concat = Ref::steal(PyObject_GetAttrString(pandas.get(), "concat"));
  if (!concat) return capture_python_error();
  Ref args = tuple_from_refs({list_from_refs({record, evaluation})});
  Ref kwargs = check_api(PyDict_New());
  lp::set_item(kwargs.get(), "axis", i64_into_py(1));
  Ref result = Ref::steal(PyObject_Call(concat.get(), args.get(), kwargs.get()));
  if (!result) return capture_python_error();
  return result;
}

// The arguments and the head of the result of the three selections.
#define TV_TOLERANCE_ARGS                                                        \
  "\n"                                                                          \
  "Args\n"                                                                      \
  "-----\n"                                                                     \
  "- `rtol` (`float`): The relative tolerance parameter. Defaults to 1e-5.\n"   \
  "- `atol` (`float`): The absolute tolerance parameter. Defaults to 1e-8.\n"   \
  "\n"                                                                          \
  "Returns\n"                                                                   \
  "--------\n"
constexpr char kFeasibleDoc[] =
    "feasible($self, rtol=1e-5, atol=1e-8)\n--\n\n"
    "Return a `SampleSet` with only feasible solutions.\n"
    "If there is no feasible solution, the record and evaluation are empty.\n"
    "\n"
    "A sample whose total constraint violation is $v$ is feasible when\n"
    "$|0 - v| \\leq \\mathtt{atol} + \\mathtt{rtol} \\cdot |v|$.\n"
    TV_TOLERANCE_ARGS
    "`SampleSet`: The feasible samples.";
constexpr char kInfeasibleDoc[] =
    "infeasible($self, rtol=1e-5, atol=1e-8)\n--\n\n"
    "Return a `SampleSet` with only infeasible solutions.\n"
    "If there is no infeasible solution, the record and evaluation are empty.\n"
    "\n"
    "A sample whose total constraint violation is $v$ is infeasible when\n"
    "$|0 - v| > \\mathtt{atol} + \\mathtt{rtol} \\cdot |v|$.\n"
    TV_TOLERANCE_ARGS
    "`SampleSet`: The infeasible samples.";
constexpr char kLowestDoc[] =
    "lowest($self, rtol=1e-5, atol=1e-8)\n--\n\n"
    "Return a `SampleSet` with feasible solutions which has the lowest objective.\n"
    "\n"
    "A sample whose total constraint violation is $v$ is feasible when\n"
    "$|0 - v| \\leq \\mathtt{atol} + \\mathtt{rtol} \\cdot |v|$.\n"
    TV_TOLERANCE_ARGS
    "`SampleSet`: The feasible samples of the lowest objective.";
#undef TV_TOLERANCE_ARGS

// feasible / infeasible / lowest with their tolerances.
template <Result<SampleSet> (*Select)(const SampleSet&, double, double), const char* Doc>
PyObject* select_method(PyObject* self, PyObject* args, PyObject* kwargs) {
  // Each of the three instantiations parses its own static spec. The defaults below must agree
  // with the signature line of `Doc`: argument 0 is rtol and argument 1 is atol.
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec("SampleSet", Doc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(auto me, SampleSetClass::extract_ref(self));
    double rtol = 1e-5, atol = 1e-8;
    if (a.given(0)) {
      TV_TRY(rtol, argument("rtol", extract_f64(a[0])));
    }
    if (a.given(1)) {
      TV_TRY(atol, argument("atol", extract_f64(a[1])));
    }
    TV_TRY(SampleSet picked, Select(*me, rtol, atol));
    return SampleSetClass::into_py_object(std::move(picked));
  });
}

// ---------------------------------------------------------------- JSON and backend time

constexpr char kDumpSnippet[] =
    "import orjson\n"
    "import numpy as np\n"
    "\n"
    "def default(obj):\n"
    "    if isinstance(obj, np.ndarray):\n"
    "        return obj.tolist()\n"
    "    return obj\n"
    "\n"
    "def dump(obj):\n"
    "    return orjson.dumps(obj, default=default, option=orjson.OPT_SERIALIZE_NUMPY).decode(\"utf-8\")\n";

// The JSON text is parsed as-is; `from_json_method` then insists that the top level is a dict.
constexpr char kLoadSnippet[] =
    "import orjson\n"
    "\n"
    "def load(obj):\n"
    "    return orjson.loads(obj)\n";

// Walks nested dicts. A dict with "start_time" becomes its duration in seconds plus its span and
// parent ids; other dicts are walked further. Example: a start of 12:00:00.000000Z and an end of
// 12:00:01.500000Z give a time of 1.5.
constexpr char kSpanSnippet[] =
    "import datetime as dt\n"
    "\n"
    "def timedelta(start, end):\n"
    "    s = dt.datetime.strptime(start, \"%Y-%m-%dT%H:%M:%S.%fZ\")\n"
    "    e = dt.datetime.strptime(end, \"%Y-%m-%dT%H:%M:%S.%fZ\")\n"
    "    return (e - s).total_seconds()\n"
    "\n"
    "def get_timedelta_by_span(obj, res = None):\n"
    "    if res is None:\n"
    "        res = {}\n"
    "    for k, v in obj.items():\n"
    "        if isinstance(v, dict):\n"
    "            if \"start_time\" in v:\n"
    "                res[k] = {\n"
    "                    \"time\": timedelta(v[\"start_time\"], v[\"end_time\"]),\n"
    "                    \"span_id\": v[\"context\"][\"span_id\"],\n"
    "                    \"parent_id\": v[\"parent_id\"],\n"
    "                }\n"
    "            else:\n"
    "                res[k] = get_timedelta_by_span(v, {})\n"
    "    return res\n";

// Pops the root span, then gathers as children every span whose parent_id equals a node's id,
// recursing. A node with children loses its own time and keeps only the children, while a leaf
// keeps its time. A missing root gives an empty dict.
constexpr char kAggregateSnippet[] =
    "def aggregate(obj, root_key, res = None):\n"
    "    if res is None:\n"
    "        root = obj.pop(root_key, None)\n"
    "        if root is None:\n"
    "            return {}\n"
    "        res = {root_key: {\"id\": root[\"span_id\"], \"time\": root[\"time\"]}}\n"
    "    for v_res in res.values():\n"
    "        time_map = {}\n"
    "        for k, v in obj.items():\n"
    "            if v.get(\"parent_id\", \"\") == v_res[\"id\"]:\n"
    "                time_map[k] = {\"id\": v[\"span_id\"], \"time\": v[\"time\"]}\n"
    "        if time_map:\n"
    "            del v_res[\"id\"]\n"
    "            del v_res[\"time\"]\n"
    "            v_res.update(aggregate(obj, root_key, time_map))\n"
    "        else:\n"
    "            del v_res[\"id\"]\n"
    "    return res\n";

// Collapses each `{"time": t}` leaf to `t`, leaving plain nesting of span names down to seconds.
constexpr char kReformatSnippet[] =
    "def reformat(obj):\n"
    "    for k, v in obj.items():\n"
    "        if isinstance(v, dict):\n"
    "            if \"time\" in v:\n"
    "                obj[k] = v[\"time\"]\n"
    "            else:\n"
    "                obj[k] = reformat(v)\n"
    "    return obj\n";

// `dump` converts numpy arrays to nested lists and decodes orjson's bytes. Anything other than a
// str coming back is a TypeError.
Result<Ref> to_json_text(const SampleSet& set) {
  TV_TRY(Ref dict, sample_set_to_py_dict(set));
  TV_TRY(Ref text, lp::run_snippet(kDumpSnippet, "dump", tuple_from_refs({dict}).get()));
  if (!PyUnicode_Check(text.get())) return type_check_error("PyString", text.get());
  return text;
}

// Only a str is accepted. The parsed value must be a dict, which is then read with the JSON form
// of the record.
PyObject* from_json_method(PyObject*, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec("SampleSet", lp::kFromJsonSignature);
    TV_TRY(Args a, spec.parse(args, kwargs));
    if (!PyUnicode_Check(a[0])) {
      return wrap_argument_error("json", type_check_error("PyString", a[0]));
    }
    TV_TRY(Ref loaded, lp::run_snippet(kLoadSnippet, "load", tuple_from_refs({Ref::borrow(a[0])}).get()));
    TV_TRY(PyObject * dict, downcast_dict(loaded.get()));
    TV_TRY(SampleSet set, read_sample_set_dict(dict, true));
    return SampleSetClass::into_py_object(std::move(set));
  });
}

// The keys of the metadata whose value is a span object with a null parent.
std::vector<std::string> root_spans(const JsonObject& metadata) {
  // Only top-level metadata entries are checked. An entry counts as a root only when it has a
  // parent_id key that is explicitly null.
  std::vector<std::string> roots;
  for (const auto& [key, value] : metadata) {
    const auto* object = std::get_if<JsonObject>(&value.value);
    if (object == nullptr) continue;
    auto parent = object->find("parent_id");
    if (parent != object->end() && std::holds_alternative<JsonNull>(parent->second.value)) {
      roots.push_back(key);
    }
  }
  return roots;
}

// Errors pass through unchanged. A success must hold a dict, and the original reference is
// returned after that check.
Result<Ref> checked_dict(Result<Ref> result) {
  if (!result.ok()) return result;
  TV_TRY(PyObject * dict, downcast_dict(result.value().get()));
  (void)dict;
  return result;
}

// Each root starts from freshly built dicts, because `aggregate` pops the root from the span dict
// it is given. Example: root "a" with one child "b" (parent_id equal to a's span_id) yields {"a":
// {"b": time of b}}. Results from several roots are merged, later keys overwriting earlier ones.
// No root gives an empty dict.
Result<Ref> backend_time(const SampleSet& set) {
  Ref report = check_api(PyDict_New());
  for (const std::string& root : root_spans(set.metadata)) {
    Ref metadata = lp::json_map_to_pydict(set.metadata);
    TV_TRY(Ref spans, checked_dict(lp::run_snippet(kSpanSnippet, "get_timedelta_by_span",
                                                   tuple_from_refs({metadata}).get())));
    TV_TRY(Ref tree, checked_dict(lp::run_snippet(
                         kAggregateSnippet, "aggregate",
                         tuple_from_refs({spans, text_into_py_str(root)}).get())));
    TV_TRY(Ref flat, checked_dict(lp::run_snippet(kReformatSnippet, "reformat",
                                                  tuple_from_refs({tree}).get())));
    // Merging fails only on a Python error, which is captured and returned.
    if (PyDict_Update(report.get(), flat.get()) < 0) return capture_python_error();
  }
  return report;
}

// Hooks up construction, both text forms and comparison through the shared legacy comparison slot.
const SlotEntry kSlots[] = {
    slot(Py_tp_new, &sample_set_new),
    slot(Py_tp_str, &text_slot<false>),
    slot(Py_tp_repr, &text_slot<true>),
    slot(Py_tp_richcompare, &lp::compare_slot<cls::SampleSet>),
};

// Shortens the setter entries below; `Name` is the argument name used in the setter's conversion
// errors.
template <auto Member, auto Extract, const char* Name>
constexpr auto set = &lp::named_setter<cls::SampleSet, Member, Extract, Name>;

// Each attribute has a getter and a setter of the same name. The getters for record, evaluation
// and measuring_time return converted values built from the fields.
const MethodEntry kMethods[] = {
    getter("record", &field_copy_getter<cls::SampleSet, &SampleSet::record, &record_into_py>),
    getter("evaluation",
           &field_copy_getter<cls::SampleSet, &SampleSet::evaluation, &evaluation_into_py>),
    getter("measuring_time",
           &field_copy_getter<cls::SampleSet, &SampleSet::measuring_time, &time_into_py>),
    getter("metadata", &metadata_getter),
    setter("record", set<&SampleSet::record, &Class<cls::Record>::extract_clone, kRecord>),
    setter("evaluation",
           set<&SampleSet::evaluation, &Class<cls::Evaluation>::extract_clone, kEvaluation>),
    setter("measuring_time", set<&SampleSet::measuring_time,
                                 &Class<cls::MeasuringTime>::extract_clone, kMeasuringTime>),
    setter("metadata", set<&SampleSet::metadata, &lp::pydict_to_json_map, kMetadata>),
    method_noargs("to_dict", &lp::value_method<cls::SampleSet, &sample_set_to_py_dict>,
                  d::kToDict),
    static_method("from_dict", &lp::from_dict_method<cls::SampleSet, &sample_set_from_py_dict>,
                  d::kFromDict),
    method_noargs("to_json", &lp::value_method<cls::SampleSet, &to_json_text>,
                  d::kSampleSetToJson),
    static_method("from_json", &from_json_method, d::kSampleSetFromJson),
    method_noargs("to_pandas", &lp::value_method<cls::SampleSet, &data_frame_of>, d::kToPandas),
    method_noargs("to_dense", &lp::value_method<cls::SampleSet, &dense_of>,
                  "to_dense($self)\n--\n\n"
                  "Return a `SampleSet` object whose solution is dense.\n"
                  "\n"
                  "A solution that is already dense is not converted."),
    method("feasible", &select_method<&legacy::feasible, kFeasibleDoc>, kFeasibleDoc),
    method("infeasible", &select_method<&legacy::infeasible, kInfeasibleDoc>, kInfeasibleDoc),
    method("lowest", &select_method<&legacy::lowest, kLowestDoc>, kLowestDoc),
    method_noargs("is_dense", &lp::is_form_method<cls::SampleSet, true>, d::kIsDense),
    method_noargs("is_sparse", &lp::is_form_method<cls::SampleSet, false>, d::kIsSparse),
    method_noargs("get_backend_calculation_time",
                  &lp::value_method<cls::SampleSet, &backend_time>,
                  "get_backend_calculation_time($self)\n--\n\n"
                  "Return report of the calculation time of the Halvenu backends.\n"
                  "\n"
                  "Returns\n"
                  "--------\n"
                  "`dict`: A dictionary of the calculation time of the Halvenu backends."),
};
// Registers the slot and method tables as the items of the SampleSet class.
const ItemTable kTable{kSlots, kMethods};
TV_OWN_ITEMS(cls::SampleSet, kTable);

// Any sequence of SampleSet objects is accepted. A list of one returns that set, and an empty list
// fails with ValueError from `legacy::concatenate`.
PyObject* concatenate_function(PyObject*, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec("", "concatenate(sample_sets)");
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(std::vector<SampleSet> sets,
           argument("sample_sets", extract_sequence(a[0], &SampleSetClass::extract_clone)));
    TV_TRY(SampleSet joined, legacy::concatenate(std::move(sets)));
    return SampleSetClass::into_py_object(std::move(joined));
  });
}

}  // namespace

namespace fn {
PyMethodDef concatenate = {
    "concatenate", as_cfunction(&concatenate_function), METH_VARARGS | METH_KEYWORDS,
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
    "This function will be deprecated in v1.1.0.\n"};
}  // namespace fn

}  // namespace tarvolin::py
