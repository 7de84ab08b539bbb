// The experimental SampleSet class (a read-only sequence of samples with set
// and run information and timings) and its iterator SampleIter.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/operand_py.h"
#include "python/classes.h"
#include "sample_set/class_items_py.h"
#include "sample_set/dict_form_py.h"
#include "sample_set/docs_py.h"
#include "sample_set/sample_py.h"
#include "sample_set/text.h"
#include "sample_set/value_conversion_py.h"

namespace tarvolin::py {
namespace {

namespace e = cls::experimental;
using sample_set::Sample;
using sample_set::SampleSet;
using SetClass = Class<e::SampleSet>;

std::string set_short(const SampleSet& s) { return sample_set::sample_set_text(s, false); }
std::string set_long(const SampleSet& s) { return sample_set::sample_set_text(s, true); }

// Arguments by position are data, set_id, set_info, run_info, measuring_time, run_times. data,
// measuring_time and run_times are read only when given, else the set starts with no samples and
// default timings. set_id gets a new UUID when missing or None.
PyObject* sample_set_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec = constructor_arg_spec<e::SampleSet>();
    TV_TRY(Args a, spec.parse(args, kwargs));
    SampleSet set;
    if (a.given(0)) {
      // Every element is read as a Sample and stored by value in set.data.
      TV_TRY(set.data, argument("data", extract_sequence(a[0], Class<e::Sample>::extract_clone)));
    }
    TV_TRY(set.set_id, id_argument(a, 1, "set_id"));
    TV_TRY(set.set_info, info_map_argument(a, 2, "set_info"));
    TV_TRY(set.run_info, info_map_argument(a, 3, "run_info"));
    if (a.given(4)) {
      TV_TRY(set.measuring_time,
             argument("measuring_time", Class<e::MeasuringTime>::extract_clone(a[4])));
    }
    if (a.given(5)) {
      TV_TRY(set.run_times, argument("run_times", extract_object_map<e::MeasuringTime>(a[5])));
    }
    return SetClass::new_object_of_type(std::move(set), type);
  });
}

Py_ssize_t sample_set_length(PyObject* self) {
  return boundary_ssize([&]() -> Result<Py_ssize_t> {
    TV_TRY(auto me, SetClass::extract_ref(self));
    // The number of samples, cast from size_t for the mapping length slot.
    return static_cast<Py_ssize_t>(me->data.size());
  });
}

PyObject* sample_set_item(PyObject* self, PyObject* key) {
  return boundary_object([&]() -> Result<Ref> {
    // The key must read as a u64 index. With three samples, set[2] returns the last one and set[3]
    // fails with an index error.
    TV_TRY(std::uint64_t index, argument("idx", extract_u64(key)));
    TV_TRY(auto me, SetClass::extract_ref(self));
    if (index >= me->data.size()) return Error::index("SampleSet index out of range");
    return Class<e::Sample>::into_py_object(me->data[static_cast<std::size_t>(index)]);
  });
}

PyObject* sample_set_iter(PyObject* self) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, SetClass::extract_ref(self));
    // The queue is built from me->data, a const lvalue, so it holds its own copy of the samples.
    // This lets the iterator move samples out without touching the set.
    return Class<e::SampleIter>::into_py_object(sample_set::SampleQueue{me->data, 0});
  });
}

PyObject* from_array(PyObject*, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec("SampleSet", docs::kFromArrayDoc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(auto items, argument("samples", extract_sequence(a[0], extract_array_map)));
    // One run id is made per call and shared by every sample built here, so all samples of a
    // from_array set carry the same run_id.
    std::string run_id = sample_set::new_uuid();
    // Starts from empty_sample_set and fills only data. Each sample gets no var_types and an empty
    // run_info, and any failing input is reported against samples.
    SampleSet set = sample_set::empty_sample_set();
    set.data.reserve(items.size());
    for (auto& inputs : items) {
      TV_TRY(Sample sample,
             argument("samples", build_sample_from_arrays(std::move(inputs), run_id, nullptr, {})));
      set.data.push_back(std::move(sample));
    }
    return SetClass::into_py_object(std::move(set));
  });
}

PyObject* concat(PyObject*, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec("SampleSet", docs::kConcatDoc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    // family is read as a sequence of SampleSet objects. These are moved into sample_set::concat
    // together with a poll on check_python_signals.
    TV_TRY(auto family, argument("family", extract_sequence(a[0], SetClass::extract_clone)));
    InterruptPoll poll(&check_python_signals);
    TV_TRY(SampleSet set, sample_set::concat(std::move(family), poll));
    return SetClass::into_py_object(std::move(set));
  });
}

PyObject* feasibles(PyObject* self, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec("SampleSet", docs::kFeasiblesDoc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(double epsilon, sample_items::float_argument(a, 0, "epsilon", 1e-8));
    TV_TRY(auto me, SetClass::extract_ref(self));
    // Wraps the set that feasible_subset builds as a new SampleSet object.
    return SetClass::into_py_object(sample_set::feasible_subset(*me, epsilon));
  });
}

