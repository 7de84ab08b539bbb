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

AllowThreads::AllowThreads() : state_(PyEval_SaveThread()), depth_(gil_depth) { gil_depth = 0; }

AllowThreads::~AllowThreads() {
  PyEval_RestoreThread(state_);
  gil_depth = depth_;
}

}  // namespace tarvolin::py
