/*
 * Turns Python exceptions into Error values and back again. capture_python_error and
 * error_from_exception store an owned exception in the Error's foreign payload. type_check_error
 * stores only the rejected type and the target name, so its message is built only when a text or
 * exception is asked for. The text functions and raise_error read that payload. The module's own
 * exception classes are created on first use and cached in one cell each. Composing a text may run
 * Python code; a fatal failure there is kept in a FatalSlot and takes the place of the result,
 * while a captured InternalFault is rethrown as a C++ InternalFault.
 */
#include "python/errors.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "python/boundary.h"
#include "python/convert.h"

namespace tarvolin::py {

namespace {

// What the glue keeps in Error::foreign: a captured Python exception, or the
// rejected type of a type check whose message is composed only when needed.
struct ForeignError {
  // Captured fills type, value and traceback; TypeCheck fills type and target.
  enum class Tag { Captured, TypeCheck } tag;
  PyObject* type = nullptr;       // owned: the exception type, or the rejected type
  PyObject* value = nullptr;      // owned: the normalised exception (captured)
  PyObject* traceback = nullptr;  // owned or null (captured)
  // Stored as a pointer, not copied; the shown callers pass string literals.
  const char* target = nullptr;   // the class or kind named by a type check

  ForeignError() = default;
  // The destructor releases the owned references, so a copy would release them twice. Sharing goes
  // through the Error's shared pointer instead.
  ForeignError(const ForeignError&) = delete;
  ForeignError& operator=(const ForeignError&) = delete;
  ~ForeignError() {
    release_reference(type);
    release_reference(value);
    release_reference(traceback);
  }
};

// Null when the error carries no foreign payload.
const ForeignError* foreign_of(const Error& error) {
  return static_cast<const ForeignError*>(error.foreign.get());
}

bool is_captured(const Error& error) {
  const ForeignError* f = foreign_of(error);
  return f != nullptr && f->tag == ForeignError::Tag::Captured;
}

// ---------------------------------------------------------------- exception types

struct ExceptionCell {
  // Holds one exception class of the module, which exception_type creates on first use.
  ExceptionCell(const char* name, const char* text, PyObject* (*base_type)())
      : qualified_name(name), doc(text), base(base_type) {}
  const char* qualified_name;
  const char* doc;
  PyObject* (*base)();
  // Published once; the mutex serialises only the publish, not the creation.
  std::atomic<PyObject*> type{nullptr};
  std::mutex once;
};

PyObject* base_exception() { return PyExc_Exception; }
PyObject* base_runtime_error() { return PyExc_RuntimeError; }
PyObject* base_base_exception() { return PyExc_BaseException; }

ExceptionCell modeling_cell{"tarvolin.ModelingError", "Error while creating a model.",
                            &base_exception};
ExceptionCell interpreter_cell{"tarvolin.InterpreterError", "Error while interpreting the model.",
                               &base_runtime_error};
ExceptionCell serialization_cell{"tarvolin.ProtobufSerializationError",
                                 "Failed to encode the object to a buffer.", &base_exception};
ExceptionCell deserialization_cell{"tarvolin.ProtobufDeserializationError",
                                   "Failed to decode the buffer to an instance.",
                                   &base_exception};
// Derives from BaseException, so code catching Exception does not swallow it.
ExceptionCell fault_cell{
    "tarvolin.InternalFault",
    "A fault inside tarvolin: a broken internal invariant, not a problem with the input.\n"
    "It derives from BaseException so that `except Exception` does not hide it.",
    &base_base_exception};

PyObject* exception_type(ExceptionCell& cell) {
  // The acquire pairs with the release store below, so a thread that sees the pointer also sees
  // the finished class.
  PyObject* type = cell.type.load(std::memory_order_acquire);
  if (type != nullptr) return type;
  Ref base = Ref::borrow(cell.base());
  PyObject* created = nullptr;
  {
    // The type may first be needed while another exception is pending.
    PendingException pending;
    // Creation runs outside the lock, so two threads can both create a class. The loser drops its
    // own below and returns the published one.
    created = PyErr_NewExceptionWithDoc(cell.qualified_name, cell.doc, base.get(), nullptr);
    if (created == nullptr) {
      Error error = capture_python_error();
      // Without its exception class the module cannot report errors, so this is a fault that
      // carries the interpreter's account.
      throw InternalFault("Failed to initialize new exception type.: " + error_account(error));
    }
  }
  std::lock_guard<std::mutex> lock(cell.once);
  type = cell.type.load(std::memory_order_acquire);
  if (type != nullptr) {
    Py_DECREF(created);
    return type;
  }
  // The cell keeps this reference for the life of the process, and callers get it borrowed.
  cell.type.store(created, std::memory_order_release);
  return created;
}

// ---------------------------------------------------------------- texts

// Composing a text may run Python code (an exception's __str__, a
// metaclass's __qualname__) that fails; the text then says so. A failure
// that must end the call (an interrupt, MemoryError) is kept in `fatal`, the
// first one only, for the caller to hand on instead of its text.
using FatalSlot = std::optional<Error>;

// Declared early for text_failed; the definition follows the exception-type section.
bool ends_every_search(PyObject* type);

// Clears the error left by a failed text unless four conditions hold: a slot is given, the slot is
// still empty, the error ends every search, and it is not InternalFault. Only then is the error
// captured into the slot. InternalFault is excluded because capturing it would throw from inside
// text composition.
void text_failed(FatalSlot* fatal) {
  PyObject* type = PyErr_Occurred();
  PyObject* fault = fault_cell.type.load(std::memory_order_acquire);
  if (fatal == nullptr || *fatal || type == nullptr || !ends_every_search(type) ||
      (fault != nullptr && PyErr_GivenExceptionMatches(type, fault))) {
    PyErr_Clear();
    return;
  }
  *fatal = capture_python_error();
}

// Gives the placeholder text instead of failing. For a nested class the qualified name reads like
// "Outer.Inner".
std::string qualname_of_type(PyObject* type, FatalSlot* fatal = nullptr) {
  PyObject* name = PyObject_GetAttrString(type, "__qualname__");
  if (name == nullptr) {
    text_failed(fatal);
    return "<failed to extract type name>";
  }
  Ref owned = Ref::steal(name);
  // A non-str __qualname__ leaves no error pending, so text_failed is not needed here.
  if (!PyUnicode_Check(name)) return "<failed to extract type name>";
  std::optional<std::string> text = try_utf8(name);
  if (!text) {
    text_failed(fatal);
    return "<failed to extract type name>";
  }
  return *text;
}

std::string str_of_exception(PyObject* value, FatalSlot* fatal = nullptr) {
  PyObject* text = PyObject_Str(value);
  if (text == nullptr) {
    text_failed(fatal);
    return "<exception str() failed>";
  }
  Ref owned = Ref::steal(text);
  std::optional<std::string> utf8 = try_utf8(text);
  if (!utf8) {
    text_failed(fatal);
    return "<exception str() failed>";
  }
  return *utf8;
}

// For example, "ValueError: bad value".
std::string exception_account(PyObject* exception, FatalSlot* fatal) {
  return qualname_of_type(reinterpret_cast<PyObject*>(Py_TYPE(exception)), fatal) + ": " +
         str_of_exception(exception, fatal);
}

// For example, "'int' object cannot be converted to 'PyString'".
std::string type_check_message(const ForeignError& f, FatalSlot* fatal = nullptr) {
  return "'" + qualname_of_type(f.type, fatal) + "' object cannot be converted to '" + f.target +
         "'";
}

// Instantiates the class with the message as its only argument.
Ref new_exception(PyObject* type, const std::string& message) {
  Ref text = text_into_py_str(message);
  return check_api(PyObject_CallFunctionObjArgs(type, text.get(), nullptr));
}

}  // namespace

PyObject* modeling_error_type() { return exception_type(modeling_cell); }
PyObject* interpreter_error_type() { return exception_type(interpreter_cell); }
PyObject* protobuf_serialization_error_type() { return exception_type(serialization_cell); }
PyObject* protobuf_deserialization_error_type() { return exception_type(deserialization_cell); }
PyObject* fault_type() { return exception_type(fault_cell); }

// Maps error kinds without a foreign payload to the class they are raised as. PythonException and
// any value outside the switch become RuntimeError.
PyObject* exception_type_of(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::ModelingError: return modeling_error_type();
    case ErrorKind::InterpreterError: return interpreter_error_type();
    case ErrorKind::ProtobufSerializationError: return protobuf_serialization_error_type();
    case ErrorKind::ProtobufDeserializationError: return protobuf_deserialization_error_type();
    case ErrorKind::TypeError: return PyExc_TypeError;
    case ErrorKind::ValueError: return PyExc_ValueError;
    case ErrorKind::IndexError: return PyExc_IndexError;
    case ErrorKind::KeyError: return PyExc_KeyError;
    case ErrorKind::ZeroDivisionError: return PyExc_ZeroDivisionError;
    case ErrorKind::OverflowError: return PyExc_OverflowError;
    case ErrorKind::RuntimeError: return PyExc_RuntimeError;
    case ErrorKind::AttributeError: return PyExc_AttributeError;
    case ErrorKind::ImportError: return PyExc_ImportError;
    case ErrorKind::SystemError: return PyExc_SystemError;
    case ErrorKind::NotImplementedError: return PyExc_NotImplementedError;
    case ErrorKind::RecursionError: return PyExc_RecursionError;
    case ErrorKind::OSError: return PyExc_OSError;
    case ErrorKind::MemoryError: return PyExc_MemoryError;
    case ErrorKind::PythonException: return PyExc_RuntimeError;
  }
  return PyExc_RuntimeError;
}

