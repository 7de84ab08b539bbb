// Lists, nested lists and float64 arrays of numbers, and dict entries, as the
// instance-data dicts of the benchmark loaders hand them out.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "python/convert.h"
#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

// A list of the converted items, in order.
template <class T, class Convert>
Ref list_into_py(const std::vector<T>& items, Convert&& convert) {
  std::vector<Ref> refs;
  refs.reserve(items.size());
  for (const T& item : items) refs.push_back(convert(item));
  return list_from_refs(std::move(refs));
}

inline Ref floats_into_py(const std::vector<double>& values) {
  return list_into_py(values, f64_into_py);
}
inline Ref u64s_into_py(const std::vector<std::uint64_t>& values) {
  return list_into_py(values, u64_into_py);
}
// A list of lists, one per row.
template <class T, class Convert>
Ref rows_into_py(const std::vector<std::vector<T>>& rows, Convert&& convert) {
  return list_into_py(rows, [&](const std::vector<T>& row) { return list_into_py(row, convert); });
}

// A new, writable, one-dimensional float64 numpy array holding a copy.
Result<Ref> float64_array_into_py(const std::vector<double>& values);

// Pauses Python's cyclic garbage collector while many lists are made (they
// hold only numbers, so no cycle can form); restores it when it was on.
// Pausing may fail and is then skipped, unless the failure must end the call
// (an interrupt, MemoryError): status() has it.
class GcPause {
 public:
  GcPause();
  ~GcPause();
  GcPause(const GcPause&) = delete;
  GcPause& operator=(const GcPause&) = delete;

  Status status() const;

 private:
  void failed();

  Ref gc_;
  bool was_enabled_ = false;
  std::optional<Error> fatal_;
};

// dict[key] = value.
Status set_dict_item(PyObject* dict, const char* key, Ref value);

}  // namespace tarvolin::py
