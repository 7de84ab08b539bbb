// Fuzz input as a byte source: the readers pull it in small reads, as they
// would from a pipe.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dataset/src/io/byte_source.h"

namespace tarvolin::fuzz {

class MemorySource final : public dataset::ByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  Result<std::size_t> read(char* buffer, std::size_t capacity) override {
    std::size_t n = std::min({capacity, size_ - at_, kMaxRead});
    if (n > 0) std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return n;
  }

 private:
  static constexpr std::size_t kMaxRead = 4093;  // odd, so reads split lines anywhere
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace tarvolin::fuzz
