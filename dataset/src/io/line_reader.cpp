#include "dataset/src/io/line_reader.h"

#include <cstring>

namespace tarvolin::dataset {

Result<std::optional<std::string_view>> LineReader::next() {
  line_.clear();
  bool any = false;
  for (;;) {
    if (begin_ == end_) {
      if (exhausted_) break;
      TV_TRY(std::size_t n, source_.read(buffer_.data(), buffer_.size()));
      begin_ = 0;
      end_ = n;
      if (n == 0) {
        exhausted_ = true;
        break;
      }
    }
    any = true;
    const char* start = buffer_.data() + begin_;
    const void* found = std::memchr(start, '\n', end_ - begin_);
    if (found == nullptr) {
      line_.append(start, end_ - begin_);
      begin_ = end_;
      continue;
    }
    std::size_t length = static_cast<const char*>(found) - start;
    line_.append(start, length);
    begin_ += length + 1;
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    ++line_number_;
    return std::optional<std::string_view>(line_);
  }
  if (!any) return std::optional<std::string_view>();
  ++line_number_;
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  return std::optional<std::string_view>(line_);
}

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra;
    std::uint32_t cp;
    if (c >= 0xc2 && c <= 0xdf) {
      extra = 1;
      cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      extra = 2;
      cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (end - p <= extra) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((p[k] & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (p[k] & 0x3f);
    }
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) ||
        (extra == 3 && (cp < 0x10000 || cp > 0x10ffff)))
      return false;
    p += extra + 1;
  }
  return true;
}

}  // namespace tarvolin::dataset
