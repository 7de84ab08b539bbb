// The readers and writers of range dicts and the functions of the
// `range`, `range.value` and `range.size` submodules.
#include "generation/range_py.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "print/number_text.h"
#include "python/args.h"
#include "python/class.h"
#include "python/boundary.h"
#include "python/convert.h"
#include "python/errors.h"
#include "python/module_functions.h"

namespace tarvolin::py {
namespace {

using SizeBound = Bound<std::uint64_t>;
using ValueBound = Bound<double>;

// A form that did not match: its error is dropped unless it must end the call
// (KeyboardInterrupt, MemoryError).
template <class T>
bool must_propagate(const Result<T>& result) {
  return failed_fatally(result);
}

// ---------------------------------------------------------------- range dicts

// What a range dict met, worded for its messages; TypeError for a value of a
// type that a range dict never holds.
Result<std::string> found_text(PyObject* object) {
  // Checked before PyLong_Check because a Python bool is an int subclass, so True would otherwise
  // be worded as an integer.
  if (PyBool_Check(object)) return std::string("boolean `") + (object == Py_True ? "true" : "false") + "`";
  if (PyLong_Check(object)) {
    // str() of the int keeps every digit, so an integer beyond 64 bits is still named exactly.
    Ref text = Ref::steal(PyObject_Str(object));
    if (!text) return capture_python_error();
    TV_TRY(std::string digits, extract_text(text.get()));
    return "integer `" + digits + "`";
  }
  if (PyFloat_Check(object)) return "floating point `" + float_debug_text(PyFloat_AsDouble(object)) + "`";
  if (PyUnicode_Check(object)) {
    TV_TRY(std::string text, extract_text(object));
    return "string \"" + text + "\"";
  }
  // Lists and tuples share one wording, as do all dicts; None is worded as an Option value.
  if (PyList_Check(object) || PyTuple_Check(object)) return std::string("sequence");
  if (PyDict_Check(object)) return std::string("map");
  if (object == Py_None) return std::string("Option value");
  // Any other type ends the read with a TypeError naming the type's repr (such as <class 'set'>)
  // instead of an invalid-type message.
  Ref type = Ref::steal(PyObject_Repr(reinterpret_cast<PyObject*>(Py_TYPE(object))));
  if (!type) return capture_python_error();
  TV_TRY(std::string type_text, extract_text(type.get()));
  return Error::type("a value of type " + type_text + " cannot be read in a range dict");
}

// The refusal of what was met (or the error of describing it).
Error invalid_type(PyObject* found, const char* expected) {
  Result<std::string> text = found_text(found);
  // When the value cannot be described, that error (such as the TypeError above) is returned in
  // place of the invalid-type error.
  if (!text) return std::move(text).error();
  return Error::runtime("invalid type: " + *text + ", expected " + expected);
}

// A size value: an int (not a bool) that fits 64 bits unsigned.
Result<std::uint64_t> size_value(PyObject* object) {
  // True and False are refused here although Python counts them as ints.
  if (!PyLong_Check(object) || PyBool_Check(object)) {
    return invalid_type(object, "u64");
  }
  Result<std::uint64_t> value = extract_u64(object);
  // Success, and every failure but overflow, pass through unchanged; only an out-of-range int is
  // looked at again.
  if (value || !error_is_instance(value.error(), PyExc_OverflowError)) return value;
  Ref zero = Ref::steal(PyLong_FromLong(0));
  if (!zero) return capture_python_error();
  const int negative = PyObject_RichCompareBool(object, zero.get(), Py_LT);
  if (negative < 0) return capture_python_error();
  // A positive int of 2^64 or more keeps the overflow error; only a negative one is reworded
  // below.
  if (negative == 0) return value;
  Result<std::int64_t> signed_value = extract_i64(object);
  if (!signed_value) return std::move(signed_value).error();
  // For example -3 gives "invalid value: integer `-3`, expected u64"; an int below the signed
  // 64-bit range fails in extract_i64, and that error is returned instead.
  return Error::runtime("invalid value: integer `" + int_text(*signed_value) + "`, expected u64");
}

// A value-range value: an int or a float, not a bool.
Result<double> float_value(PyObject* object) {
  // Bools are refused first, as in size_value; any other int or float goes to extract_f64.
  if (PyBool_Check(object) || !(PyLong_Check(object) || PyFloat_Check(object))) {
    return invalid_type(object, "f64");
  }
  return extract_f64(object);
}

// Returned for a text or a key that names none of the three variants, such as "Closed".
Error unknown_variant(const std::string& name) {
  return Error::runtime("unknown variant `" + name +
                        "`, expected one of `Unbounded`, `Included`, `Excluded`");
}

// One end: "Unbounded" (only when `allow_text`), or a one-entry dict whose
// key names the variant.
template <class T, class ReadValue>
Result<Bound<T>> bound_from_py(PyObject* object, bool allow_text, ReadValue read_value) {
  std::string name;
  PyObject* value = Py_None;
  Ref value_ref;
  // Only a range dict's ends take the bare-text form; the pair-of-bound-dicts form passes
  // allow_text as false.
  if (allow_text && PyUnicode_Check(object)) {
    TV_TRY(name, extract_text(object));
  } else if (PyDict_Check(object) && PyDict_Size(object) == 1) {
    auto items = dict_items(object);
    if (!PyUnicode_Check(items[0].first.get())) {
      return invalid_type(object, "enum Bound");
    }
    TV_TRY(name, extract_text(items[0].first.get()));
    // The value's reference is moved out so that `value` stays valid after `items` goes out of
    // scope at the end of this block.
    value_ref = std::move(items[0].second);
    value = value_ref.get();
  } else {
    return invalid_type(object, "enum Bound");
  }
  // An Unbounded entry ignores whatever value the dict holds.
  if (name == "Unbounded") return Bound<T>::unbounded();
  if (name != "Included" && name != "Excluded") return unknown_variant(name);
  // In the bare-text form `value` is still None, so "Included" or "Excluded" given as text fails
  // in read_value with an invalid type naming an Option value.
  TV_TRY(T v, read_value(value));
  return name == "Included" ? Bound<T>::included(v) : Bound<T>::excluded(v);
}

// Reads {"start": ..., "end": ...}. Keys other than these two are skipped, a non-text key is
// refused, and each end goes through bound_from_py with bare text allowed.
template <class T, class ReadValue>
Result<std::pair<Bound<T>, Bound<T>>> range_dict_from_py(PyObject* dict, ReadValue read_value) {
  std::optional<Bound<T>> start, end;
  for (const auto& [key, value] : dict_items(dict)) {
    if (!PyUnicode_Check(key.get())) {
      return invalid_type(key.get(), "field identifier");
    }
    TV_TRY(std::string name, extract_text(key.get()));
    if (name == "start") {
      TV_TRY(start, (bound_from_py<T>(value.get(), true, read_value)));
    } else if (name == "end") {
      TV_TRY(end, (bound_from_py<T>(value.get(), true, read_value)));
    }
  }
  // Both fields are required; start is reported first when both are missing.
  if (!start) return Error::runtime("missing field `start`");
  if (!end) return Error::runtime("missing field `end`");
  return std::pair{*start, *end};
}

// ---------------------------------------------------------------- forms

// A Python range, or any object with unsigned integer start, stop and step.
struct RangeObject {
  std::uint64_t start, stop, step;
};

// Any object whose start, stop and step attributes each convert to an unsigned 64-bit int matches.
// A missing attribute or a negative value fails, and the form readers treat that as no match
// unless the error is fatal.
Result<RangeObject> read_range_object(PyObject* object) {
  std::uint64_t values[3];
  const char* names[3] = {"start", "stop", "step"};
  for (int i = 0; i < 3; ++i) {
    Ref attribute = Ref::steal(PyObject_GetAttrString(object, names[i]));
    if (!attribute) return capture_python_error();
    TV_TRY(values[i], extract_u64(attribute.get()));
  }
  return RangeObject{values[0], values[1], values[2]};
}

Error step_error() {
  return Error::value("Range must have step 1 and starts from a non-negative number.");
}

// The two items of a tuple of exactly two, or nothing.
std::optional<std::pair<PyObject*, PyObject*>> pair_items(PyObject* object) {
  // Lists are not pairs, and a tuple of another length matches no pair form; the items are
  // borrowed from the tuple.
  if (!PyTuple_Check(object) || PyTuple_Size(object) != 2) return std::nullopt;
  return std::pair{PyTuple_GetItem(object, 0), PyTuple_GetItem(object, 1)};
}

// An optional item of a pair of numbers: None is unbounded.
template <class T, class Read>
Result<Bound<T>> pair_end(PyObject* item, bool start, Read read) {
  // None on either side leaves that end open. Otherwise the first item is included and the second
  // excluded, so (2, 5) reads as [2, 5) and (None, 5) as everything below 5.
  if (item == Py_None) return Bound<T>::unbounded();
  TV_TRY(T value, read(item));
  return start ? Bound<T>::included(value) : Bound<T>::excluded(value);
}

// Tries one form; a non-fatal failure means "did not match".
#define TV_TRY_FORM(lhs, expr)                           \
  auto TV_CONCAT(form_, __LINE__) = (expr);              \
  if (must_propagate(TV_CONCAT(form_, __LINE__)))        \
    return std::move(TV_CONCAT(form_, __LINE__)).error(); \
  if (TV_CONCAT(form_, __LINE__)) lhs = *TV_CONCAT(form_, __LINE__)

// Runs check_range and turns its failure into this call's error; a range that passes comes back
// wrapped.
template <class Range>
Result<std::optional<Range>> checked(Range range) {
  TV_CHECK(check_range(range));
  return std::optional<Range>(range);
}

// Forms 2 to 5, shared by both readers: a single number, a range object, a
// pair of numbers and a pair of bound dicts. Nothing when none matches.
template <class Range, class T, class ReadNumber, class ReadItem, class ReadBoundValue>
Result<std::optional<Range>> read_common_forms(PyObject* object, ReadNumber read_number,
                                               ReadItem read_item, ReadBoundValue read_bound_value) {
  using B = Bound<T>;
  {
    // The forms are tried in this order and the first match wins. A lone number n stands for the
    // closed range [n, n]; for example 3 gives Included(3) to Included(3).
    std::optional<T> n;
    TV_TRY_FORM(n, read_number(object));
    if (n) return Range{B::included(*n), B::included(*n)};
  }
  {
    std::optional<RangeObject> r;
    TV_TRY_FORM(r, read_range_object(object));
    if (r) {
      // A range object with any other step ends the read with a ValueError instead of trying the
      // later forms.
      if (r->step != 1) return step_error();
      // range(2, 5) gives Included(2) and Excluded(5), the same sizes that Python's range yields.
      return Range{B::included(static_cast<T>(r->start)), B::excluded(static_cast<T>(r->stop))};
    }
  }
  if (auto pair = pair_items(object)) {
    {
      std::optional<B> start, end;
      // The second item is tried only once the first has matched. A pair whose items match
      // different forms, such as (1, {"Excluded": 4}), matches neither pair form.
      TV_TRY_FORM(start, (pair_end<T>(pair->first, true, read_item)));
      if (start) {
        TV_TRY_FORM(end, (pair_end<T>(pair->second, false, read_item)));
        if (end) return Range{*start, *end};
      }
    }
    {
      std::optional<B> start, end;
      // Bare text is not accepted here, and a None item has already been taken by the number form.
      TV_TRY_FORM(start, bound_from_py<T>(pair->first, false, read_bound_value));
      if (start) {
        TV_TRY_FORM(end, bound_from_py<T>(pair->second, false, read_bound_value));
        if (end) return Range{*start, *end};
      }
    }
  }
  // No form matched; each caller decides what that means.
  return std::optional<Range>();
}

Result<std::optional<PySizeRange>> read_size_forms(PyObject* object) {
  TV_TRY(std::optional<PySizeRange> range,
         (read_common_forms<PySizeRange, std::uint64_t>(object, extract_u64, extract_u64, size_value)));
  if (range) return range;
  if (PyDict_Check(object)) {
    // A dict that fails as a range dict returns its own error, unlike in the value reader.
    TV_TRY(auto ends, range_dict_from_py<std::uint64_t>(object, size_value));
    return PySizeRange{ends.first, ends.second};
  }
  Ref type = Ref::steal(PyObject_Repr(reinterpret_cast<PyObject*>(Py_TYPE(object))));
  if (!type) return capture_python_error();
  TV_TRY(std::string type_text, extract_text(type.get()));
  // Any other object, such as a list or a string, ends with a TypeError naming its type.
  return Error::type("failed to convert into size range; value of type " + type_text + " given.");
}

Error value_form_error() { return Error::type("failed to convert into size range."); }

// A number as a float: an unsigned integer first, else what float() accepts.
Result<double> number_as_float(PyObject* object) {
  // An unsigned int is converted directly, so values above 2^53 round to the nearest double;
  // anything else, such as -1 or 2.5, is left to extract_f64.
  Result<std::uint64_t> n = extract_u64(object);
  if (n) return static_cast<double>(*n);
  if (must_propagate(n)) return std::move(n).error();
  return extract_f64(object);
}

Result<std::optional<PyValueRange>> read_value_forms(PyObject* object) {
  TV_TRY(std::optional<PyValueRange> range,
         (read_common_forms<PyValueRange, double>(object, number_as_float, extract_f64, float_value)));
  if (range) return range;
  if (PyDict_Check(object)) {
    auto ends = range_dict_from_py<double>(object, float_value);
    // Any non-fatal failure of a range dict is replaced by the generic TypeError, so its specific
    // message is not kept.
    if (must_propagate(ends)) return std::move(ends).error();
    if (!ends) return value_form_error();
    return PyValueRange{ends->first, ends->second};
  }
  return value_form_error();
}

#undef TV_TRY_FORM

// ---------------------------------------------------------------- writing

template <class T, class Into>
Result<Ref> bound_to_py(const Bound<T>& bound, Into into) {
  // The written form is the one range_dict_from_py reads: "Unbounded" as text, otherwise a dict of
  // one entry such as {"Included": 5}.
  if (bound.kind == BoundKind::Unbounded) return text_into_py_str("Unbounded");
  Ref dict = check_api(PyDict_New());
  Ref value = into(bound.value);
  const char* key = bound.kind == BoundKind::Included ? "Included" : "Excluded";
  if (PyDict_SetItemString(dict.get(), key, value.get()) < 0) return capture_python_error();
  return dict;
}

template <class Range, class Into>
Result<Ref> range_to_py(const Range& range, Into into) {
  Ref dict = check_api(PyDict_New());
  TV_TRY(Ref start, bound_to_py(range.start, into));
  TV_TRY(Ref end, bound_to_py(range.end, into));
  if (PyDict_SetItemString(dict.get(), "start", start.get()) < 0) return capture_python_error();
  if (PyDict_SetItemString(dict.get(), "end", end.get()) < 0) return capture_python_error();
  return dict;
}

}  // namespace

Result<std::optional<PySizeRange>> size_range_from_py(PyObject* object) {
  // None means no range was given, and it is not checked.
  if (object == Py_None) return std::optional<PySizeRange>();
  TV_TRY(std::optional<PySizeRange> range, read_size_forms(object));
  // read_size_forms yields either a range or an error on every path, so the optional is always
  // engaged here. The range then passes through check_range; for example {Included(5),
  // Excluded(3)} fails as an invalid range.
  return checked(*range);
}

Result<std::optional<PyValueRange>> value_range_from_py(PyObject* object) {
  if (object == Py_None) return std::optional<PyValueRange>();
  TV_TRY(std::optional<PyValueRange> range, read_value_forms(object));
  // As for sizes, read_value_forms never succeeds without a range.
  return checked(*range);
}

Result<Ref> size_range_to_py(const PySizeRange& range) { return range_to_py(range, u64_into_py); }

Result<Ref> value_range_to_py(const PyValueRange& range) { return range_to_py(range, f64_into_py); }

// ---------------------------------------------------------------- submodule functions

namespace {

// The two ends of each function from its arguments (the second unused by the
// one-argument functions).
template <class T>
using MakeRange = std::pair<Bound<T>, Bound<T>> (*)(T, T);

// Each builder gives the two ends of one function. The one-argument builders ignore their second
// parameter, and at_most and less_than put their argument at the end.
template <class T>
std::pair<Bound<T>, Bound<T>> at_least_ends(T a, T) { return {Bound<T>::included(a), Bound<T>::unbounded()}; }
template <class T>
std::pair<Bound<T>, Bound<T>> at_most_ends(T a, T) { return {Bound<T>::unbounded(), Bound<T>::included(a)}; }
template <class T>
std::pair<Bound<T>, Bound<T>> greater_than_ends(T a, T) { return {Bound<T>::excluded(a), Bound<T>::unbounded()}; }
template <class T>
std::pair<Bound<T>, Bound<T>> less_than_ends(T a, T) { return {Bound<T>::unbounded(), Bound<T>::excluded(a)}; }
template <class T>
std::pair<Bound<T>, Bound<T>> closed_ends(T a, T b) { return {Bound<T>::included(a), Bound<T>::included(b)}; }
template <class T>
std::pair<Bound<T>, Bound<T>> open_ends(T a, T b) { return {Bound<T>::excluded(a), Bound<T>::excluded(b)}; }
template <class T>
std::pair<Bound<T>, Bound<T>> closed_open_ends(T a, T b) { return {Bound<T>::included(a), Bound<T>::excluded(b)}; }
template <class T>
std::pair<Bound<T>, Bound<T>> open_closed_ends(T a, T b) { return {Bound<T>::excluded(a), Bound<T>::included(b)}; }

// An argument of a `range` function: an unsigned integer, else a float.
struct IntOrFloat {
  // is_int decides which of integer and number holds the argument.
  bool is_int = false;
  std::uint64_t integer = 0;
  double number = 0.0;
};

Result<IntOrFloat> int_or_float_from_py(PyObject* object) {
  // An unsigned int is tried first, so 3 stays an integer while -3 and 2.5 fall through to a
  // float; fatal errors end the call at once.
  Result<std::uint64_t> n = extract_u64(object);
  if (n) return IntOrFloat{true, *n, 0.0};
  if (must_propagate(n)) return std::move(n).error();
  Result<double> x = extract_f64(object);
  if (x) return IntOrFloat{false, 0, *x};
  if (must_propagate(x)) return std::move(x).error();
  // When neither conversion works, both failures are reported together, each under its variant
  // name.
  return union_conversion_error(
      "PyIntOrFloat",
      {{"Int", field_extraction_error("PyIntOrFloat", "Int", 0, std::move(n).error())},
       {"Float", field_extraction_error("PyIntOrFloat", "Float", 0, std::move(x).error())}});
}

// The size an argument stands for, when it is a whole number from 0 to 2^64.
std::optional<std::uint64_t> number_to_size_bound(const IntOrFloat& v) {
  if (v.is_int) return v.integer;
  constexpr double kTwo64 = 18446744073709551616.0;
  const double x = v.number;
  // A float counts as a size only when it is whole and between 0 and 2^64: 3.0 gives 3, while 2.5,
  // -1.0 and NaN give nothing.
  if (!(x >= 0.0 && x <= kTwo64 && x == std::trunc(x))) return std::nullopt;
  // 2^64 itself is out of range for the cast, so it is clamped to the largest value; every smaller
  // whole double fits.
  if (x == kTwo64) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

// Large integers round when they are made floats.
double as_float(const IntOrFloat& v) { return v.is_int ? static_cast<double>(v.integer) : v.number; }

// Either is used by `range`, which picks a size or a value range from its arguments; Size and
// Value are used by `range.size` and `range.value`.
enum class Kind { Either, Size, Value };

template <Kind kKind, std::size_t kArity>
PyObject* range_function(const char* doc, MakeRange<std::uint64_t> size_ends,
                         MakeRange<double> value_ends, PyObject* args, PyObject* kwargs,
                         const ArgSpec& spec, const char* const (&names)[2]) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(Args a, spec.parse(args, kwargs));
    if constexpr (kKind == Kind::Size) {
      // Slots that are not read stay 0 and reach the builder as its unused second argument.
      std::uint64_t v[2] = {0, 0};
      for (std::size_t i = 0; i < kArity; ++i) {
        // argument() ties a conversion failure to the parameter's name.
        TV_TRY(v[i], argument(names[i], extract_u64(a[i])));
      }
      auto [start, end] = size_ends(v[0], v[1]);
      return size_range_to_py(PySizeRange{start, end});
    } else if constexpr (kKind == Kind::Value) {
      double v[2] = {0.0, 0.0};
      for (std::size_t i = 0; i < kArity; ++i) {
        TV_TRY(v[i], argument(names[i], extract_f64(a[i])));
      }
      auto [start, end] = value_ends(v[0], v[1]);
      return value_range_to_py(PyValueRange{start, end});
    } else {
      IntOrFloat v[2];
      for (std::size_t i = 0; i < kArity; ++i) {
        TV_TRY(v[i], argument(names[i], int_or_float_from_py(a[i])));
      }
      std::uint64_t sizes[2] = {0, 0};
      // The result is a size range only when every argument is a size. closed(1, 3) and
      // closed(1.0, 3) give the sizes [1, 3], while closed(1, 2.5) or at_least(-1) give a value
      // range of floats.
      bool all_sizes = true;
      for (std::size_t i = 0; i < kArity && all_sizes; ++i) {
        auto size = number_to_size_bound(v[i]);
        if (size) sizes[i] = *size; else all_sizes = false;
      }
      if (all_sizes) {
        auto [start, end] = size_ends(sizes[0], sizes[1]);
        return size_range_to_py(PySizeRange{start, end});
      }
      auto [start, end] = value_ends(as_float(v[0]), as_float(v[1]));
      return value_range_to_py(PyValueRange{start, end});
    }
  });
}

}  // namespace

