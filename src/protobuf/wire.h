// Protobuf wire format: sizes, an encoder that writes into a buffer sized in
// advance, and a decoder that reports malformed input precisely.
//
// Writers compute the size of what they write first (the `*_size` functions),
// size the output once and then write straight into it with `Encoder`. Readers
// walk the bytes with `Decoder`; every failure is a `DecodeError` with a short
// description and the path of (message, field) pairs it was found under.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvolin::protobuf {

enum class WireType : std::uint8_t {
  Varint = 0,
  SixtyFourBit = 1,
  LengthDelimited = 2,
  StartGroup = 3,
  EndGroup = 4,
  ThirtyTwoBit = 5,
};

// "Varint", "SixtyFourBit", ...: the names decode errors use.
const char* wire_type_name(WireType type);

// ---------------------------------------------------------------- sizes

constexpr std::size_t varint_size(std::uint64_t value) {
  // 1 byte per started group of 7 bits; 0 takes one byte.
  return static_cast<std::size_t>((std::bit_width(value | 1) + 6) / 7);
}

constexpr std::uint64_t make_key(std::uint32_t field, WireType type) {
  return (static_cast<std::uint64_t>(field) << 3) | static_cast<std::uint64_t>(type);
}

constexpr std::size_t key_size(std::uint32_t field) { return varint_size(make_key(field, WireType::Varint)); }

constexpr std::uint64_t zigzag_encode(std::int64_t value) {
  return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}
constexpr std::int64_t zigzag_decode(std::uint64_t value) {
  return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// A field holding `length` bytes of length-delimited content.
constexpr std::size_t delimited_field_size(std::uint32_t field, std::size_t length) {
  return key_size(field) + varint_size(length) + length;
}
constexpr std::size_t varint_field_size(std::uint32_t field, std::uint64_t value) {
  return key_size(field) + varint_size(value);
}
constexpr std::size_t fixed64_field_size(std::uint32_t field) { return key_size(field) + 8; }

// Content sizes of packed runs.
inline std::size_t packed_varint_size(std::span<const std::uint64_t> values) {
  std::size_t n = 0;
  for (std::uint64_t v : values) n += varint_size(v);
  return n;
}
inline std::size_t packed_int64_size(std::span<const std::int64_t> values) {
  std::size_t n = 0;
  for (std::int64_t v : values) n += varint_size(static_cast<std::uint64_t>(v));
  return n;
}
inline std::size_t packed_double_size(std::span<const double> values) { return values.size() * 8; }

// Field sizes of proto3 implicit scalars: nothing when the value is the default.
constexpr std::size_t implicit_uint64_size(std::uint32_t field, std::uint64_t value) {
  return value == 0 ? 0 : varint_field_size(field, value);
}
// A double counts as default only when all its bits are zero (so -0.0 is kept).
inline std::size_t implicit_double_size(std::uint32_t field, double value) {
  return std::bit_cast<std::uint64_t>(value) == 0 ? 0 : fixed64_field_size(field);
}
inline std::size_t implicit_string_size(std::uint32_t field, std::string_view text) {
  return text.empty() ? 0 : delimited_field_size(field, text.size());
}

// ---------------------------------------------------------------- encoder

// Unchecked writes into room already claimed from an Encoder; each returns
// the position after what it wrote.
inline unsigned char* put_varint(unsigned char* p, std::uint64_t value) {
  while (value >= 0x80) {
    *p++ = static_cast<unsigned char>(value | 0x80);
    value >>= 7;
  }
  *p++ = static_cast<unsigned char>(value);
  return p;
}
inline unsigned char* put_fixed64(unsigned char* p, std::uint64_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &value, sizeof value);
  } else {
    for (std::size_t i = 0; i < sizeof value; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
  }
  return p + sizeof value;
}

// Writes into a region whose size was computed in advance. Every write checks
// the room left; running out (a size computed wrongly) is an internal fault,
// never a write past the region.
class Encoder {
 public:
  // Appends `size` bytes to `out` and writes into them.
  Encoder(std::string& out, std::size_t size);
  // Writes into the `size` bytes at `data`.
  Encoder(char* data, std::size_t size)
      : pos_(reinterpret_cast<unsigned char*>(data)), end_(pos_ + size) {}

  // The writes are inline: encoding a large message is mostly these.
  void varint(std::uint64_t value) {
    need(varint_size(value));
    while (value >= 0x80) {
      *pos_++ = static_cast<unsigned char>(value | 0x80);
      value >>= 7;
    }
    *pos_++ = static_cast<unsigned char>(value);
  }
  void key(std::uint32_t field, WireType type) { varint(make_key(field, type)); }
  void fixed64(std::uint64_t value) { little_endian(value); }
  void fixed32(std::uint32_t value) { little_endian(value); }
  void raw(std::string_view bytes) {
    need(bytes.size());
    if (!bytes.empty()) std::memcpy(pos_, bytes.data(), bytes.size());
    pos_ += bytes.size();
  }

  void varint_field(std::uint32_t field, std::uint64_t value) {
    key(field, WireType::Varint);
    varint(value);
  }
  void double_field(std::uint32_t field, double value) {
    key(field, WireType::SixtyFourBit);
    fixed64(std::bit_cast<std::uint64_t>(value));
  }
  void string_field(std::uint32_t field, std::string_view text) {
    delimited_header(field, text.size());
    raw(text);
  }
  // Key and length of a length-delimited field whose content follows.
  void delimited_header(std::uint32_t field, std::size_t length) {
    key(field, WireType::LengthDelimited);
    varint(length);
  }