// ---------------------------------------------------------------- capture

namespace {
// Exceptions outside Exception (KeyboardInterrupt, SystemExit, GeneratorExit),
// MemoryError and RecursionError end a search through conversions.
bool ends_every_search(PyObject* type) {
  return !PyErr_GivenExceptionMatches(type, PyExc_Exception) ||
         PyErr_GivenExceptionMatches(type, PyExc_MemoryError) ||
         PyErr_GivenExceptionMatches(type, PyExc_RecursionError);
}
}  // namespace

Error capture_python_error() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  // PyErr_Fetch clears the pending error and hands over ownership of the three references.
  PyErr_Fetch(&type, &value, &traceback);
  if (type == nullptr) {
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return Error(ErrorKind::SystemError, "attempted to fetch exception but none was set");
  }
  // Normalising makes the value a real instance. Attaching the traceback to it means a later raise
  // of the stored value carries the traceback.
  PyErr_NormalizeException(&type, &value, &traceback);
  if (value != nullptr && traceback != nullptr) PyException_SetTraceback(value, traceback);

  // A fault that went out through Python code and came back keeps travelling.
  PyObject* fault = fault_cell.type.load(std::memory_order_acquire);
  // A captured InternalFault is never returned as an Error: it is printed and thrown again as a
  // C++ InternalFault.
  if (fault != nullptr && PyErr_GivenExceptionMatches(type, fault)) {
    std::string text = "resumed fault without a readable message";
    if (value != nullptr) {
      PyObject* s = PyObject_Str(value);
      if (s != nullptr) {
        Ref owned = Ref::steal(s);
        if (std::optional<std::string> utf8 = try_utf8(s)) text = *utf8;
      }
      // Any error raised by str() or the UTF-8 step is cleared, and the fallback text stays.
      PyErr_Clear();
    }
    PySys_WriteStderr("tarvolin: a fault passed through Python code and is resumed:\n");
    PyErr_Restore(type, value, traceback);
    // PyErr_PrintEx consumes the restored exception, so the interpreter is left clean before the
    // throw.
    PyErr_PrintEx(0);
    throw InternalFault(text);
  }

  // The payload takes over the fetched references, and its destructor releases them.
  auto payload = std::make_shared<ForeignError>();
  payload->tag = ForeignError::Tag::Captured;
  payload->type = type;
  payload->value = value;
  payload->traceback = traceback;
  Error error(ErrorKind::PythonException, std::string());
  error.foreign = std::move(payload);
  // Interrupts, exits, MemoryError and RecursionError are marked fatal, so searches through
  // conversions stop at them.
  error.fatal = ends_every_search(type);
  return error;
}

