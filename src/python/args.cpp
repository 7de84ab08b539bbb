/*
 * Turns a text signature into a parameter list and binds one call's tuple and dict to it. `init`
 * records each parameter in order, skipping `$self`, and counts the positional-or-keyword
 * parameters and the leading required ones; a `*name` makes every later parameter keyword-only.
 * `parse` fills one borrowed slot per parameter in Python's order: positional arguments first,
 * then keywords, then the check on the positional count, then the check for missing required
 * parameters. Every failure is returned as a TypeError value; only a malformed signature throws,
 * at construction.
 */
#include "python/args.h"

#include <cstring>

#include "python/convert.h"
#include "python/errors.h"

namespace tarvolin::py {

namespace {

// Only spaces are stripped; tabs and newlines stay part of the token.
std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A key that is not a str, or cannot be read as UTF-8, is named "<invalid keyword>"; the encoding
// error is dropped so that only the TypeError is reported.
Result<std::string> key_text(PyObject* key) {
  if (PyUnicode_Check(key)) {
    if (std::optional<std::string> text = try_utf8(key)) return *text;
    TV_CHECK(drop_python_error());
  }
  return std::string("<invalid keyword>");
}

}  // namespace

// The name is the text before the first '(' and the signature runs to the first ')'; any doc text
// after it is ignored. For "move(self, dx, dy=0)\n--\n..." the name is "move".
ArgSpec::ArgSpec(std::string_view owner, const char* text) {
  std::string_view all(text);
  std::size_t open = all.find('(');
  std::size_t close = all.find(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    throw InternalFault("malformed text signature: " + std::string(all));
  }
  init(owner, all.substr(0, open), all.substr(open, close - open + 1));
}

ArgSpec::ArgSpec(std::string_view owner, std::string_view name, std::string_view signature) {
  init(owner, name, signature);
}

void ArgSpec::init(std::string_view owner, std::string_view name, std::string_view signature) {
  // Owner "Point" and name "move" give "Point.move()"; an empty owner gives "move()".
  full_name_ = owner.empty() ? std::string(name) + "()"
                             : std::string(owner) + "." + std::string(name) + "()";
  signature = trim(signature);
  if (signature.size() < 2 || signature.front() != '(' || signature.back() != ')') {
    throw InternalFault("malformed text signature: " + std::string(signature));
  }
  std::string_view inner = signature.substr(1, signature.size() - 2);
  bool keyword_only = false;
  bool seen_optional = false;
  while (!trim(inner).empty()) {
    std::size_t comma = inner.find(',');
    std::string_view token = trim(inner.substr(0, comma));
    inner = comma == std::string_view::npos ? std::string_view() : inner.substr(comma + 1);
    // Skipping `$self` keeps each bound index equal to the parameter's position without self; a
    // trailing comma gives an empty token, which is skipped.
    if (token.empty() || token.front() == '$') continue;
    if (token == "*") {
      keyword_only = true;
      continue;
    }
    // `**kwargs` and `/` are refused at construction, so `parse` never meets them.
    if (token.substr(0, 2) == "**" || token == "/") {
      throw InternalFault("unsupported parameter in text signature: " + std::string(token));
    }
    if (token.front() == '*') {
      has_varargs_ = true;
      keyword_only = true;
      continue;
    }
    std::size_t eq = token.find('=');
    // A token without '=' is required; "b=1" gives the name "b", not required.
    Param param{std::string(trim(token.substr(0, eq))), eq == std::string_view::npos,
                keyword_only};
    if (!keyword_only) {
      ++positional_;
      // For "(a, b, c=0)" this gives positional_ 3 and required_positional_ 2; a required
      // parameter that follows an optional one is not counted.
      if (param.required && !seen_optional) ++required_positional_;
      if (!param.required) seen_optional = true;
    }
    params_.push_back(std::move(param));
  }
}

Error ArgSpec::missing(const std::vector<const Param*>& params, bool keyword) const {
  std::string text = full_name_ + " missing " + std::to_string(params.size()) + " required " +
                     (keyword ? "keyword-only" : "positional") +
                     (params.size() == 1 ? " argument: " : " arguments: ");
  // Three names give "'a', 'b', and 'c'", two give "'a' and 'b'", as Python words it.
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i != 0) {
      if (params.size() > 2) text += ',';
      text += i + 1 == params.size() ? " and " : " ";
    }
    text += "'" + params[i]->name + "'";
  }
  return Error::type(std::move(text));
}

