// OMMX messages handed to the Python package `ommx`.
#pragma once

#include <string_view>

#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

// `ommx.v1.<type_name>.from_bytes(bytes)`; the import and the call's errors
// are returned unchanged.
Result<Ref> ommx_from_bytes(const char* type_name, std::string_view bytes);

}  // namespace tarvolin::py
