/*
 * Tracks, per thread, whether the interpreter lock is held, and defers reference releases made
 * without it. A thread-local depth counts GilMark scopes. release_reference decrements at once
 * when the depth is positive; otherwise it queues the object on a never-freed, mutex-guarded list,
 * and an atomic flag lets apply_pending_releases skip the mutex when nothing waits. Each GilMark
 * entry and each AllowThreads relock drains the list. AllowThreads saves the depth and zeroes it
 * while the lock is out, and chains nested stretches through a thread-local pointer.
 */
#include "python/ref.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace tarvolin::py {

namespace {

thread_local int gil_depth = 0;

struct PendingReleases {
  std::mutex mutex;
  std::vector<PyObject*> objects;
  std::atomic<bool> any{false};
};

PendingReleases& pending() {
  // Never destroyed: releases may be queued while the process shuts down.
  static PendingReleases* list = new PendingReleases();
  return *list;
}

}  // namespace

bool thread_holds_gil() { return gil_depth > 0; }

void release_reference(PyObject* object) {
  if (object == nullptr) return;
  if (gil_depth > 0) {
    Py_DECREF(object);
    return;
  }
  PendingReleases& list = pending();
  std::lock_guard<std::mutex> lock(list.mutex);
  list.objects.push_back(object);
  list.any.store(true, std::memory_order_release);
}

void apply_pending_releases() {
  PendingReleases& list = pending();
  if (!list.any.load(std::memory_order_acquire)) return;
  std::vector<PyObject*> objects;
  {
    std::lock_guard<std::mutex> lock(list.mutex);
    objects.swap(list.objects);
    list.any.store(false, std::memory_order_release);
  }
  for (PyObject* object : objects) Py_DECREF(object);
}

GilMark::GilMark() {
  ++gil_depth;
  apply_pending_releases();
}

GilMark::~GilMark() { --gil_depth; }

namespace {
thread_local AllowThreads* active_stretch = nullptr;
}  // namespace

AllowThreads::AllowThreads()
    : state_(PyEval_SaveThread()),
      depth_(gil_depth),
      outer_(active_stretch),
      last_turn_(std::chrono::steady_clock::now()) {
  gil_depth = 0;
  active_stretch = this;
}

AllowThreads::~AllowThreads() {
  active_stretch = outer_;
  PyEval_RestoreThread(state_);
  gil_depth = depth_;
}

AllowThreads* AllowThreads::active() { return active_stretch; }

void AllowThreads::relock() {
  PyEval_RestoreThread(state_);
  // A stretch begun outside any GilMark saved depth 0. Marking at least 1 lets references dropped
  // during the check be released at once.
  gil_depth = depth_ > 0 ? depth_ : 1;
  apply_pending_releases();
}

void AllowThreads::unlock() {
  gil_depth = 0;
  state_ = PyEval_SaveThread();
  last_turn_ = std::chrono::steady_clock::now();
}

}  // namespace tarvolin::py
