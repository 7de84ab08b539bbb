// Hands encoded OMMX v1 messages to the Python package `ommx`.
#pragma once

#include <string_view>

#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

// ommx.v1.<type_name>.from_bytes(bytes). The module is imported on every call
// (Python's module cache makes that cheap); any Python exception of the
// import, the attribute lookups or the call passes unchanged.
Result<Ref> ommx_from_bytes(const char* type_name, std::string_view bytes);

}  // namespace tarvolin::py
