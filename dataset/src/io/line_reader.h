// Lines of a byte source, taken through a fixed buffer. A line ends at "\n";
// the "\n" and one "\r" just before it are removed; the last line needs no
// line end. Every line taken is counted, so after a line is returned
// `line_number()` is its one-based number in the file. A line longer than
// `kMaxLineLength` (no real file comes near) is an error as soon as the cap is
// passed: the rest of it is never buffered.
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
  static constexpr std::size_t kMaxLineLength = std::size_t{1} << 20;

  explicit LineReader(ByteSource& source) : source_(source), buffer_(kBufferSize) {}

  // The next line (valid until the next call), nullopt at the end, the
  // source's read error, or a ValueError for a line beyond the cap (after
  // which `line_too_long()` is true and the reader must not be used again).
  Result<std::optional<std::string_view>> next();
  std::uint64_t line_number() const { return line_number_; }
  bool line_too_long() const { return too_long_; }
  // Bytes taken from the source so far.
  std::uint64_t bytes_read() const { return bytes_read_; }

 private:
  Result<std::optional<std::string_view>> finish_line();
  static std::string too_long_text();

  ByteSource& source_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool exhausted_ = false;
  bool too_long_ = false;
  std::string line_;
  std::uint64_t line_number_ = 0;
  std::uint64_t bytes_read_ = 0;
};

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing beyond U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace tarvolin::dataset
