// Error values at the Python boundary: the module's exception types, the
// fault exception, capturing a pending Python exception into an Error,
// raising an Error into Python, and the texts shared by conversions.
#pragma once

#include <Python.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

// The four module exception types, created once on first use (borrowed
// references valid for the process). A creation failure is a fault.
PyObject* modeling_error_type();
PyObject* interpreter_error_type();
PyObject* protobuf_serialization_error_type();
PyObject* protobuf_deserialization_error_type();
// The BaseException-derived type that an internal fault becomes.
PyObject* fault_type();

// The Python exception type an error kind becomes.
PyObject* exception_type_of(ErrorKind kind);

// Takes the pending Python exception into an Error (kind PythonException).
// With none pending: SystemError "attempted to fetch exception but none was
// set". A pending fault exception is not captured: the fault resumes (throws
// InternalFault).
Error capture_python_error();

// An Error that holds the given exception object (normalised, with its
// traceback); used for the __cause__ of a captured exception.
Error error_from_exception(PyObject* exception);

// A basic object the system cannot do without (str, int, float, list, tuple,
// dict) could not be created: prints the pending error and throws the fault
// "Python API call failed".
[[noreturn]] void api_failure();

// Returns the new reference, or fails with api_failure() when it is null.
inline Ref check_api(PyObject* object) {
  if (object == nullptr) api_failure();
  return Ref::steal(object);
}

// "'<qualname of type(object)>' object cannot be converted to '<target>'",
// composed only when the error reaches Python. `target` must be static text.
Error type_check_error(const char* target, PyObject* object);

// A TypeError from converting the named argument becomes "argument 'name': "
// + its message, keeping its cause; other errors pass unchanged.
Error wrap_argument_error(std::string_view name, Error error);

template <class T>
Result<T> argument(std::string_view name, Result<T> result) {
  if (result.ok()) return result;
  return wrap_argument_error(name, std::move(result).error());
}

// Whether the exception an error becomes is an instance of the Python type:
// the captured exception itself, or the type that the error kind names.
bool error_is_instance(const Error& error, PyObject* type);

// Takes the pending Python exception of a step whose failure only means "try
// another road" (another form, a plainer text): dropped, unless it is fatal,
// which is returned.
Status drop_python_error();

// The text of an attribute (`__name__`, `__qualname__`) of `object`, usually
// a type, for a message: `fallback` when it cannot be read or is no UTF-8
// text, unless reading it failed fatally (that failure is returned).
Result<std::string> attribute_text_or(PyObject* object, const char* attribute, const char* fallback);
// The `__name__` of the object's type, read as attribute_text_or reads it.
Result<std::string> type_name_or(PyObject* object, const char* fallback);

// Whether a failed attempt of a search through conversions must end it,
// instead of meaning "try the next one": it is fatal (is_fatal,
// util/error.h), as is whatever an interrupt check returned, and captured
// exceptions outside Exception (KeyboardInterrupt, SystemExit,
// GeneratorExit), MemoryError and RecursionError, marked when captured.
template <class T>
bool failed_fatally(const Result<T>& result) {
  return !result.ok() && is_fatal(result.error());
}

// The Python exception type name of an error ("TypeError", "ModelingError").
std::string error_type_name(const Error& error);
// The message of an error; for a captured exception its str(), or
// "<exception str() failed>".
std::string error_message(const Error& error);
// "TypeError: message" (the type's qualified name, ": ", the message).
std::string error_text(const Error& error);
// The same, then ", caused by " and each cause in the same form.
std::string error_account(const Error& error);

// The failure of a conversion that tried every variant of a union:
// "failed to extract enum Item ('Slice | Expr')" and one line per variant.
// (Its text runs the failures' __str__: an interrupt raised there is returned.)
Error union_conversion_error(std::string_view union_name,
                             const std::vector<std::pair<std::string, Error>>& failures);
// The error of a one-value variant whose value failed to convert:
// "failed to extract field Item::Expr.0" with that failure as its cause.
Error field_extraction_error(std::string_view union_name, std::string_view variant,
                             int position, Error cause);

// Runs Python's signal handlers: a pending Ctrl-C becomes KeyboardInterrupt.
// The check that long loops pass to their InterruptPoll; its error is fatal.
Status check_python_signals();

// Makes the Python exception object for an error (with its __cause__ chain).
// Composing a message may run Python code: when that raises an interrupt or
// MemoryError, that exception is the one made (or raised) instead.
Ref error_to_exception(const Error& error);
// Sets the error as the pending Python exception.
void raise_error(const Error& error);

// Sets the pending Python exception aside for its lifetime and puts it back
// when it ends (an exception raised meanwhile is dropped then).
class PendingException {
 public:
  PendingException() { PyErr_Fetch(&type_, &value_, &traceback_); }
  ~PendingException() { PyErr_Restore(type_, value_, traceback_); }
  PendingException(const PendingException&) = delete;
  PendingException& operator=(const PendingException&) = delete;

 private:
  PyObject* type_ = nullptr;
  PyObject* value_ = nullptr;
  PyObject* traceback_ = nullptr;
};

// Writes a fault notice and ends the process; for faults that escape every
// boundary.
[[noreturn]] void fault_escaped(const char* what) noexcept;

}  // namespace tarvolin::py
