// Owned references to Python objects, and the rule for releasing them: with
// the interpreter lock (any thread inside a boundary) a release is immediate;
// without it the reference waits on a process-wide list until the next
// boundary entry.
#pragma once

#include <Python.h>

#include <chrono>
#include <utility>

namespace tarvolin::py {

// True while the calling thread runs inside a boundary (and so holds the
// interpreter lock).
bool thread_holds_gil();

// Releases one strong reference, now or at the next boundary entry.
void release_reference(PyObject* object);

// Applies the releases queued by threads that did not hold the lock. Called
// by every boundary entry.
void apply_pending_releases();

// Marks the calling thread as holding the interpreter lock for its lifetime.
class GilMark {
 public:
  GilMark();
  ~GilMark();
  GilMark(const GilMark&) = delete;
  GilMark& operator=(const GilMark&) = delete;
};

// Releases the interpreter lock for a stretch of pure C++ work (a download, a
// long computation) and takes it back at the end. Meanwhile the thread is not
// marked, so references dropped in that stretch wait on the pending list.
// The interrupt check of such a stretch takes the lock back now and then
// (`take_turn`) to read pending signals.
class AllowThreads {
 public:
  AllowThreads();
  ~AllowThreads();
  AllowThreads(const AllowThreads&) = delete;
  AllowThreads& operator=(const AllowThreads&) = delete;

  // The innermost stretch of the calling thread, or null.
  static AllowThreads* active();

  // How long a stretch runs between two takes of the lock.
  static constexpr std::chrono::milliseconds kTurn{50};

  // When kTurn has passed since the stretch began or last took the lock:
  // takes the lock (the thread is marked meanwhile), runs `check` and
  // releases the lock again. Otherwise returns an ok status at once.
  template <class Check>
  auto take_turn(Check&& check) -> decltype(check()) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_turn_ < kTurn) return decltype(check())();
    relock();
    struct Unlock {
      AllowThreads& self;
      ~Unlock() { self.unlock(); }
    } unlock{*this};
    return check();
  }

 private:
  void relock();
  void unlock();

  PyThreadState* state_;
  int depth_;
  AllowThreads* outer_;
  std::chrono::steady_clock::time_point last_turn_;
};

// A strong reference, released when the Ref goes.
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  // Takes over a new reference (may be null).
  static Ref steal(PyObject* object) { return Ref(object); }
  // Takes a new reference to a borrowed object.
  static Ref borrow(PyObject* object) {
    Py_XINCREF(object);
    return Ref(object);
  }
  static Ref none() { return borrow(Py_None); }
  static Ref not_implemented() { return borrow(Py_NotImplemented); }
  static Ref boolean(bool value) { return borrow(value ? Py_True : Py_False); }

  Ref(const Ref& other) : object_(other.object_) { Py_XINCREF(object_); }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() {
    if (object_ != nullptr) release_reference(object_);
  }

  PyObject* get() const { return object_; }
  // Hands the reference over to the caller.
  PyObject* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit Ref(PyObject* object) : object_(object) {}
  PyObject* object_ = nullptr;
};

}  // namespace tarvolin::py
