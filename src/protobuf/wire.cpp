/*
 * Out-of-line parts of the protobuf wire layer: wire type names for error text, the Encoder that
 * appends to a string, its packed-run writers and its exactness check, and the Decoder's field
 * readers. Packed writes compute the run's content size first, so the length prefix matches the
 * bytes that follow. After all writes, callers call finish() to catch a size computed too large.
 * Decoder readers return a DecodeStatus holding the first failure, and callers add (message,
 * field) context with at() while unwinding. Nesting depth is bounded by a budget that
 * enter_delimited, skip and skip_group check.
 */
#include "protobuf/wire.h"

#include "util/error.h"

namespace tarvolin::protobuf {

const char* wire_type_name(WireType type) {
  switch (type) {
    case WireType::Varint: return "Varint";
    case WireType::SixtyFourBit: return "SixtyFourBit";
    case WireType::LengthDelimited: return "LengthDelimited";
    case WireType::StartGroup: return "StartGroup";
    case WireType::EndGroup: return "EndGroup";
    case WireType::ThirtyTwoBit: return "ThirtyTwoBit";
  }
  // Reached only for a value outside the enumerators; read_key rejects wire types above 5 before
  // casting, so a decoded key never gets here.
  return "?";
}

// ---------------------------------------------------------------- encoder

Encoder::Encoder(std::string& out, std::size_t size) {
  const std::size_t old = out.size();
  out.resize(old + size);
  // pos_ is taken after the resize because resizing may reallocate; `out` must not be resized
  // again while this encoder writes into it.
  pos_ = reinterpret_cast<unsigned char*>(out.data()) + old;
  end_ = pos_ + size;
}

// need() calls this whenever a write would pass end_, so a wrong size estimate throws instead of
// writing past the region.
void Encoder::overflow() { throw InternalFault("protobuf encoder: size computed too small"); }

void Encoder::packed_varints(std::uint32_t field, std::span<const std::uint64_t> values) {
  // An empty run writes no key or length either, so the caller's size estimate must count nothing
  // for it.
  if (values.empty()) return;
  delimited_header(field, packed_varint_size(values));
  for (std::uint64_t v : values) varint(v);
}

void Encoder::packed_int64s(std::uint32_t field, std::span<const std::int64_t> values) {
  if (values.empty()) return;
  delimited_header(field, packed_int64_size(values));
  // A negative int64 is cast, not zigzagged, so it takes ten bytes, which is also how
  // packed_int64_size counts it.
  for (std::int64_t v : values) varint(static_cast<std::uint64_t>(v));
}

void Encoder::packed_doubles(std::uint32_t field, std::span<const double> values) {
  if (values.empty()) return;
  delimited_header(field, packed_double_size(values));
  // bit_cast keeps the exact bits, so -0.0 and NaN payloads are written unchanged.
  for (double v : values) fixed64(std::bit_cast<std::uint64_t>(v));
}

void Encoder::finish() const {
  // Stopping short of end_ leaves bytes of the region unwritten; with the appending constructor
  // those are the zeros added by resize.
  if (pos_ != end_) throw InternalFault("protobuf encoder: size computed too large");
}

// ---------------------------------------------------------------- decoder

std::string DecodeError::to_string() const {
  std::string text;
  // The path is stored innermost first, so it is walked in reverse: [("Inner","x"),("Outer","y")]
  // gives "Outer.y: Inner.x: description".
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    text += it->first;
    text += '.';
    text += it->second;
    text += ": ";
  }
  return text + description;
}

DecodeStatus&& DecodeStatus::at(std::string_view message, std::string_view field) && {
  // On success nothing is recorded, so chaining at() onto an ok status costs nothing.
  if (error_) error_->path.emplace_back(std::string(message), std::string(field));
  return std::move(*this);
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t n;
    std::uint32_t cp;
    // n counts the continuation bytes; leads C0 and C1 could only start overlong two-byte forms
    // and fall to the else branch.
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;  // continuation byte, C0/C1 overlong leads, F5..FF
    }
    // end - p includes the lead byte, so `<= n` means fewer than n continuation bytes remain; for
    // example, lead E2 with one byte after it gives 2 <= 2 and fails.
    if (static_cast<std::size_t>(end - p) <= n) return false;
    for (std::size_t i = 1; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // A three-byte form below U+0800 or a four-byte form below U+10000 is overlong; an F4 lead
    // with high continuation bits can exceed U+10FFFF.
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    p += n + 1;
  }
  return true;
}

DecodeStatus Decoder::read_varint(std::uint64_t& value) {
  std::uint64_t result = 0;
  for (int i = 0; i < 10; ++i) {
    if (pos_ >= end_) return decode_failure("invalid varint");
    const unsigned char byte = *pos_++;
    // Nine bytes carry 63 bits, so the tenth may only supply bit 63 and must be 0 or 1.
    if (i == 9 && byte > 1) return decode_failure("invalid varint");
    result |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
    if (byte < 0x80) {
      value = result;
      return {};
    }
  }
  return decode_failure("invalid varint");
}