// "f() takes 2 positional arguments but 3 were given", worded as Python words
// it for functions, with the keyword-only arguments given in parentheses.
Error ArgSpec::too_many_positional(std::size_t given, std::size_t keyword_only_given) const {
  std::string text = full_name_ + " takes ";
  bool plural = true;
  // With 1 required of 3 it reads "takes from 1 to 3 positional arguments", always plural.
  if (required_positional_ != positional_) {
    text += "from " + std::to_string(required_positional_) + " to " +
            std::to_string(positional_);
  } else {
    text += std::to_string(positional_);
    plural = positional_ != 1;
  }
  text += plural ? " positional arguments but " : " positional argument but ";
  text += std::to_string(given);
  if (keyword_only_given != 0) {
    text += given != 1 ? " positional arguments" : " positional argument";
    text += " (and " + std::to_string(keyword_only_given) +
            (keyword_only_given != 1 ? " keyword-only arguments)" : " keyword-only argument)");
  }
  text += given == 1 && keyword_only_given == 0 ? " was given" : " were given";
  return Error::type(std::move(text));
}

Result<Args> ArgSpec::parse(PyObject* args, PyObject* kwargs) const {
  Args bound;
  // Null marks a parameter not given; the pointers are borrowed from `args` and `kwargs` and live
  // only as long as they do.
  bound.values_.assign(params_.size(), nullptr);
  Py_ssize_t given = args != nullptr ? PyTuple_Size(args) : 0;
  std::size_t nargs = static_cast<std::size_t>(given);

  // As Python binds a call: the positional arguments that have a parameter,
  // then the keywords, then the count of positional arguments is checked.
  std::size_t taken = nargs < positional_ ? nargs : positional_;
  for (std::size_t i = 0; i < taken; ++i) {
    bound.values_[i] = PyTuple_GetItem(args, static_cast<Py_ssize_t>(i));
  }

  if (kwargs != nullptr) {
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      std::size_t found = params_.size();
      if (PyUnicode_Check(key)) {
        for (std::size_t i = 0; i < params_.size(); ++i) {
          if (PyUnicode_CompareWithASCIIString(key, params_[i].name.c_str()) == 0) {
            found = i;
            break;
          }
        }
      }
      if (found == params_.size()) {
        TV_TRY(std::string text, key_text(key));
        return Error::type(full_name_ + " got an unexpected keyword argument '" + text + "'");
      }
      // The keys of a dict are unique, so a clash here is only with a slot that a positional
      // argument already filled.
      if (bound.values_[found] != nullptr) {
        return Error::type(full_name_ + " got multiple values for argument '" +
                           params_[found].name + "'");
      }
      bound.values_[found] = value;
    }
  }

  // Checked after the keywords so the message can count the keyword-only arguments given.
  if (nargs > positional_ && !has_varargs_) {
    std::size_t keyword_only_given = 0;
    for (std::size_t i = positional_; i < params_.size(); ++i) {
      if (bound.values_[i] != nullptr) ++keyword_only_given;
    }
    return too_many_positional(nargs, keyword_only_given);
  }
  if (has_varargs_) {
    // Extra positional arguments after `taken`; an empty tuple when there are none.
    bound.varargs_ = check_api(PyTuple_GetSlice(args, static_cast<Py_ssize_t>(taken), given));
  }

  std::vector<const Param*> absent;
  // Required positional parameters are reported before keyword-only ones, and only the first group
  // that has a gap is reported.
  for (std::size_t i = 0; i < required_positional_; ++i) {
    if (bound.values_[i] == nullptr) absent.push_back(&params_[i]);
  }
  if (!absent.empty()) return missing(absent, false);
  for (std::size_t i = positional_; i < params_.size(); ++i) {
    if (params_[i].required && bound.values_[i] == nullptr) absent.push_back(&params_[i]);
  }
  if (!absent.empty()) return missing(absent, true);
  return bound;
}

}  // namespace tarvolin::py
