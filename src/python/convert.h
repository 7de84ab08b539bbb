// Conversions of basic Python objects shared by every binding file: texts,
// integers, floats, flags, dicts and sequences, with the error texts the
// whole module uses. Conversions return error values; making a basic object
// that must not fail goes through check_api.
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/errors.h"
#include "python/ref.h"
#include "util/interrupt.h"
#include "util/error.h"

namespace tarvolin::py {

// ---------------------------------------------------------------- Python to C++

// UTF-8 of a str; nullopt with the Python error pending when it has none
// (a lone surrogate).
std::optional<std::string> try_utf8(PyObject* text);

// A str (or subclass) as UTF-8; anything else is the type-check error naming
// "PyString"; a str without UTF-8 gives the interpreter's UnicodeEncodeError.
Result<std::string> extract_text(PyObject* object);
// An int or any object with __index__; the interpreter's OverflowError for a
// negative or too large value and its TypeError for a non-integer.
Result<std::uint64_t> extract_u64(PyObject* object);
Result<std::int64_t> extract_i64(PyObject* object);
// What float() accepts; the interpreter's error otherwise.
Result<double> extract_f64(PyObject* object);
// A bool or a numpy boolean scalar; anything else names "PyBool".
Result<bool> extract_bool(PyObject* object);
// The object itself when it is a dict (or subclass); else names "PyDict".
Result<PyObject*> downcast_dict(PyObject* object);
// The object itself when it is a tuple (or subclass); else names "PyTuple".
Result<PyObject*> downcast_tuple(PyObject* object);
// The (key, value) pairs of a dict in its order, taken at once: code run while
// the pairs are converted cannot disturb the walk.
std::vector<std::pair<Ref, Ref>> dict_items(PyObject* dict);

// The items of a sequence, converted in order. A str is refused ("Can't
// extract `str` to `Vec`"), a non-sequence names "Sequence"; the first failing
// item's error, or an iteration error, is returned.
template <class Convert>
auto extract_sequence(PyObject* object, Convert&& convert)
    -> Result<std::vector<std::decay_t<decltype(std::declval<decltype(convert(object))>().value())>>>;

// ---------------------------------------------------------------- C++ to Python

Ref text_into_py_str(std::string_view text);
Ref optional_text_into_py(const std::optional<std::string>& text);
Ref u64_into_py(std::uint64_t value);
Ref i64_into_py(std::int64_t value);
Ref f64_into_py(double value);
Ref optional_f64_into_py(const std::optional<double>& value);
Ref bool_into_py(bool value);
// A list taking the references over, in order.
Ref list_from_refs(std::vector<Ref> items);
// A tuple taking the references over, in order.
Ref tuple_from_refs(std::vector<Ref> items);

// ---------------------------------------------------------------- template bodies

namespace detail {
Error str_as_sequence_error();
}

template <class Convert>
auto extract_sequence(PyObject* object, Convert&& convert)
    -> Result<std::vector<std::decay_t<decltype(std::declval<decltype(convert(object))>().value())>>> {
  using Item = std::decay_t<decltype(std::declval<decltype(convert(object))>().value())>;
  if (PyUnicode_Check(object)) return detail::str_as_sequence_error();
  if (!PySequence_Check(object)) return type_check_error("Sequence", object);
  std::vector<Item> items;
  Py_ssize_t size = PySequence_Size(object);
  if (size < 0) {
    // The size is only a capacity hint, unless its failure must not be swallowed.
    Error error = capture_python_error();
    if (is_fatal(error)) return error;
  } else {
    // A sequence may report any length; past a small capacity the vector
    // grows with the items actually given.
    constexpr Py_ssize_t kMaxCapacityHint = 1024;
    items.reserve(static_cast<std::size_t>(std::min(size, kMaxCapacityHint)));
  }
  Ref iterator = Ref::steal(PyObject_GetIter(object));
  if (!iterator) return capture_python_error();
  InterruptPoll poll;
  for (;;) {
    TV_CHECK(poll.step());
    Ref item = Ref::steal(PyIter_Next(iterator.get()));
    if (!item) {
      if (PyErr_Occurred() != nullptr) return capture_python_error();
      break;
    }
    auto converted = convert(item.get());
    if (!converted.ok()) return std::move(converted).error();
    items.push_back(std::move(converted).value());
  }
  return items;
}

}  // namespace tarvolin::py
