// The Record class: the two readings of a solution, its Python forms, and the
// class's constructor, attributes, texts, comparison and conversions.
#include "old_sample_set/record_py.h"

#include <string>
#include <utility>
#include <vector>

#include "old_sample_set/json_form.h"
#include "old_sample_set/legacy_docs.h"
#include "old_sample_set/legacy_py.h"
#include "util/depth.h"

namespace tarvolin::py {

using legacy::COOFormat;
using legacy::DenseArray;
using legacy::DenseSolution;
using legacy::Record;
using legacy::Solution;
using legacy::SparseSolution;

namespace legacy_py {
namespace {

// The TypeError for a solution that no reading accepts; dense reading also returns it for each
// shape or element it refuses.
constexpr char kSolutionError[] =
    "Failed to extract a solution. The solution must be a dict of str to a list of "
    "numpy.ndarray or Tuple[List[List[int]], List[int|float], Tuple[int,..]].";

// Each item of the outer sequence is read as one index list, one per axis.
Result<std::vector<std::vector<std::uint64_t>>> extract_index_lists(PyObject* object) {
  return extract_sequence(object, extract_uint_list);
}

Result<COOFormat> extract_triple(PyObject* indices, PyObject* values, PyObject* shape) {
  COOFormat coo;
  TV_TRY(coo.non_zero_indices, extract_index_lists(indices));
  TV_TRY(coo.non_zero_values, extract_float_list(values));
  TV_TRY(coo.shape, extract_uint_list(shape));
  return coo;
}

// A 3-tuple (indices, values, shape), or any sequence of three lists (what a
// JSON round trip makes of the tuple).
Result<COOFormat> extract_coo(PyObject* object) {
  // Tuple items are borrowed references. A failure of the tuple reading that is not fatal is
  // dropped, and the object is tried again below as a generic sequence.
  if (PyTuple_Check(object) && PyTuple_Size(object) == 3) {
    auto tuple_form = extract_triple(PyTuple_GetItem(object, 0), PyTuple_GetItem(object, 1),
                                     PyTuple_GetItem(object, 2));
    if (tuple_form.ok() || is_fatal(tuple_form.error())) return tuple_form;
  }
  // A str is also a sequence, so it is excluded explicitly. Only a sequence whose three items are
  // all lists takes the list reading, since JSON turns both the tuple and its shape into lists.
  if (!PyUnicode_Check(object) && PySequence_Check(object)) {
    Ref items = Ref::steal(PySequence_List(object));
    if (!items) {
      // A sequence that cannot be turned into a list falls through to the TypeError unless the
      // captured error is fatal.
      Error error = capture_python_error();
      if (is_fatal(error)) return error;
    } else if (PyList_Size(items.get()) == 3 && PyList_Check(PyList_GetItem(items.get(), 0)) &&
               PyList_Check(PyList_GetItem(items.get(), 1)) &&
               PyList_Check(PyList_GetItem(items.get(), 2))) {
      return extract_triple(PyList_GetItem(items.get(), 0), PyList_GetItem(items.get(), 1),
                            PyList_GetItem(items.get(), 2));
    }
  }
  // Anything else gets a TypeError with no detail; extract_solution treats a non-fatal failure as
  // a cue to try its next reading.
  return Error::type("Failed to extract a solution.");
}

Result<DenseArray> extract_dense(PyObject* object) {
  // read_float_array yields nullopt for an object it does not take as an array, which becomes the
  // solution TypeError; its own errors pass through.
  TV_TRY(std::optional<ArrayData> array, read_float_array(object));
  if (!array) return Error::type(kSolutionError);
  return DenseArray{std::move(array->shape), std::move(array->data)};
}

// Nested lists of numbers, all lists of one level of equal length, as a
// dense array.
Status collect_nested(PyObject* object, std::size_t axis, DenseArray& out) {
  DepthGuard guard;
  if (!PyList_Check(object)) {
    // A number is accepted only at the depth just below the deepest axis found so far, and bool is
    // refused even though Python's bool is an int subclass.
    if (axis != out.shape.size() || PyBool_Check(object) ||
        !(PyFloat_Check(object) || PyLong_Check(object))) {
      return Error::type(kSolutionError);
    }
    TV_TRY(double value, extract_f64(object));
    out.data.push_back(value);
    return Status();
  }
  const auto length = static_cast<std::uint64_t>(PyList_Size(object));
  if (axis == out.shape.size()) {
    // A list at a depth where numbers were already stored mixes levels. In [1, [2]] the 1 is
    // stored at depth 1, and [2] would then open a second axis, so it is refused.
    if (!out.data.empty()) return Error::type(kSolutionError);  // a number seen at this depth
    out.shape.push_back(length);
  } else if (axis > out.shape.size() || out.shape[axis] != length) {
    return Error::type(kSolutionError);
  }
  for (Py_ssize_t i = 0; i < static_cast<Py_ssize_t>(length); ++i) {
    TV_CHECK(collect_nested(PyList_GetItem(object, i), axis + 1, out));
  }
  return Status();
}

Result<DenseArray> extract_nested_lists(PyObject* object) {
  DenseArray array;
  TV_CHECK(collect_nested(object, 0, array));
  // An empty list fixes no deeper axis; the element count must match the shape.
  std::uint64_t count = 1;
  for (std::uint64_t n : array.shape) count *= n;
  // An empty list at some depth sets that axis to 0: [[], []] gives shape (2, 0) and no values,
  // and the product 0 matches.
  if (count != array.data.size()) return Error::type(kSolutionError);
  return array;
}

// One reading of the dict: each key a str, each value a list of samples.
template <class Sample, class Read>
Result<std::map<std::string, std::vector<Sample>>> read_named_samples(PyObject* object,
                                                                       Read read) {
  // The pairs come from PyDict_Items as a new list, and each pair is a borrowed 2-tuple.
  TV_TRY(PyObject * dict, downcast_dict(object));
  Ref items = check_api(PyDict_Items(dict));
  std::map<std::string, std::vector<Sample>> out;
  const Py_ssize_t n = PyList_Size(items.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* pair = PyList_GetItem(items.get(), i);
    // Each key must be a str and each value a sequence of samples, each sample read by read; the
    // first failure ends the reading.
    TV_TRY(std::string name, extract_text(PyTuple_GetItem(pair, 0)));
    TV_TRY(std::vector<Sample> samples, extract_sequence(PyTuple_GetItem(pair, 1), read));
    // The result is ordered by name, not by the dict's insertion order; a later pair with the same
    // name replaces the earlier one.
    out.insert_or_assign(std::move(name), std::move(samples));
  }
  return out;
}

// Builds ((indices per axis...), [values...], (shape...)): the index lists as lists inside a
// tuple, the values as a list, and the shape as a tuple of ints.
Result<Ref> coo_into_py(const COOFormat& coo) {
  std::vector<Ref> lists;
  lists.reserve(coo.non_zero_indices.size());
  for (const auto& list : coo.non_zero_indices) {
    TV_TRY(Ref indices, uint_list(list));
    lists.push_back(std::move(indices));
  }
  std::vector<Ref> shape;
  for (std::uint64_t n : coo.shape) shape.push_back(u64_into_py(n));
  TV_TRY(Ref values, float_list(coo.non_zero_values));
  return tuple_from_refs(
      {tuple_from_refs(std::move(lists)), std::move(values), tuple_from_refs(std::move(shape))});
}

// Per name the list of samples in their Python form, visited in name order.
template <class Visit>
Status for_each_sample_list(const Solution& solution, Visit visit) {
  // Sparse samples become triples and dense ones become arrays built from data and shape. visit
  // receives each name with its new list, and the first error from a conversion or from visit
  // stops the walk.
  if (const auto* sparse = std::get_if<SparseSolution>(&solution)) {
    for (const auto& [name, samples] : *sparse) {
      std::vector<Ref> items;
      items.reserve(samples.size());
      for (const COOFormat& coo : samples) {
        TV_TRY(Ref item, coo_into_py(coo));
        items.push_back(std::move(item));
      }
      TV_CHECK(visit(name, list_from_refs(std::move(items))));
    }
  } else {
    for (const auto& [name, arrays] : std::get<DenseSolution>(solution)) {
      std::vector<Ref> items;
      items.reserve(arrays.size());
      for (const DenseArray& array : arrays) {
        TV_TRY(Ref item, float_array(array.data, array.shape));
        items.push_back(std::move(item));
      }
      TV_CHECK(visit(name, list_from_refs(std::move(items))));
    }
  }
  return Status();
}

}  // namespace

// Sparse reading is tried first, so an empty dict, which both readings accept, comes out sparse. A
// non-fatal error from a reading only moves on, and when no reading fits, its detail is replaced
// by the generic solution TypeError.
Result<Solution> extract_solution(PyObject* object) {
  auto sparse = read_named_samples<COOFormat>(object, extract_coo);
  if (sparse.ok()) return Solution(std::move(sparse).value());
  if (is_fatal(sparse.error())) return std::move(sparse).error();
  auto dense = read_named_samples<DenseArray>(object, extract_dense);
  if (dense.ok()) return Solution(std::move(dense).value());
  if (is_fatal(dense.error())) return std::move(dense).error();
  return Error::type(kSolutionError);
}

// Nested lists are tried last, so a dict that is valid as triples or as arrays is never read as
// lists; a fatal error from the first readings is returned at once.
Result<Solution> extract_solution_or_lists(PyObject* object) {
  auto solution = extract_solution(object);
  if (solution.ok() || is_fatal(solution.error())) return solution;
  auto lists = read_named_samples<DenseArray>(object, extract_nested_lists);
  if (lists.ok()) return Solution(std::move(lists).value());
  if (is_fatal(lists.error())) return std::move(lists).error();
  return Error::type(kSolutionError);
}

Result<Ref> solution_into_py(const Solution& solution) {
  // Keys are set in name order, so the new dict lists the names sorted.
  Ref dict = check_api(PyDict_New());
  TV_CHECK(for_each_sample_list(solution, [&](const std::string& name, Ref list) -> Status {
    set_item(dict.get(), name, std::move(list));
    return Status();
  }));
  return dict;
}

Result<Ref> record_to_py_dict(const Record& record) {
  TV_TRY(Ref solution, solution_into_py(record.solution));
  TV_TRY(Ref occurrences, uint_list(record.num_occurrences));
  // The dict always has both keys, even when the solution or the occurrences are empty.
  return dict_from({{"solution", solution}, {"num_occurrences", occurrences}});
}

namespace {

Result<Record> read_record_dict(PyObject* dict, Result<Solution> (*read_solution)(PyObject*)) {
  Record record;
  TV_TRY(PyObject * solution, dict_item(dict, "solution"));
  // dict_item gives nullptr for an absent key, and the field then stays empty: an empty sparse
  // solution, or no occurrences.
  if (solution != nullptr) {
    TV_TRY(record.solution, read_solution(solution));
  }
  TV_TRY(PyObject * occurrences, dict_item(dict, "num_occurrences"));
  if (occurrences != nullptr) {
    TV_TRY(record.num_occurrences, extract_uint_list(occurrences));
  }
  return record;
}

}  // namespace

Result<Record> record_from_py_dict(PyObject* dict) {
  return read_record_dict(dict, extract_solution);
}

Result<Record> record_from_json_dict(PyObject* dict) {
  // JSON turns numpy arrays into nested lists, so this reading also accepts nested lists as dense
  // arrays.
  return read_record_dict(dict, extract_solution_or_lists);
}

Result<Ref> record_to_data_frame(const Record& record) {
  Ref columns = check_api(PyDict_New());
  TV_CHECK(for_each_sample_list(record.solution, [&](const std::string& name, Ref list) -> Status {
    // Columns are named "solution[name]" in name order, with "num_occurrences" added last.
    set_item(columns.get(), "solution[" + name + "]", std::move(list));
    return Status();
  }));
  TV_TRY(Ref occurrences, uint_list(record.num_occurrences));
  set_item(columns.get(), "num_occurrences", std::move(occurrences));
  return data_frame_from_dict(columns.get());
}

}  // namespace legacy_py

namespace {

using RecordClass = Class<cls::Record>;
namespace d = legacy_py::docs;
namespace lp = legacy_py;

PyObject* record_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    // The argument spec is built once and reused; solution is a[0] and num_occurrences a[1], each
    // reading passed through argument with its parameter name.
    static const ArgSpec spec = constructor_arg_spec<cls::Record>();
    TV_TRY(Args a, spec.parse(args, kwargs));
    Record record;
    TV_TRY(record.solution, argument("solution", legacy_py::extract_solution(a[0])));
    TV_TRY(record.num_occurrences,
           argument("num_occurrences", legacy_py::extract_uint_list(a[1])));
    // The object is created for the given type, which may be a Python subclass of Record.
    return RecordClass::new_object_of_type(std::move(record), type);
  });
}