Error error_from_exception(PyObject* exception) {
  auto payload = std::make_shared<ForeignError>();
  payload->tag = ForeignError::Tag::Captured;
  payload->type = reinterpret_cast<PyObject*>(Py_TYPE(exception));
  // Both references are increments, because the payload's destructor releases them;
  // PyException_GetTraceback already returns a new reference or null.
  Py_INCREF(payload->type);
  payload->value = exception;
  Py_INCREF(exception);
  payload->traceback = PyException_GetTraceback(exception);
  Error error(ErrorKind::PythonException, std::string());
  error.fatal = ends_every_search(payload->type);
  error.foreign = std::move(payload);
  return error;
}

void api_failure() {
  // The pending error is printed, since the thrown fault carries only a fixed text.
  if (PyErr_Occurred() != nullptr) PyErr_Print();
  throw InternalFault("Python API call failed");
}

// The message is built only when needed; the payload keeps a counted reference to the rejected
// type.
Error type_check_error(const char* target, PyObject* object) {
  auto payload = std::make_shared<ForeignError>();
  payload->tag = ForeignError::Tag::TypeCheck;
  payload->type = reinterpret_cast<PyObject*>(Py_TYPE(object));
  Py_INCREF(payload->type);
  payload->target = target;
  Error error(ErrorKind::TypeError, std::string());
  error.foreign = std::move(payload);
  return error;
}

