// What the legacy sample-set classes share at the Python boundary: numpy
// arrays in, the dict and JSON method shapes, text slots and the
// comparison that answers only == and !=.
#pragma once

#include <Python.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "python/args.h"
#include "python/boundary.h"
#include "python/calls.h"
#include "python/class.h"
#include "python/classes.h"
#include "python/convert.h"
#include "python/errors.h"
#include "python/numpy_arrays.h"
#include "util/error.h"
#include "util/interrupt.h"

namespace tarvolin::py::legacy_py {

// ---------------------------------------------------------------- numpy

// A numpy array whose dtype is float64: its shape and its elements in
// row-major order. nullopt (no error) when the object is no such array.
struct ArrayData {
  std::vector<std::uint64_t> shape;
  std::vector<double> data;
};
Result<std::optional<ArrayData>> read_float_array(PyObject* object);

// ---------------------------------------------------------------- small conversions

// Counts the items of a long loop and every few thousand lets Python run its
// signal handlers, so Ctrl-C ends the loop with KeyboardInterrupt.
class SignalCheck {
 public:
  Status tick() { return poll_.step(); }

 private:
  InterruptPoll poll_{&check_python_signals};
};

// Lists of Python floats and ints.
Result<Ref> float_list(const std::vector<double>& values);
Result<Ref> uint_list(const std::vector<std::uint64_t>& values);
// A sequence (not a str) of unsigned integers or of floats.
Result<std::vector<std::uint64_t>> extract_uint_list(PyObject* object);
Result<std::vector<double>> extract_float_list(PyObject* object);

// A new dict from (key, value) pairs inserted in order.
Result<Ref> dict_from(std::vector<std::pair<std::string, Ref>> items);
// Sets one item; the dict is new, so only allocation can fail.
void set_item(PyObject* dict, std::string_view key, Ref value);
// The item under `key`, or null when absent; a lookup error is returned.
Result<PyObject*> dict_item(PyObject* dict, const char* key);

// Imports `module` and calls `module.attribute(argument)`.
Result<Ref> call_module_function(const char* module, const char* attribute, PyObject* argument);
// `pandas.DataFrame.from_dict(columns)`.
Result<Ref> data_frame_from_dict(PyObject* columns);

// Runs Python source as a new module named "" and returns `function(args...)`.
Result<Ref> run_snippet(const char* source, const char* function, PyObject* args);

// ---------------------------------------------------------------- method shapes

template <class Tag, std::string (*Text)(const typename Tag::Value&)>
PyObject* text_slot(PyObject* self) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, Class<Tag>::extract_ref(self));
    return text_into_py_str(Text(*me));
  });
}

// == and != by value; an ordering between two objects is a TypeError; an
// operand of another class answers NotImplemented.
template <class Tag>
PyObject* compare_slot(PyObject* self, PyObject* other, int op) {
  return boundary_object([&]() -> Result<Ref> {
    auto me = Class<Tag>::extract_ref(self);
    if (!me.ok()) return Ref::not_implemented();
    auto them = Class<Tag>::extract_ref(other);
    if (!them.ok()) return Ref::not_implemented();
    static const char* const kOps[] = {"<", "<=", "==", "!=", ">", ">="};
    switch (op) {
      case Py_EQ: return Ref::boolean(*me.value() == *them.value());
      case Py_NE: return Ref::boolean(!(*me.value() == *them.value()));
      case Py_LT: case Py_LE: case Py_GT: case Py_GE:
        return Error::type(std::string("Comparison '") + kOps[op] + "' not supported for " +
                           Class<Tag>::name());
      default: throw InternalFault("invalid compareop");
    }
  });
}

// A method without arguments: `Convert` of the receiver's value, read under
// a shared borrow (to_dict, to_pandas, to_dense, ...).
template <class Tag, Result<Ref> (*Convert)(const typename Tag::Value&)>
PyObject* value_method(PyObject* self, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, Class<Tag>::extract_ref(self));
    return Convert(*me);
  });
}

inline constexpr char kFromDictSignature[] = "from_dict(dict)";
inline constexpr char kFromJsonSignature[] = "from_json(json)";

template <class Tag, Result<typename Tag::Value> (*FromDict)(PyObject*)>
PyObject* from_dict_method(PyObject*, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec(Class<Tag>::name(), kFromDictSignature);
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(PyObject * dict, argument("dict", downcast_dict(a[0])));
    TV_TRY(auto value, FromDict(dict));
    return Class<Tag>::into_py_object(std::move(value));
  });
}

template <class Tag, std::string (*Write)(const typename Tag::Value&)>
PyObject* to_json_method(PyObject* self, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, Class<Tag>::extract_ref(self));
    return text_into_py_str(Write(*me));
  });
}

template <class Tag, Result<typename Tag::Value> (*Read)(std::string_view)>
PyObject* from_json_method(PyObject*, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec(Class<Tag>::name(), kFromJsonSignature);
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(std::string text, argument("json", extract_text(a[0])));
    TV_TRY(auto value, Read(text));
    return Class<Tag>::into_py_object(std::move(value));
  });
}

// is_dense() / is_sparse() of a record or of a sample set's record.
inline const legacy::Record& record_of(const legacy::Record& record) { return record; }
inline const legacy::Record& record_of(const legacy::SampleSet& set) { return set.record; }

template <class Tag, bool Dense>
PyObject* is_form_method(PyObject* self, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, Class<Tag>::extract_ref(self));
    const legacy::Record& record = record_of(*me);
    return Ref::boolean(Dense ? record.is_dense() : record.is_sparse());
  });
}

// A getter converting a copy of one field; a setter converting the new value
// first, wrapping a TypeError with the attribute's name.
template <class Tag, auto Member, auto Convert, const char* Name>
int named_setter(PyObject* self, PyObject* value, void*) {
  return boundary_int([&]() -> Result<int> {
    if (value == nullptr) return Error(ErrorKind::AttributeError, "can't delete attribute");
    auto converted = argument(Name, Convert(value));
    if (!converted.ok()) return std::move(converted).error();
    TV_TRY(auto borrow, Class<Tag>::extract_mut(self));
    (*borrow).*Member = std::move(converted).value();
    return 0;
  });
}

}  // namespace tarvolin::py::legacy_py
