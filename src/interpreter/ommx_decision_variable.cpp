#include "interpreter/ommx_decision_variable.h"

#include <bit>
#include <cstdint>

namespace tarvolin {
namespace {

enum WireType : std::uint32_t { kVarint = 0, kFixed64 = 1, kLength = 2 };

void varint(std::uint64_t value, std::string& out) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

void tag(std::uint32_t field, WireType type, std::string& out) { varint((field << 3) | type, out); }

void fixed64(std::uint64_t bits, std::string& out) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

// A double without explicit presence: left out when it is +0.0.
void implicit_double(std::uint32_t field, double value, std::string& out) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  if (bits == 0) return;
  tag(field, kFixed64, out);
  fixed64(bits, out);
}

void length_delimited(std::uint32_t field, const std::string& payload, std::string& out) {
  tag(field, kLength, out);
  varint(payload.size(), out);
  out += payload;
}

}  // namespace

void append_decision_variable_bytes(const OmmxDecisionVariable& v, std::string& out) {
  if (v.id != 0) {
    tag(1, kVarint, out);
    varint(v.id, out);
  }
  if (v.kind != 0) {
    tag(2, kVarint, out);
    varint(static_cast<std::uint64_t>(static_cast<std::int64_t>(v.kind)), out);
  }
  std::string bound;
  implicit_double(1, v.bound.lower, bound);
  implicit_double(2, v.bound.upper, bound);
  length_delimited(3, bound, out);
  length_delimited(4, v.name, out);
  if (!v.subscripts.empty()) {
    std::string packed;
    for (std::int64_t s : v.subscripts) varint(static_cast<std::uint64_t>(s), packed);
    length_delimited(5, packed, out);
  }
}

std::string encode_decision_variable(const OmmxDecisionVariable& variable) {
  std::string out;
  append_decision_variable_bytes(variable, out);
  return out;
}

}  // namespace tarvolin