// ---------------------------------------------------------------- texts of errors

bool error_is_instance(const Error& error, PyObject* type) {
  // Errors raised by the check itself are cleared and count as "not an instance".
  const ForeignError* f = foreign_of(error);
  int result = 0;
  if (f != nullptr && f->tag == ForeignError::Tag::Captured) {
    // Uses the stored exception when there is one, and otherwise checks the type.
    result = f->value != nullptr ? PyObject_IsInstance(f->value, type)
                                 : PyObject_IsSubclass(f->type, type);
  } else {
    // A type-check error counts as TypeError; a plain error counts as the class of its kind.
    PyObject* own = f != nullptr ? PyExc_TypeError : exception_type_of(error.kind);
    result = PyObject_IsSubclass(own, type);
  }
  if (result < 0) {
    PyErr_Clear();
    return false;
  }
  return result == 1;
}

namespace {

std::string type_name_text(const Error& error, FatalSlot* fatal) {
  const ForeignError* f = foreign_of(error);
  if (f != nullptr && f->tag == ForeignError::Tag::Captured) {
    return qualname_of_type(f->type, fatal);
  }
  return error_kind_name(error.kind);
}

std::string message_text(const Error& error, FatalSlot* fatal) {
  const ForeignError* f = foreign_of(error);
  // A plain error carries its message as is, while a type-check error builds it from the rejected
  // type's name.
  if (f == nullptr) return error.message;
  if (f->tag == ForeignError::Tag::TypeCheck) return type_check_message(*f, fatal);
  return f->value != nullptr ? str_of_exception(f->value, fatal) : std::string();
}

std::string error_text_of(const Error& error, FatalSlot* fatal) {
  // The name is built before the message, so when both fail the slot keeps the name's failure, the
  // first.
  std::string text = type_name_text(error, fatal);
  return text + ": " + message_text(error, fatal);
}

// Yields texts like "A: m1, caused by B: m2", following the Error cause chain until it reaches a
// captured exception.
std::string account_text(const Error& error, FatalSlot* fatal) {
  std::string text = error_text_of(error, fatal);
  const Error* current = &error;
  for (;;) {
    // A captured exception ends the Error chain; its own __cause__ links, a new reference or null
    // each, continue the text.
    if (is_captured(*current)) {
      // From here on the chain is the exception's own __cause__ chain.
      Ref exception = Ref::borrow(foreign_of(*current)->value);
      while (exception) {
        Ref cause = Ref::steal(PyException_GetCause(exception.get()));
        if (!cause) break;
        text += ", caused by " + exception_account(cause.get(), fatal);
        exception = std::move(cause);
      }
      return text;
    }
    if (!current->cause) return text;
    current = current->cause.get();
    text += ", caused by " + error_text_of(*current, fatal);
  }
}

}  // namespace

