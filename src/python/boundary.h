// The boundary every Python-callable entry point passes through: it marks the
// thread as holding the interpreter lock, runs the body under the fault guard,
// and turns an error value into its Python exception, a DepthLimitError into
// RecursionError, running out of memory into MemoryError, an Interrupted walk
// into the exception the interrupt check raised (KeyboardInterrupt) and any
// other C++ exception into the fault exception. No C++ exception ever unwinds
// into the interpreter.
#pragma once

#include <Python.h>

#include "python/errors.h"
#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

namespace detail {

// A borrowed body: the guard below is compiled once, in boundary.cpp, and
// every entry point only adds the call of its own body.
template <class R>
struct BodyRef {
  void* body;
  R (*call)(void*);
};

template <class R, class F>
BodyRef<R> body_ref(F& body) {
  return {static_cast<void*>(&body), [](void* p) -> R { return (*static_cast<F*>(p))(); }};
}

PyObject* guarded_object(BodyRef<Result<Ref>> body) noexcept;
int guarded_int(BodyRef<Result<int>> body) noexcept;
Py_ssize_t guarded_ssize(BodyRef<Result<Py_ssize_t>> body) noexcept;
void guarded_unraisable(BodyRef<Status> body) noexcept;

}  // namespace detail

// Entry points returning an object: the body returns Result<Ref> (a new
// reference); errors give NULL with the exception set.
template <class F>
PyObject* boundary_object(F&& body) noexcept {
  return detail::guarded_object(detail::body_ref<Result<Ref>>(body));
}

// Entry points returning a scalar (an int status from setters and nb_bool, a
// size from lengths): the body returns Result<T>; errors give -1 with the
// exception set.
template <class F>
int boundary_int(F&& body) noexcept {
  return detail::guarded_int(detail::body_ref<Result<int>>(body));
}

template <class F>
Py_ssize_t boundary_ssize(F&& body) noexcept {
  return detail::guarded_ssize(detail::body_ref<Result<Py_ssize_t>>(body));
}

// Entry points that cannot report an error (deallocation): a fault is written
// as an unraisable exception and swallowed. An exception already pending (an
// object freed while Python unwinds) is set aside meanwhile and put back, so
// neither the fault nor the clean-up can replace it.
template <class F>
void boundary_unraisable(F&& body) noexcept {
  auto wrapped = [&]() -> Status {
    body();
    return Status();
  };
  detail::guarded_unraisable(detail::body_ref<Status>(wrapped));
}

}  // namespace tarvolin::py