Result<Ref> solution_getter_body(Solution solution) {
  return legacy_py::solution_into_py(solution);
}
Result<Ref> occurrences_getter_body(std::vector<std::uint64_t> values) {
  return legacy_py::uint_list(values);
}

// Named char arrays with static storage, so they can be template arguments naming the attribute in
// named_setter.
constexpr char kSolution[] = "solution";
constexpr char kNumOccurrences[] = "num_occurrences";

PyObject* to_dense_method(PyObject* self, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, RecordClass::extract_ref(self));
    // Unlike to_sparse, this can fail: a triple whose positions do not fit its shape raises the
    // error from coo_to_dense.
    TV_TRY(Record dense, legacy::to_dense(*me));
    return RecordClass::into_py_object(std::move(dense));
  });
}

PyObject* to_sparse_method(PyObject* self, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, RecordClass::extract_ref(self));
    return RecordClass::into_py_object(legacy::to_sparse(*me));
  });
}

std::string record_text(const Record& r) { return legacy::text(r); }
std::string record_json(const Record& r) { return legacy::to_json(r); }

// str and repr give the same text.
const SlotEntry kRecordSlots[] = {
    slot(Py_tp_new, &record_new),
    slot(Py_tp_str, &legacy_py::text_slot<cls::Record, &record_text>),
    slot(Py_tp_repr, &legacy_py::text_slot<cls::Record, &record_text>),
    slot(Py_tp_richcompare, &legacy_py::compare_slot<cls::Record>),
};