std::string error_type_name(const Error& error) { return type_name_text(error, nullptr); }

std::string error_message(const Error& error) { return message_text(error, nullptr); }

std::string error_text(const Error& error) { return error_text_of(error, nullptr); }

std::string error_account(const Error& error) { return account_text(error, nullptr); }

Error wrap_argument_error(std::string_view name, Error error) {
  const ForeignError* f = foreign_of(error);
  // Only exact TypeError qualifies: a captured subclass of TypeError, or an OverflowError, is
  // returned unchanged.
  bool exact_type_error =
      f != nullptr ? (f->tag == ForeignError::Tag::TypeCheck || f->type == PyExc_TypeError)
                   : error.kind == ErrorKind::TypeError;
  if (!exact_type_error) return error;
  FatalSlot fatal;
  // For example, argument "x" with a type-check error gives "argument 'x': 'int' object cannot be
  // converted to 'PyString'".
  Error wrapped(ErrorKind::TypeError,
                "argument '" + std::string(name) + "': " + message_text(error, &fatal));
  // A fatal failure while building the message replaces the wrapped error.
  if (fatal) return std::move(*fatal);
  if (f == nullptr) {
    // A plain error passes its cause on; a captured one passes on its exception's __cause__ as a
    // new captured error.
    wrapped.cause = error.cause;
  } else if (f->tag == ForeignError::Tag::Captured && f->value != nullptr) {
    Ref cause = Ref::steal(PyException_GetCause(f->value));
    if (cause) wrapped.cause = std::make_shared<const Error>(error_from_exception(cause.get()));
  }
  return wrapped;
}

Error union_conversion_error(std::string_view union_name,
                             const std::vector<std::pair<std::string, Error>>& failures) {
  // For union "Expr" and failures A and B, the first line reads "failed to extract enum Expr ('A |
  // B')". Each variant's account follows on a line of its own.
  std::string text = "failed to extract enum " + std::string(union_name) + " ('";
  for (std::size_t i = 0; i < failures.size(); ++i) {
    if (i != 0) text += " | ";
    text += failures[i].first;
  }
  text += "')";
  FatalSlot fatal;
  for (const auto& [variant, error] : failures) {
    text += "\n- variant " + variant + " (" + variant + "): " + account_text(error, &fatal);
    // The first fatal failure while building an account is returned in place of the union error.
    if (fatal) return std::move(*fatal);
  }
  return Error(ErrorKind::TypeError, std::move(text));
}

Error field_extraction_error(std::string_view union_name, std::string_view variant,
                             int position, Error cause) {
  // For example, "failed to extract field Expr::Sum.1", with the field's error as cause.
  return Error(ErrorKind::TypeError, "failed to extract field " + std::string(union_name) +
                                         "::" + std::string(variant) + "." +
                                         std::to_string(position))
      .with_cause(std::move(cause));
}