  void implicit_uint64(std::uint32_t field, std::uint64_t value) {
    if (value != 0) varint_field(field, value);
  }
  void implicit_double(std::uint32_t field, double value) {
    if (std::bit_cast<std::uint64_t>(value) != 0) double_field(field, value);
  }
  void implicit_string(std::uint32_t field, std::string_view text) {
    if (!text.empty()) string_field(field, text);
  }

  // Packed runs; nothing is written for an empty run.
  void packed_varints(std::uint32_t field, std::span<const std::uint64_t> values);
  void packed_int64s(std::uint32_t field, std::span<const std::int64_t> values);
  void packed_doubles(std::uint32_t field, std::span<const double> values);

  // The next `n` bytes, which the caller fills with the put_* writes above:
  // one room check for a whole record instead of one per write.
  unsigned char* claim(std::size_t n) {
    need(n);
    unsigned char* start = pos_;
    pos_ += n;
    return start;
  }

  std::size_t remaining() const { return static_cast<std::size_t>(end_ - pos_); }
  // Checks that the region was filled exactly.
  void finish() const;

 private:
  void need(std::size_t n) const {
    if (static_cast<std::size_t>(end_ - pos_) < n) overflow();
  }
  [[noreturn]] static void overflow();
  template <class Word>
  void little_endian(Word value) {
    need(sizeof(Word));
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(pos_, &value, sizeof(Word));
      pos_ += sizeof(Word);
    } else {
      for (std::size_t i = 0; i < sizeof(Word); ++i) *pos_++ = static_cast<unsigned char>(value >> (8 * i));
    }
  }

  unsigned char* pos_;
  unsigned char* end_;
};

// ---------------------------------------------------------------- decoder

struct DecodeError {
  std::string description;
  // (message name, field name), innermost first.
  std::vector<std::pair<std::string, std::string>> path;

  // "description" or "Outer.field: Inner.field: description".
  std::string to_string() const;
};

// Success, or the first decode error. Success costs one null pointer.
class [[nodiscard]] DecodeStatus {
 public:
  DecodeStatus() = default;
  DecodeStatus(DecodeError error) : error_(std::make_unique<DecodeError>(std::move(error))) {}

  bool ok() const { return error_ == nullptr; }
  explicit operator bool() const { return ok(); }
  const DecodeError& error() const { return *error_; }
  DecodeError take_error() && { return std::move(*error_); }

  // Marks a failure with the message and field it occurred in.
  DecodeStatus&& at(std::string_view message, std::string_view field) &&;

 private:
  std::unique_ptr<DecodeError> error_;
};

inline DecodeStatus decode_failure(std::string description) { return DecodeError{std::move(description), {}}; }

struct FieldKey {
  std::uint32_t field = 0;
  WireType type = WireType::Varint;
};

// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Nesting levels allowed below the top-level message.
inline constexpr int kDefaultRecursionBudget = 100;

// Reads fields from a byte string. Lengths are checked against the bytes left
// in the whole string; a nested message's fields are read until its declared
// length is used up, and a last field running past that length is an error.
class Decoder {
 public:
  explicit Decoder(std::span<const unsigned char> bytes, int budget = kDefaultRecursionBudget)
      : pos_(bytes.data()), limit_(bytes.data() + bytes.size()), end_(limit_), budget_(budget) {}
  explicit Decoder(std::string_view bytes, int budget = kDefaultRecursionBudget)
      : Decoder(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), budget) {}

  // True when the current message (or the whole string at top level) has no
  // more fields.
  bool done() const { return pos_ >= limit_; }
  std::size_t bytes_left() const { return static_cast<std::size_t>(end_ - pos_); }
  int budget() const { return budget_; }

  DecodeStatus read_key(FieldKey& key);
  // "invalid wire type: X (expected Y)" unless the key has the wire type.
  static DecodeStatus expect(const FieldKey& key, WireType type);

  DecodeStatus read_varint(std::uint64_t& value);
  // An enum or int32: the low 32 bits of the varint as a signed number.
  DecodeStatus read_int32(std::int32_t& value);
  DecodeStatus read_fixed64(std::uint64_t& value);
  DecodeStatus read_double(double& value);
  DecodeStatus read_fixed32(std::uint32_t& value);
  // A length-delimited run of raw bytes (a view into the input).
  DecodeStatus read_bytes(std::string_view& bytes);
  // Replaces `text`; on invalid UTF-8 `text` is emptied and the read fails.
  DecodeStatus read_string(std::string& text);
  // Appends the elements of a packed run of varints.
  DecodeStatus read_packed_varints(std::vector<std::uint64_t>& values);

  // Reads one nested message: checks the budget, reads the length, and calls
  // `fields(decoder)` with this decoder limited to the message and the budget
  // less one; `fields` reads until `done()`.
  template <class Fields>
  DecodeStatus read_message(Fields&& fields) {
    const unsigned char* outer_limit = limit_;
    if (auto s = enter_delimited(); !s) return s;
    --budget_;
    DecodeStatus status = fields(*this);
    ++budget_;
    const unsigned char* inner_limit = limit_;
    limit_ = outer_limit;
    if (!status) return status;
    if (pos_ != inner_limit) return decode_failure("delimited length exceeded");
    return {};
  }

  // Skips a field the message does not define (groups included).
  DecodeStatus skip(const FieldKey& key);

 private:
  // Checks the budget, reads a length and limits reading to it.
  DecodeStatus enter_delimited();
  // A length that fits in the bytes left ("buffer underflow" otherwise).
  DecodeStatus read_length(std::size_t& length);
  template <class T>
  DecodeStatus read_little_endian(T& value);
  DecodeStatus skip_group(std::uint32_t field);

  const unsigned char* pos_;
  const unsigned char* limit_;  // end of the current message
  const unsigned char* end_;    // end of the whole byte string
  int budget_;
};

}  // namespace tarvolin::protobuf
