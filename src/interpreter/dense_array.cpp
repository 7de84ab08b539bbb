/*
 * Sizes shapes with overflow checks, builds row-major strides, and writes index lists as bracketed
 * decimal text.
 */
#include "interpreter/dense_array.h"

#include <utility>

#include "print/number_text.h"

namespace tarvolin {

std::optional<std::uint64_t> checked_shape_size(const std::vector<std::uint64_t>& shape) {
  std::uint64_t size = 1;
  bool overflow = false;
  for (std::uint64_t length : shape) {
    // A zero length makes the size 0 even after an overflow, which is why the loop goes on past
    // one.
    if (length == 0) return 0;
    if (__builtin_mul_overflow(size, length, &size)) overflow = true;
  }
  if (overflow) return std::nullopt;
  return size;
}

DenseArray::DenseArray(std::vector<std::uint64_t> s, std::vector<double> d)
    : shape(std::move(s)), strides(shape.size(), 1), data(std::move(d)) {
  std::uint64_t stride = 1;
  for (std::size_t k = shape.size(); k-- > 0;) {
    strides[k] = stride;
    // Walks from the last axis, so shape [2, 3, 4] gets strides [12, 4, 1]; an overflowing stride
    // saturates at UINT64_MAX.
    if (__builtin_mul_overflow(stride, shape[k], &stride)) stride = UINT64_MAX;
  }
}

std::string index_list_text(const std::uint64_t* items, std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ", ";
    text += uint_text(items[i]);
  }
  text += "]";
  return text;
}

std::string index_list_text(const std::vector<std::uint64_t>& items) {
  return index_list_text(items.data(), items.size());
}

}  // namespace tarvolin