PyObject* lowest(PyObject* self, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec("SampleSet", docs::kLowestDoc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(double epsilon, sample_items::float_argument(a, 0, "epsilon", 1e-8));
    TV_TRY(auto me, SetClass::extract_ref(self));
    std::vector<Sample> samples;
    // lowest_positions gives indices into data. Each chosen sample is copied into the list in the
    // order of those indices.
    for (std::size_t i : sample_set::lowest_positions(*me, epsilon)) samples.push_back(me->data[i]);
    return sample_items::objects_into_py_list<e::Sample>(std::move(samples));
  });
}

PyObject* separate(PyObject* self, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, SetClass::extract_ref(self));
    InterruptPoll poll(&check_python_signals);
    TV_TRY(auto parts, sample_set::separate_by_run_id(*me, poll));
    // The map from separate_by_run_id becomes a dict of SampleSet objects with the same keys.
    return object_map_into_py<e::SampleSet>(parts);
  });
}

// Adapters with the shape that field_copy_getter expects, for data, run_times and measuring_time.
Result<Ref> samples_into_py(const std::vector<Sample>& samples) {
  return sample_items::objects_into_py_list<e::Sample>(samples);
}
Result<Ref> run_times_into_py(const sample_set::MeasuringTimeMap& map) {
  return object_map_into_py<e::MeasuringTime>(map);
}
Result<Ref> measuring_time_into_py(const sample_set::MeasuringTime& time) {
  return Class<e::MeasuringTime>::into_py_object(time);
}

// The length, subscript and iteration slots make the set a read-only sequence in Python, and
// equality_slot gives it rich comparison.
const SlotEntry kSlots[] = {
    slot(Py_tp_new, &sample_set_new),
    slot(Py_mp_length, &sample_set_length),
    slot(Py_mp_subscript, &sample_set_item),
    slot(Py_tp_iter, &sample_set_iter),
    slot(Py_tp_str, &sample_items::text_slot<e::SampleSet, &set_short>),
    slot(Py_tp_repr, &sample_items::text_slot<e::SampleSet, &set_long>),
    slot(Py_tp_richcompare, &sample_items::equality_slot<e::SampleSet>),
};
// Each container getter builds a new Python object on every read, so set.data gives a fresh list
// each time and changing that list does not change the set.
const MethodEntry kItems[] = {
    getter("data", &field_copy_getter<e::SampleSet, &SampleSet::data, &samples_into_py>),
    getter("set_id", &field_getter<e::SampleSet, &SampleSet::set_id>),
    getter("set_info", &field_copy_getter<e::SampleSet, &SampleSet::set_info, &info_map_into_py>),
    getter("run_info", &field_copy_getter<e::SampleSet, &SampleSet::run_info, &info_map_into_py>),
    getter("measuring_time", &field_copy_getter<e::SampleSet, &SampleSet::measuring_time,
                                                &measuring_time_into_py>),
    getter("run_times",
           &field_copy_getter<e::SampleSet, &SampleSet::run_times, &run_times_into_py>),
    static_method("from_array", &from_array, docs::kFromArrayDoc),
    static_method("concat", &concat, docs::kConcatDoc),
    static_method("from_dict",
                  &sample_items::from_dict_method<e::SampleSet, &sample_set_from_dict,
                                                  docs::kSetFromDict>,
                  docs::kSetFromDict),
    method_noargs("to_dict", &sample_items::to_dict_method<e::SampleSet, &sample_set_to_dict>,
                  docs::kSetToDict),
    method("feasibles", &feasibles, docs::kFeasiblesDoc),
    method_noargs("separate", &separate, docs::kSeparateDoc),
    method("lowest", &lowest, docs::kLowestDoc),
};
const ItemTable kTable{kSlots, kItems};
TV_OWN_ITEMS(e::SampleSet, kTable);

// ---------------------------------------------------------------- SampleIter

PyObject* iter_self(PyObject* self) {
  // tp_iter must return a new reference, so the iterator adds one to itself before returning.
  Py_INCREF(self);
  return self;
}

PyObject* iter_next(PyObject* self) {
  return boundary_object([&]() -> Result<Ref> {
    // extract_mut gives the write access needed to advance next.
    TV_TRY(auto me, Class<e::SampleIter>::extract_mut(self));
    sample_set::SampleQueue& queue = *me;
    // Once next reaches the end, StopIteration is set and every later call raises it again, since
    // next never goes back.
    if (queue.next >= queue.samples.size()) {
      PyErr_SetString(PyExc_StopIteration, "No more samples");
      return capture_python_error();
    }
    // Each sample is handed out once, so it is moved out rather than copied. The moved-from entry
    // stays in the vector but is never read again, because next has passed it.
    Sample sample = std::move(queue.samples[queue.next]);
    ++queue.next;
    return Class<e::Sample>::into_py_object(std::move(sample));
  });
}

const SlotEntry kIterSlots[] = {
    slot(Py_tp_iter, &iter_self),
    slot(Py_tp_iternext, &iter_next),
};
// SampleIter has slots only, with no methods or getters.
const ItemTable kIterTable{kIterSlots, {}};
TV_OWN_ITEMS(e::SampleIter, kIterTable);

}  // namespace
}  // namespace tarvolin::py
