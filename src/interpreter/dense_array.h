// An n-dimensional array of 64-bit floats, row-major, owning its elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvolin {

// Product of the lengths (1 for no axes), or nothing when it leaves 64 bits.
std::optional<std::uint64_t> checked_shape_size(const std::vector<std::uint64_t>& shape);

struct DenseArray {
  std::vector<std::uint64_t> shape;
  // Elements per step along each axis (saturating; an axis after a zero-length
  // one is never stepped along).
  std::vector<std::uint64_t> strides;
  std::vector<double> data;

  DenseArray() = default;
  // `data.size()` must equal the product of `shape` (the caller checks).
  DenseArray(std::vector<std::uint64_t> shape, std::vector<double> data);

  std::size_t ndim() const { return shape.size(); }
};

// "[2, 3]": a bracketed, comma-and-blank separated list of decimal numbers.
std::string index_list_text(const std::uint64_t* items, std::size_t count);
std::string index_list_text(const std::vector<std::uint64_t>& items);

}  // namespace tarvolin