namespace fn {

// The docstring bodies are the same in `range`, `range.value` and `range.size`.
#define TV_AT_LEAST_BODY \
  R"(`at_least(lb)` returns a closed interval $[\mathtt{lb}, \infty)$; that is, $x \in \mathtt{at\_least(lb)} \iff x \geq \mathtt{lb}$.)"
#define TV_AT_MOST_BODY \
  R"(`at_most(ub)` returns a closed interval $(-\infty, \mathtt{ub}]$; that is, $x \in \mathtt{at\_most(ub)} \iff x \leq \mathtt{ub}$.)"
#define TV_OPEN_BODY \
  R"(`open(lb, ub)` returns an open interval $(\mathtt{lb}, \mathtt{ub})$; that is, $x \in \mathtt{open(lb, ub)} \iff \mathtt{lb} < x < \mathtt{ub}$)"
#define TV_OPEN_CLOSED_BODY \
  R"(`open_closed(lb, ub)` returns a lower half-open interval $(\mathtt{lb}, \mathtt{ub}]$; that is, $x \in \mathtt{open\_closed(lb, ub)} \iff \mathtt{lb} < x \leq \mathtt{ub}$.)"
#define TV_CLOSED_OPEN_BODY \
  R"(`closed_open(lb, ub)` returns a upper half-open interval $[\mathtt{lb}, \mathtt{ub})$; that is, $x \in \mathtt{closed\_open(lb, ub)} \iff \mathtt{lb} \leq x < \mathtt{ub}$. For size range, it is same as the python's standard `range(lb, ub)` function.)"
#define TV_CLOSED_BODY \
  R"(`closed(lb, ub)` returns a closed interval $[\mathtt{lb}, \mathtt{ub}]$; that is, $x \in \mathtt{closed(lb, ub)} \iff \mathtt{lb} \leq x \leq \mathtt{ub}$)"
#define TV_GREATER_THAN_BODY \
  R"(`greater_than(lb)` returns an open interval $(\mathtt{lb}, \infty)$; that is, $x \in \mathtt{greater\_than(lb)} \iff x > \mathtt{lb}$.)"
#define TV_LESS_THAN_BODY \
  R"(`less_than(ub)` returns an open interval $(-\infty, \mathtt{ub})$; that is, $x \in \mathtt{less\_than(ub)} \iff x < \mathtt{ub}$. For size range, it is same as the python's standard `range(ub)` function.)"

// One function: its doc text (signature first) and the ends it builds.
#define TV_RANGE_FUNCTION(kind, name, arity, first, second, body)                             \
  PyMethodDef name = {                                                                        \
      #name,                                                                                  \
      as_cfunction(+[](PyObject*, PyObject* args, PyObject* kwargs) -> PyObject* {            \
        static constexpr const char* kDoc = #name "(" first second ")\n--\n\n" body;          \
        static const ArgSpec spec("", kDoc);                                                  \
        static constexpr const char* const kNames[2] = {first, &second[sizeof(second) > 1 ? 2 : 0]}; \
        return range_function<kind, arity>(kDoc, &name##_ends<std::uint64_t>,                 \
                                           &name##_ends<double>, args, kwargs, spec, kNames); \
      }),                                                                                     \
      METH_VARARGS | METH_KEYWORDS, #name "(" first second ")\n--\n\n" body};

// at_least and greater_than name their parameter `lower`, at_most and less_than name theirs "bd",
// and the two-argument functions take lb and ub. Each doc begins with "name(params)\n--\n\n", the
// form from which CPython reads a text signature. The second argument's name is the text after ",
// " in `second`, or empty when `second` is "".
#define TV_RANGE_FUNCTIONS(kind, lower)                                                   \
  TV_RANGE_FUNCTION(kind, at_least, 1, lower, "", TV_AT_LEAST_BODY)                        \
  TV_RANGE_FUNCTION(kind, at_most, 1, "bd", "", TV_AT_MOST_BODY)                           \
  TV_RANGE_FUNCTION(kind, open, 2, "lb", ", ub", TV_OPEN_BODY)                             \
  TV_RANGE_FUNCTION(kind, open_closed, 2, "lb", ", ub", TV_OPEN_CLOSED_BODY)               \
  TV_RANGE_FUNCTION(kind, closed_open, 2, "lb", ", ub", TV_CLOSED_OPEN_BODY)               \
  TV_RANGE_FUNCTION(kind, closed, 2, "lb", ", ub", TV_CLOSED_BODY)                         \
  TV_RANGE_FUNCTION(kind, greater_than, 1, lower, "", TV_GREATER_THAN_BODY)                \
  TV_RANGE_FUNCTION(kind, less_than, 1, "bd", "", TV_LESS_THAN_BODY)

namespace range {
// `range` returns a size range or a value range depending on its arguments, and every one-argument
// function names its parameter bd.
TV_RANGE_FUNCTIONS(Kind::Either, "bd")
}
namespace range_value {
// `range.value` always builds value ranges from floats.
TV_RANGE_FUNCTIONS(Kind::Value, "arg")
}
namespace range_size {
// `range.size` always builds size ranges from unsigned ints.
TV_RANGE_FUNCTIONS(Kind::Size, "arg")
}

#undef TV_RANGE_FUNCTIONS
#undef TV_RANGE_FUNCTION

}  // namespace fn
}  // namespace tarvolin::py