// Each attribute has a getter and a setter, and the setters read with the same functions as the
// constructor, so an assigned value must pass the same checks. is_dense and is_sparse share one
// method, chosen by true or false.
const MethodEntry kRecordMethods[] = {
    getter("solution",
           &field_copy_getter<cls::Record, &Record::solution, &solution_getter_body>),
    setter("solution", &legacy_py::named_setter<cls::Record, &Record::solution,
                                                &legacy_py::extract_solution, kSolution>),
    getter("num_occurrences",
           &field_copy_getter<cls::Record, &Record::num_occurrences, &occurrences_getter_body>),
    setter("num_occurrences",
           &legacy_py::named_setter<cls::Record, &Record::num_occurrences,
                                    &legacy_py::extract_uint_list, kNumOccurrences>),
    method_noargs("to_dict",
                  &legacy_py::value_method<cls::Record, &legacy_py::record_to_py_dict>,
                  d::kToDict),
    static_method("from_dict",
                  &legacy_py::from_dict_method<cls::Record, &legacy_py::record_from_py_dict>,
                  d::kFromDict),
    method_noargs("to_json", &legacy_py::to_json_method<cls::Record, &record_json>,
                  d::kRecordToJson),
    static_method("from_json",
                  &legacy_py::from_json_method<cls::Record, &legacy::record_from_json>,
                  d::kRecordFromJson),
    method_noargs("is_dense", &lp::is_form_method<cls::Record, true>, d::kIsDense),
    method_noargs("is_sparse", &lp::is_form_method<cls::Record, false>, d::kIsSparse),
    method_noargs("to_dense", &to_dense_method,
                  "to_dense($self)\n--\n\n"
                  "Return a `Record` object whose solution is dense.\n"
                  "\n"
                  "A solution that is already dense is not converted."),
    method_noargs("to_sparse", &to_sparse_method,
                  "to_sparse($self)\n--\n\n"
                  "Return a `Record` object whose solution is sparse.\n"
                  "\n"
                  "A solution that is already sparse is not converted."),
    method_noargs("to_pandas",
                  &legacy_py::value_method<cls::Record, &legacy_py::record_to_data_frame>,
                  d::kToPandas),
};
const ItemTable kRecordTable{kRecordSlots, kRecordMethods};
TV_OWN_ITEMS(cls::Record, kRecordTable);

}  // namespace
}  // namespace tarvolin::py
