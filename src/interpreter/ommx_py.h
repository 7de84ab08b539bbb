// OMMX messages handed to the Python package `ommx`.
#pragma once

#include <cstddef>
#include <string_view>

#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

// `ommx.v1.<type_name>.from_bytes(bytes)`; the import and the call's errors
// are returned unchanged.
Result<Ref> ommx_from_bytes(const char* type_name, std::string_view bytes);
// The same for a `bytes` object.
Result<Ref> ommx_from_bytes_object(const char* type_name, const Ref& data);

// A new `bytes` object of `size` bytes, not yet filled, and its buffer (which
// stays where it is while the object lives, also without the lock).
struct UnfilledBytes {
  Ref object;
  char* data = nullptr;
};
Result<UnfilledBytes> new_unfilled_bytes(std::size_t size);

}  // namespace tarvolin::py