// ---------------------------------------------------------------- raising

namespace {

Ref exception_of(const Error& error, FatalSlot* fatal) {
  const ForeignError* f = foreign_of(error);
  // A captured error gives back its stored exception, with its own cause and traceback intact.
  if (f != nullptr && f->tag == ForeignError::Tag::Captured) return Ref::borrow(f->value);
  if (f != nullptr) return new_exception(PyExc_TypeError, type_check_message(*f, fatal));
  Ref exception = new_exception(exception_type_of(error.kind), error.message);
  // The cause chain is converted recursively into __cause__; PyException_SetCause steals the
  // reference, hence release().
  if (error.cause) {
    Ref cause = exception_of(*error.cause, fatal);
    PyException_SetCause(exception.get(), cause.release());
  }
  return exception;
}

}  // namespace

Ref error_to_exception(const Error& error) {
  FatalSlot fatal;
  Ref exception = exception_of(error, &fatal);
  // A fatal failure while building the exception, such as an interrupt, is returned in its place.
  if (fatal && foreign_of(*fatal)->value != nullptr) return Ref::borrow(foreign_of(*fatal)->value);
  return exception;
}

void raise_error(const Error& error) {
  const ForeignError* f = foreign_of(error);
  if (f != nullptr && f->tag == ForeignError::Tag::Captured) {
    // PyErr_Restore steals the references, so each is incremented first; the Error keeps its own
    // references.
    Py_XINCREF(f->type);
    Py_XINCREF(f->value);
    Py_XINCREF(f->traceback);
    PyErr_Restore(f->type, f->value, f->traceback);
    return;
  }
  // Fast path: with no payload and no cause, the message is set directly.
  if (f == nullptr && !error.cause) {
    PyObject* type = exception_type_of(error.kind);
    Ref text = text_into_py_str(error.message);
    PyErr_SetObject(type, text.get());
    return;
  }
  // A message that could not be composed for an interrupt raises the interrupt.
  FatalSlot fatal;
  Ref exception = exception_of(error, &fatal);
  if (fatal) {
    raise_error(*fatal);
    return;
  }
  // Passing an instance with its own class raises that instance as is.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.get())), exception.get());
}

void fault_escaped(const char* what) noexcept {
  std::fprintf(stderr, "tarvolin: fatal: a fault escaped the Python boundary: %s\n",
               what != nullptr ? what : "");
  std::fflush(stderr);
  // A fault cannot be turned into a Python exception here, so the process stops after reporting
  // it.
  std::abort();
}

Status check_python_signals() {
  if (PyErr_CheckSignals() < 0) {
    // Whatever the handler raised ends the call.
    Error error = capture_python_error();
    // Whatever a signal handler raised is forced fatal, even an ordinary Exception.
    error.fatal = true;
    return error;
  }
  return Status();
}

Status drop_python_error() {
  Error error = capture_python_error();
  // Any other pending error is discarded.
  if (is_fatal(error)) return error;
  return Status();
}

Result<std::string> attribute_text_or(PyObject* object, const char* attribute, const char* fallback) {
  Ref name = Ref::steal(PyObject_GetAttrString(object, attribute));
  // A missing attribute, a non-str value or text without UTF-8 all fall back.
  if (name && PyUnicode_Check(name.get())) {
    if (std::optional<std::string> text = try_utf8(name.get())) return *text;
  }
  // Any error left by the lookup or the UTF-8 step is dropped unless fatal, and a fatal one is
  // returned.
  if (PyErr_Occurred() != nullptr) TV_CHECK(drop_python_error());
  return std::string(fallback);
}

Result<std::string> type_name_or(PyObject* object, const char* fallback) {
  // Reads __name__ from the object's type, not from the object itself.
  return attribute_text_or(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__name__", fallback);
}

}  // namespace tarvolin::py
