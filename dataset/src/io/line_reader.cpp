/*
 * Splits a byte source into lines by running memchr over a fixed buffer, with begin_ and end_
 * marking the unread part of the buffer between calls. Each line is copied into line_, so the view
 * that is returned stays valid until the next call. finish_line strips one trailing "\r", checks
 * the cap and counts the line. is_valid_utf8 decodes each multibyte sequence and rejects overlong
 * forms, surrogates and code points above U+10FFFF.
 */
#include "dataset/src/io/line_reader.h"

#include <cstring>

namespace tarvolin::dataset {

Result<std::optional<std::string_view>> LineReader::next() {
  // A reader that hit the cap keeps failing, because the rest of that long line was never
  // consumed.
  if (too_long_) return Error::value(too_long_text());
  line_.clear();
  bool any = false;
  for (;;) {
    if (begin_ == end_) {
      if (exhausted_) break;
      TV_TRY(std::size_t n, source_.read(buffer_.data(), buffer_.size()));
      begin_ = 0;
      end_ = n;
      bytes_read_ += n;
      if (n == 0) {
        exhausted_ = true;
        break;
      }
    }
    any = true;
    const char* start = buffer_.data() + begin_;
    const void* found = std::memchr(start, '\n', end_ - begin_);
    std::size_t length = found == nullptr ? end_ - begin_
                                          : static_cast<std::size_t>(static_cast<const char*>(found) - start);
    // One byte more than the cap for a "\r" before the line end.
    if (line_.size() + length > kMaxLineLength + 1) {
      too_long_ = true;
      return Error::value(too_long_text());
    }
    line_.append(start, length);
    if (found == nullptr) {
      begin_ = end_;
      continue;
    }
    begin_ += length + 1;
    return finish_line();
  }
  // any is false only when the source ended with no bytes after the last line end, so "a\n" gives
  // one line and not a second, empty one.
  if (!any) return std::optional<std::string_view>();
  return finish_line();
}

Result<std::optional<std::string_view>> LineReader::finish_line() {
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  // Checked again once the "\r" is gone: a line of kMaxLineLength + 1 bytes gets past the early
  // check, and it fails here unless its last byte was that "\r".
  if (line_.size() > kMaxLineLength) {
    too_long_ = true;
    return Error::value(too_long_text());
  }
  ++line_number_;
  return std::optional<std::string_view>(line_);
}

std::string LineReader::too_long_text() {
  return "Line is longer than " + std::to_string(kMaxLineLength) + " bytes";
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
    // Lead bytes 0xc0 and 0xc1 are left out because they can only start overlong two-byte forms;
    // lead bytes from 0xf5 up are rejected by the final else.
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
    // The lead byte and all `extra` continuation bytes must lie before end.
    if (end - p <= extra) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((p[k] & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (p[k] & 0x3f);
    }
    // For example, E0 80 80 decodes to 0 and fails cp < 0x800, and ED A0 80 decodes to 0xD800, a
    // surrogate.
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) ||
        (extra == 3 && (cp < 0x10000 || cp > 0x10ffff)))
      return false;
    p += extra + 1;
  }
  return true;
}

}  // namespace tarvolin::dataset