DecodeStatus Decoder::read_key(FieldKey& key) {
  std::uint64_t raw;
  if (auto s = read_varint(raw); !s) return s;
  // A key is a 32-bit value; the field number is then raw >> 3, at most 2^29 - 1.
  if (raw > 0xFFFFFFFFu) return decode_failure("invalid key value: " + std::to_string(raw));
  const auto type = static_cast<unsigned>(raw & 7);
  if (type > 5) return decode_failure("invalid wire type value: " + std::to_string(type));
  const auto field = static_cast<std::uint32_t>(raw >> 3);
  if (field == 0) return decode_failure("invalid tag value: 0");
  key = {field, static_cast<WireType>(type)};
  return {};
}

DecodeStatus Decoder::expect(const FieldKey& key, WireType type) {
  if (key.type == type) return {};
  return decode_failure(std::string("invalid wire type: ") + wire_type_name(key.type) + " (expected " +
                        wire_type_name(type) + ")");
}

DecodeStatus Decoder::read_int32(std::int32_t& value) {
  std::uint64_t raw;
  if (auto s = read_varint(raw); !s) return s;
  // Taking the low 32 bits lets a negative int32, written as a sign-extended ten-byte varint, read
  // back: 0xFFFFFFFFFFFFFFFF gives 0xFFFFFFFF, which is -1.
  value = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw));
  return {};
}

template <class T>
DecodeStatus Decoder::read_little_endian(T& value) {
  // This checks against the end of the whole string, not limit_; a fixed field that runs past its
  // message's length is caught later by read_message's position check.
  if (bytes_left() < sizeof(T)) return decode_failure("buffer underflow");
  T v = 0;
  // Casting to T before shifting keeps the shift in T's width, so shifts of 32 or more are defined
  // for 64-bit values.
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(static_cast<T>(pos_[i]) << (8 * i));
  pos_ += sizeof(T);
  value = v;
  return {};
}

DecodeStatus Decoder::read_fixed64(std::uint64_t& value) { return read_little_endian(value); }

DecodeStatus Decoder::read_double(double& value) {
  std::uint64_t bits;
  if (auto s = read_fixed64(bits); !s) return s;
  value = std::bit_cast<double>(bits);
  return {};
}

DecodeStatus Decoder::read_fixed32(std::uint32_t& value) { return read_little_endian(value); }

DecodeStatus Decoder::read_length(std::size_t& length) {
  std::uint64_t raw;
  if (auto s = read_varint(raw); !s) return s;
  if (raw > bytes_left()) return decode_failure("buffer underflow");
  length = static_cast<std::size_t>(raw);
  return {};
}

DecodeStatus Decoder::read_bytes(std::string_view& bytes) {
  std::size_t length;
  if (auto s = read_length(length); !s) return s;
  // The view points into the input bytes and is valid only while they are.
  bytes = std::string_view(reinterpret_cast<const char*>(pos_), static_cast<std::size_t>(length));
  pos_ += length;
  return {};
}

DecodeStatus Decoder::read_string(std::string& text) {
  std::string_view bytes;
  if (auto s = read_bytes(bytes); !s) return s;
  if (!is_valid_utf8(bytes)) {
    text.clear();
    return decode_failure("invalid string value: data is not UTF-8 encoded");
  }
  text.assign(bytes);
  return {};
}

DecodeStatus Decoder::read_packed_varints(std::vector<std::uint64_t>& values) {
  std::size_t length;
  if (auto s = read_length(length); !s) return s;
  const unsigned char* run_end = pos_ + length;
  while (pos_ < run_end) {
    std::uint64_t v;
    if (auto s = read_varint(v); !s) return s;
    values.push_back(v);
  }
  // The last varint may run past run_end, which the loop condition alone would not notice.
  if (pos_ != run_end) return decode_failure("delimited length exceeded");
  return {};
}

DecodeStatus Decoder::enter_delimited() {
  if (budget_ <= 0) return decode_failure("recursion limit reached");
  std::size_t length;
  if (auto s = read_length(length); !s) return s;
  // Only limit_ changes here; read_message saved the outer limit beforehand and restores it
  // afterwards.
  limit_ = pos_ + length;
  return {};
}

DecodeStatus Decoder::skip(const FieldKey& key) {
  // Checking here stops deeply nested groups inside skipped fields from recursing without bound.
  if (budget_ <= 0) return decode_failure("recursion limit reached");
  switch (key.type) {
    case WireType::Varint: {
      std::uint64_t ignored;
      return read_varint(ignored);
    }
    case WireType::SixtyFourBit:
      if (bytes_left() < 8) return decode_failure("buffer underflow");
      pos_ += 8;
      return {};
    case WireType::LengthDelimited: {
      std::string_view ignored;
      return read_bytes(ignored);
    }
    case WireType::StartGroup: return skip_group(key.field);
    // An end group tag read outside skip_group has no matching start.
    case WireType::EndGroup: return decode_failure("unexpected end group tag");
    case WireType::ThirtyTwoBit:
      if (bytes_left() < 4) return decode_failure("buffer underflow");
      pos_ += 4;
      return {};
  }
  return decode_failure("invalid wire type value");
}

DecodeStatus Decoder::skip_group(std::uint32_t field) {
  // Each group level uses one budget unit. The loop exits only by break, so the unit is restored
  // on every path.
  --budget_;
  DecodeStatus status;
  for (;;) {
    FieldKey inner;
    if (status = read_key(inner); !status) break;
    if (inner.type == WireType::EndGroup) {
      if (inner.field != field) status = decode_failure("unexpected end group tag");
      break;
    }
    if (status = skip(inner); !status) break;
  }
  ++budget_;
  return status;
}

}  // namespace tarvolin::protobuf
