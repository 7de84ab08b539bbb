// Lines of a byte source, taken through a fixed buffer. A line ends at "\n";
// the "\n" and one "\r" just before it are removed; the last line needs no
// line end. Every line taken is counted, so after a line is returned
// `line_number()` is its one-based number in the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/src/io/byte_source.h"

namespace tarvolin::dataset {

class LineReader {
 public:
  static constexpr std::size_t kBufferSize = 8192;

  explicit LineReader(ByteSource& source) : source_(source), buffer_(kBufferSize) {}

  // The next line (valid until the next call), nullopt at the end, or the
  // source's read error.
  Result<std::optional<std::string_view>> next();
  std::uint64_t line_number() const { return line_number_; }

 private:
  ByteSource& source_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool exhausted_ = false;
  std::string line_;
  std::uint64_t line_number_ = 0;
};

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing beyond U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace tarvolin::dataset
