// Error values: what every fallible core operation returns instead of throwing.
// The Python glue turns an Error into the Python exception its kind names.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tarvolin {

enum class ErrorKind : std::uint8_t {
  ModelingError,
  InterpreterError,
  ProtobufSerializationError,
  ProtobufDeserializationError,
  TypeError,
  ValueError,
  IndexError,
  KeyError,
  ZeroDivisionError,
  OverflowError,
  RuntimeError,
  AttributeError,
  ImportError,
  SystemError,
  NotImplementedError,
  RecursionError,
  OSError,
  MemoryError,
  // A Python exception captured by the glue; `foreign` holds it.
  PythonException,
};

// The Python name of the exception an error kind becomes ("TypeError", ...).
const char* error_kind_name(ErrorKind kind);

struct Error {
  ErrorKind kind = ErrorKind::RuntimeError;
  std::string message;
  // The error this one was caused by (union conversion reports chain them).
  std::shared_ptr<const Error> cause;
  // Opaque payload owned by the Python glue (a captured exception); the core
  // never looks inside.
  std::shared_ptr<void> foreign;
  // Set on what an interrupt check returned (and on captured exceptions that
  // end any search): see is_fatal().
  bool fatal = false;

  Error() = default;
  Error(ErrorKind k, std::string msg) : kind(k), message(std::move(msg)) {}

  Error with_cause(Error c) && {
    cause = std::make_shared<const Error>(std::move(c));
    return std::move(*this);
  }

  static Error modeling(std::string m) { return {ErrorKind::ModelingError, std::move(m)}; }
  static Error interpreter(std::string m) { return {ErrorKind::InterpreterError, std::move(m)}; }
  static Error type(std::string m) { return {ErrorKind::TypeError, std::move(m)}; }
  static Error value(std::string m) { return {ErrorKind::ValueError, std::move(m)}; }
  static Error index(std::string m) { return {ErrorKind::IndexError, std::move(m)}; }
  static Error zero_division(std::string m) { return {ErrorKind::ZeroDivisionError, std::move(m)}; }
  static Error runtime(std::string m) { return {ErrorKind::RuntimeError, std::move(m)}; }
};

// Whether an error must end the call it happens in, whatever road the code
// was on: an interrupt (the check's error, whatever exception the handler
// raised), running out of memory, or the depth limit. Code that tries another
// road after a failure passes such an error on unchanged.
inline bool is_fatal(const Error& error) {
  return error.fatal || error.kind == ErrorKind::MemoryError || error.kind == ErrorKind::RecursionError;
}

// "TypeError: message, caused by TypeError: cause ...": the text a union
// conversion report shows for one failed variant.
std::string describe_with_causes(const Error& error);

// A broken invariant. Thrown, never returned; the Python boundary turns it into
// the fault exception.
struct InternalFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                              !std::is_same_v<std::decay_t<U>, T> &&
                                              !std::is_same_v<std::decay_t<U>, Error> &&
                                              !std::is_same_v<std::decay_t<U>, Result>>>
  Result(U&& value) : data_(std::in_place_index<0>, T(std::forward<U>(value))) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T& operator*() & { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  Error& error() & { return std::get<1>(data_); }
  const Error& error() const& { return std::get<1>(data_); }
  Error&& error() && { return std::get<1>(std::move(data_)); }

 private:
  std::variant<T, Error> data_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  Error& error() & { return *error_; }
  const Error& error() const& { return *error_; }
  Error&& error() && { return std::move(*error_); }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace tarvolin

#define TV_CONCAT_INNER(a, b) a##b
#define TV_CONCAT(a, b) TV_CONCAT_INNER(a, b)

// TV_TRY(lhs, expr): evaluate a Result; on error return it from the enclosing
// function, otherwise move its value into `lhs` (a declaration or an lvalue).
#define TV_TRY(lhs, expr)                                   \
  auto TV_CONCAT(tv_result_, __LINE__) = (expr);            \
  if (!TV_CONCAT(tv_result_, __LINE__).ok())                \
    return std::move(TV_CONCAT(tv_result_, __LINE__)).error(); \
  lhs = std::move(TV_CONCAT(tv_result_, __LINE__)).value()

// TV_CHECK(expr): evaluate a Status (or any Result) and return its error.
#define TV_CHECK(expr)                                      \
  do {                                                      \
    auto tv_status_ = (expr);                               \
    if (!tv_status_.ok()) return std::move(tv_status_).error(); \
  } while (0)
