// Matching a call's positional and keyword arguments to the parameters that a
// text signature names, before anything is borrowed or converted. Failures are
// TypeErrors worded as Python words them for functions, naming the function as
// "Class.method()" or "function()".
#pragma once

#include <Python.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

// The bound arguments of one call: one borrowed object per parameter (null
// when not given), in signature order without `$self`, and the tuple gathered
// by a `*name` parameter.
class Args {
 public:
  PyObject* operator[](std::size_t i) const { return values_[i]; }
  bool given(std::size_t i) const { return values_[i] != nullptr; }
  // The argument, or None when it was not given.
  PyObject* or_none(std::size_t i) const { return values_[i] != nullptr ? values_[i] : Py_None; }
  // The gathered positional arguments (an empty tuple when none).
  PyObject* varargs() const { return varargs_.get(); }
  std::size_t size() const { return values_.size(); }

 private:
  friend class ArgSpec;
  std::vector<PyObject*> values_;
  Ref varargs_;
};

class ArgSpec {
 public:
  // `owner` is the class name ("" for a module function). `text` is a doc
  // text headed by "name(params)" or a bare "(params)" signature, in which
  // case `name` gives the function name (for example "__new__").
  ArgSpec(std::string_view owner, const char* text);
  ArgSpec(std::string_view owner, std::string_view name, std::string_view signature);

  // Binds the arguments of a METH_VARARGS | METH_KEYWORDS call (or a tp_new);
  // `args` is a tuple, `kwargs` a dict or null.
  Result<Args> parse(PyObject* args, PyObject* kwargs) const;

  // "Class.method()" or "function()".
  const std::string& full_name() const { return full_name_; }

 private:
  struct Param {
    std::string name;
    bool required;
    bool keyword_only;
  };
  void init(std::string_view owner, std::string_view name, std::string_view signature);
  Error missing(const std::vector<const Param*>& params, bool keyword) const;
  Error too_many_positional(std::size_t given, std::size_t keyword_only_given) const;

  std::string full_name_;
  std::vector<Param> params_;
  std::size_t positional_ = 0;           // positional-or-keyword parameters
  std::size_t required_positional_ = 0;  // of them, the leading required ones
  bool has_varargs_ = false;
};

}  // namespace tarvolin::py
