#include "python/boundary.h"

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "python/convert.h"
#include "python/errors.h"
#include "python/ref.h"
#include "util/depth.h"
#include "util/error.h"
#include "util/interrupt.h"

namespace tarvolin::py::detail {

namespace {

// What the fault guard caught, raised after the guard is left.
struct Caught {
  enum class Kind { None, Recursion, Memory, Fault } kind = Kind::None;
  std::string text;
};

// Whether the calling frame lies in the stack reserve of the depth guard: a
// call arriving there (a thread with a tiny stack) is refused before its
// first, possibly large, frame is entered.
bool entered_in_stack_reserve() {
  return stack_reserve().contains(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
}

template <class R>
R run_guarded(BodyRef<R> body, Caught& caught, bool refuse_in_reserve = true) {
  try {
    if (refuse_in_reserve && entered_in_stack_reserve()) throw DepthLimitError();
    return body.call(body.body);
  } catch (Interrupted& interrupted) {
    return std::move(interrupted.error);
  } catch (const DepthLimitError& e) {
    caught = {Caught::Kind::Recursion, e.what()};
  } catch (const std::bad_alloc&) {
    caught.kind = Caught::Kind::Memory;  // nothing allocated here
  } catch (const std::exception& e) {
    caught = {Caught::Kind::Fault, e.what()};
  } catch (...) {
    caught = {Caught::Kind::Fault, std::string()};
  }
  return Error();  // placeholder; `caught` decides what is raised
}

// Raises what the guard caught (RecursionError, MemoryError or the fault exception).
void raise_caught(const Caught& caught) {
  if (caught.kind == Caught::Kind::Recursion) {
    Ref text = text_into_py_str(caught.text);
    PyErr_SetObject(PyExc_RecursionError, text.get());
    return;
  }
  if (caught.kind == Caught::Kind::Memory) {
    PyErr_NoMemory();
    return;
  }
  std::string text = caught.text.empty() ? "internal fault" : caught.text;
  PyObject* type = fault_type();
  Ref message = text_into_py_str(text);
  PyErr_SetObject(type, message.get());
}

// One guarded call: `failed` is what the entry point returns with an
// exception set, `take` hands out a success.
template <class Out, class T, class Take>
Out guarded(BodyRef<Result<T>> body, Out failed, Take take) noexcept {
  try {
    GilMark mark;
    Caught caught;
    Result<T> result = run_guarded(body, caught);
    if (caught.kind != Caught::Kind::None) {
      raise_caught(caught);
      return failed;
    }
    if (result.ok()) return take(std::move(result).value());
    raise_error(result.error());
    return failed;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return failed;
  } catch (const std::exception& e) {
    fault_escaped(e.what());
  } catch (...) {
    fault_escaped("unknown fault");
  }
}

}  // namespace

PyObject* guarded_object(BodyRef<Result<Ref>> body) noexcept {
  return guarded(body, static_cast<PyObject*>(nullptr), [](Ref&& ref) { return ref.release(); });
}

int guarded_int(BodyRef<Result<int>> body) noexcept {
  return guarded(body, -1, [](int value) { return value; });
}

Py_ssize_t guarded_ssize(BodyRef<Result<Py_ssize_t>> body) noexcept {
  return guarded(body, Py_ssize_t{-1}, [](Py_ssize_t value) { return value; });
}

void guarded_unraisable(BodyRef<Status> body) noexcept {
  try {
    PendingException pending;  // first: entering applies queued releases
    GilMark mark;
    Caught caught;
    // Releasing needs little stack: it goes ahead wherever it is called.
    Status status = run_guarded(body, caught, false);
    if (caught.kind != Caught::Kind::None) {
      raise_caught(caught);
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

}  // namespace tarvolin::py::detail
