// numpy arrays made from row-major data.
#pragma once

#include <cstdint>
#include <vector>

#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

// A new float64 (or uint64) array owning a copy of row-major `data`.
Result<Ref> float_array(const std::vector<double>& data, const std::vector<std::uint64_t>& shape);
Result<Ref> float_vector(const std::vector<double>& data);
Result<Ref> uint_matrix(const std::vector<std::uint64_t>& data, std::uint64_t rows,
                        std::uint64_t columns);

}  // namespace tarvolin::py
