// The boundary every Python-callable entry point passes through: it marks the
// thread as holding the interpreter lock, runs the body under the fault guard,
// and turns an error value into its Python exception, a DepthLimitError into
// RecursionError, running out of memory into MemoryError and any other C++
// exception into the fault exception. No C++ exception ever unwinds into the
// interpreter.
#pragma once

#include <Python.h>

#include <exception>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "python/errors.h"
#include "python/ref.h"
#include "util/depth.h"
#include "util/error.h"

namespace tarvolin::py {

namespace detail {

// What the fault guard caught, raised after the guard is left.
struct Caught {
  enum class Kind { None, Recursion, Memory, Fault } kind = Kind::None;
  std::string text;
};

template <class R, class F>
R run_guarded(F& body, Caught& caught) {
  try {
    return body();
  } catch (const DepthLimitError& e) {
    caught = {Caught::Kind::Recursion, e.what()};
  } catch (const std::bad_alloc&) {
    caught = {Caught::Kind::Memory, std::string()};
  } catch (const std::exception& e) {
    caught = {Caught::Kind::Fault, e.what()};
  } catch (...) {
    caught = {Caught::Kind::Fault, std::string()};
  }
  return Error();  // placeholder; `caught` decides what is raised
}

// Raises what the guard caught (RecursionError, MemoryError or the fault exception).
void raise_caught(const Caught& caught);

}  // namespace detail

// Entry points returning an object: the body returns Result<Ref> (a new
// reference); errors give NULL with the exception set.
template <class F>
PyObject* boundary_object(F&& body) noexcept {
  try {
    GilMark mark;
    detail::Caught caught;
    Result<Ref> result = detail::run_guarded<Result<Ref>>(body, caught);
    if (caught.kind != detail::Caught::Kind::None) {
      detail::raise_caught(caught);
      return nullptr;
    }
    if (result.ok()) return std::move(result).value().release();
    raise_error(result.error());
    return nullptr;
  } catch (const std::exception& e) {
    fault_escaped(e.what());
  } catch (...) {
    fault_escaped("unknown fault");
  }
}

// Entry points returning a scalar (an int status from setters and nb_bool, a
// size from lengths): the body returns Result<T>; errors give -1 with the
// exception set.
template <class T, class F>
T boundary_scalar(F&& body) noexcept {
  try {
    GilMark mark;
    detail::Caught caught;
    Result<T> result = detail::run_guarded<Result<T>>(body, caught);
    if (caught.kind != detail::Caught::Kind::None) {
      detail::raise_caught(caught);
      return -1;
    }
    if (result.ok()) return result.value();
    raise_error(result.error());
    return -1;
  } catch (const std::exception& e) {
    fault_escaped(e.what());
  } catch (...) {
    fault_escaped("unknown fault");
  }
}

template <class F>
int boundary_int(F&& body) noexcept {
  return boundary_scalar<int>(std::forward<F>(body));
}

template <class F>
Py_ssize_t boundary_ssize(F&& body) noexcept {
  return boundary_scalar<Py_ssize_t>(std::forward<F>(body));
}

// Entry points that cannot report an error (deallocation): a fault is written
// as an unraisable exception and swallowed. An exception already pending (an
// object freed while Python unwinds) is set aside meanwhile and put back, so
// neither the fault nor the clean-up can replace it.
template <class F>
void boundary_unraisable(F&& body) noexcept {
  try {
    PendingException pending;  // first: entering applies queued releases
    GilMark mark;
    detail::Caught caught;
    auto wrapped = [&]() -> Status {
      body();
      return Status();
    };
    Status status = detail::run_guarded<Status>(wrapped, caught);
    if (caught.kind != detail::Caught::Kind::None) {
      detail::raise_caught(caught);
    } else if (!status.ok()) {
      raise_error(status.error());
    } else {
      return;
    }
    PyErr_WriteUnraisable(nullptr);
  } catch (const std::exception& e) {
    fault_escaped(e.what());
  } catch (...) {
    fault_escaped("unknown fault");
  }
}

}  // namespace tarvolin::py
