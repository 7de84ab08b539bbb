/*
 * Checks the protobuf wire layer on its own: varint and zigzag coding, the Encoder that writes
 * into a region sized in advance, and the Decoder's reads and its error reports. Sizes come from
 * the *_size helpers and are handed to the Encoder, which throws InternalFault if a write overruns
 * the region or finish() finds it not yet filled. read_nested is a small hand-written message
 * reader. It shows how a Decoder is driven: read a key, check its wire type with Decoder::expect,
 * read the value or skip it, and use at() to prefix any error with the "Message.field" it happened
 * in.
 */
#include "protobuf/wire.h"

#include <gtest/gtest.h>

#include "util/error.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tarvolin::protobuf {
namespace {

// Builds a byte string from integer byte values, so that bytes above 0x7F and zero bytes can be
// written without escapes.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

struct VarintCase {
  std::uint64_t value;
  std::string encoded;
};

void PrintTo(const VarintCase& c, std::ostream* os) { *os << c.value; }

class VarintTable : public ::testing::TestWithParam<VarintCase> {};

// Each case checks three things: the size varint_size predicts, the encoding the Encoder produces,
// and a decode that consumes every byte. The Encoder gets exactly the expected size, so an
// encoding that ran longer or shorter would also throw.
TEST_P(VarintTable, EncodesShortestAndDecodesBack) {
  const auto& c = GetParam();
  EXPECT_EQ(varint_size(c.value), c.encoded.size());
  std::string out;
  Encoder e(out, c.encoded.size());
  e.varint(c.value);
  e.finish();
  EXPECT_EQ(out, c.encoded);
  Decoder d(out);
  std::uint64_t back = 0;
  ASSERT_TRUE(d.read_varint(back));
  EXPECT_EQ(back, c.value);
  EXPECT_TRUE(d.done());
}

INSTANTIATE_TEST_SUITE_P(
    Wire, VarintTable,
    ::testing::Values(VarintCase{0, bytes({0})}, VarintCase{1, bytes({1})}, VarintCase{127, bytes({0x7F})},
                      VarintCase{128, bytes({0x80, 0x01})}, VarintCase{300, bytes({0xAC, 0x02})},
                      VarintCase{std::numeric_limits<std::uint64_t>::max(),
                                 bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})}));

// Zigzag interleaves signs (0→0, -1→1, 1→2), so the most negative int64 lands on the largest
// uint64. The loop checks that decoding undoes encoding, including at the int64 maximum.
TEST(Wire, ZigzagMapsSmallMagnitudesToSmallNumbers) {
  EXPECT_EQ(zigzag_encode(0), 0u);
  EXPECT_EQ(zigzag_encode(-1), 1u);
  EXPECT_EQ(zigzag_encode(1), 2u);
  EXPECT_EQ(zigzag_encode(std::numeric_limits<std::int64_t>::min()), std::numeric_limits<std::uint64_t>::max());
  for (std::int64_t v : {0LL, -1LL, 5LL, -123456789LL, std::numeric_limits<long long>::max()})
    EXPECT_EQ(zigzag_decode(zigzag_encode(v)), v);
}

// The total is summed from the same size helpers the writes rely on. finish() throws if the writes
// do not fill exactly this size, so the test also checks the size functions against the writer.
TEST(Wire, FieldsAndPackedRunsMatchTheirComputedSizes) {
  const std::vector<std::uint64_t> ids{1, 300, 0};
  const std::vector<std::int64_t> subs{-1, 2};
  const std::vector<double> values{1.5, -0.0};
  const std::size_t size = implicit_uint64_size(1, 0) + implicit_uint64_size(1, 5) + implicit_double_size(2, 0.0) +
                           implicit_double_size(3, -0.0) + implicit_string_size(4, "ab") +
                           delimited_field_size(5, packed_varint_size(ids)) +
                           delimited_field_size(6, packed_int64_size(subs)) +
                           delimited_field_size(7, packed_double_size(values));
  std::string out;
  Encoder e(out, size);
  // An implicit field equal to its default is left out. So the first output bytes come from the
  // value 5, and the 0.0 double on field 2 writes nothing.
  e.implicit_uint64(1, 0);
  e.implicit_uint64(1, 5);
  e.implicit_double(2, 0.0);
  e.implicit_double(3, -0.0);  // not all bits zero: written
  e.implicit_string(4, "ab");
  e.packed_varints(5, ids);
  e.packed_int64s(6, subs);
  e.packed_doubles(7, values);
  e.finish();
  // The offsets follow from the fields that were written: 2 bytes for field 1, 9 for the fixed64
  // -0.0 on field 3, 4 for the string, 6 for the packed ids (300 takes two varint bytes), then 13
  // for the packed int64s.
  EXPECT_EQ(out.substr(0, 2), bytes({0x08, 0x05}));
  EXPECT_EQ(out.substr(2, 9), bytes({0x19, 0, 0, 0, 0, 0, 0, 0, 0x80}));
  EXPECT_EQ(out.substr(11, 4), bytes({0x22, 2, 'a', 'b'}));
  EXPECT_EQ(out.substr(15, 6), bytes({0x2A, 4, 1, 0xAC, 0x02, 0}));
  // -1 as int64 takes ten bytes (no zigzag).
  EXPECT_EQ(out.substr(21, 13), bytes({0x32, 11, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 2}));

  // The decoder sees only the fields that were written, so the first key is field 1 holding 5, and
  // the second key leads to the -0.0 double.
  Decoder d(out);
  FieldKey key;
  ASSERT_TRUE(d.read_key(key));
  EXPECT_EQ(key.field, 1u);
  EXPECT_EQ(key.type, WireType::Varint);
  std::uint64_t v;
  ASSERT_TRUE(d.read_varint(v));
  ASSERT_TRUE(d.read_key(key));
  double dbl;
  ASSERT_TRUE(d.read_double(dbl));
  EXPECT_TRUE(std::signbit(dbl));
  ASSERT_TRUE(d.read_key(key));
  std::string text;
  ASSERT_TRUE(d.read_string(text));
  EXPECT_EQ(text, "ab");
  ASSERT_TRUE(d.read_key(key));
  std::vector<std::uint64_t> back;
  ASSERT_TRUE(d.read_packed_varints(back));
  EXPECT_EQ(back, ids);
}

// A region of one byte cannot hold 300, which needs two varint bytes. A region of two bytes that
// gets only one byte throws at finish() instead.
TEST(Wire, EncoderRefusesToWritePastItsRegion) {
  std::string out;
  Encoder e(out, 1);
  EXPECT_THROW(e.varint(300), InternalFault);
  Encoder short_of(out, 2);
  short_of.varint(1);
  EXPECT_THROW(short_of.finish(), InternalFault);
}

// Reads every field of a message; field 1 is a nested message of the same
// shape, field 2 a string, field 3 a varint, others are skipped.
DecodeStatus read_nested(Decoder& d) {
  // Field 1 recurses through read_message, and this recursion is what the nesting budget counts.
  // Errors from skip() come back without a field prefix, so faults in unknown fields carry no
  // path.
  while (!d.done()) {
    FieldKey key;
    if (auto s = d.read_key(key); !s) return s;
    switch (key.field) {
      case 1: {
        // The wire type is checked before reading, so a known field sent with another wire type
        // fails with "invalid wire type" and never reaches the value read.
        if (auto s = Decoder::expect(key, WireType::LengthDelimited); !s) return std::move(s).at("Node", "child");
        if (auto s = d.read_message(read_nested); !s) return std::move(s).at("Node", "child");
        break;
      }
      case 2: {
        std::string text;
        if (auto s = Decoder::expect(key, WireType::LengthDelimited); !s) return std::move(s).at("Node", "name");
        if (auto s = d.read_string(text); !s) return std::move(s).at("Node", "name");
        break;
      }
      case 3: {
        std::uint64_t v;
        if (auto s = Decoder::expect(key, WireType::Varint); !s) return std::move(s).at("Node", "value");
        if (auto s = d.read_varint(v); !s) return std::move(s).at("Node", "value");
        break;
      }
      default:
        if (auto s = d.skip(key); !s) return s;
    }
  }
  return {};
}

// Collapses a decode to "ok" or the error's full text, path included, so the tables can compare
// plain strings.
std::string decode_text(const std::string& input) {
  Decoder d(input);
  DecodeStatus s = read_nested(d);
  return s ? "ok" : s.error().to_string();
}

struct MalformedCase {
  const char* what;
  std::string input;
  std::string message;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.what; }

class MalformedTable : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedTable, ReportsTheFault) { EXPECT_EQ(decode_text(GetParam().input), GetParam().message); }

// Only faults inside the known fields 1 to 3 gain a "Node.…" prefix. Keys, groups and skipped
// fixed-width values of unknown fields report bare messages. In the first key case, the sixth byte
// 0x01 carries bit 35, so the key is 2^35 = 34359738368.
INSTANTIATE_TEST_SUITE_P(
    Wire, MalformedTable,
    ::testing::Values(
        MalformedCase{"empty input", "", "ok"},
        MalformedCase{"key above 32 bits", bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}),
                      "invalid key value: 34359738368"},
        MalformedCase{"wire type 6", bytes({0x0E}), "invalid wire type value: 6"},
        MalformedCase{"wire type 7", bytes({0x0F}), "invalid wire type value: 7"},
        MalformedCase{"field number 0", bytes({0x00}), "invalid tag value: 0"},
        MalformedCase{"end group outside a group", bytes({0x2C}), "unexpected end group tag"},
        MalformedCase{"end group of another field", bytes({0x2B, 0x34}), "unexpected end group tag"},
        MalformedCase{"unclosed group", bytes({0x2B, 0x30, 0x01}), "invalid varint"},
        MalformedCase{"skipped group", bytes({0x2B, 0x30, 0x01, 0x2C, 0x18, 0x01}), "ok"},
        MalformedCase{"string past the end", bytes({0x12, 0x05, 'a'}), "Node.name: buffer underflow"},
        MalformedCase{"skipped fixed64 past the end", bytes({0x21, 1, 2}), "buffer underflow"},
        MalformedCase{"skipped fixed32 past the end", bytes({0x25, 1, 2}), "buffer underflow"},
        MalformedCase{"varint past the end", bytes({0x18, 0x80}), "Node.value: invalid varint"},
        MalformedCase{"tenth varint byte above 1",
                      bytes({0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}),
                      "Node.value: invalid varint"},
        MalformedCase{"eleven varint bytes",
                      bytes({0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x00}),
                      "Node.value: invalid varint"},
        MalformedCase{"wrong wire type of a known field", bytes({0x19, 0, 0, 0, 0, 0, 0, 0, 0}),
                      "Node.value: invalid wire type: SixtyFourBit (expected Varint)"},
        MalformedCase{"nested field running past its message", bytes({0x0A, 0x01, 0x18, 0x05}),
                      "Node.child: delimited length exceeded"},
        MalformedCase{"nested message past the end", bytes({0x0A, 0x03, 0x18}), "Node.child: buffer underflow"},
        MalformedCase{"error inside a nested message", bytes({0x0A, 0x03, 0x12, 0x01, 0xFF}),
                      "Node.child: Node.name: invalid string value: data is not UTF-8 encoded"}));

struct Utf8Case {
  std::string text;
  bool valid;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class Utf8Table : public ::testing::TestWithParam<Utf8Case> {};

// is_valid_utf8 rejects overlong forms, surrogates, code points above U+10FFFF, and stray,
// truncated or malformed continuation bytes. The empty string counts as valid.
TEST_P(Utf8Table, IsStrict) { EXPECT_EQ(is_valid_utf8(GetParam().text), GetParam().valid); }

INSTANTIATE_TEST_SUITE_P(Wire, Utf8Table,
                         ::testing::Values(Utf8Case{"", true}, Utf8Case{"plain", true},
                                           Utf8Case{"\xC3\xA9", true},               // é
                                           Utf8Case{"\xE2\x82\xAC", true},           // €
                                           Utf8Case{"\xF0\x9F\x98\x80", true},       // U+1F600
                                           Utf8Case{"\xF4\x8F\xBF\xBF", true},       // U+10FFFF
                                           Utf8Case{"\xC0\xAF", false},              // overlong '/'
                                           Utf8Case{"\xE0\x80\xAF", false},          // overlong
                                           Utf8Case{"\xF0\x80\x80\xAF", false},      // overlong
                                           Utf8Case{"\xED\xA0\x80", false},          // surrogate D800
                                           Utf8Case{"\xF4\x90\x80\x80", false},      // above U+10FFFF
                                           Utf8Case{"\x80", false},                  // lone continuation
                                           Utf8Case{"\xE2\x82", false},              // truncated
                                           Utf8Case{"\xC3\x28", false}));            // bad continuation

// Each pass wraps the previous message as field 1 of a new one. The length prefix is sized exactly
// by varint_size, so `levels` calls give `levels` nested child messages.
std::string nested_chain(int levels) {
  std::string inner;
  for (int i = 0; i < levels; ++i) {
    std::string outer;
    outer.push_back(0x0A);
    std::string len;
    Encoder(len, varint_size(inner.size())).varint(inner.size());
    outer += len + inner;
    inner = outer;
  }
  return inner;
}

// The message is found with find rather than compared whole, because the error text carries one
// "Node.child" prefix for every level it passed through.
TEST(Wire, NestingBudgetAllowsOneHundredLevels) {
  EXPECT_EQ(decode_text(nested_chain(100)), "ok");
  const std::string too_deep = decode_text(nested_chain(101));
  EXPECT_NE(too_deep.find("recursion limit reached"), std::string::npos) << too_deep;
}

// Skipped groups use the same budget as nested messages. Dropping the first and last byte leaves
// 100 start tags and 100 end tags, which is within the limit.
TEST(Wire, SkippedGroupsCountAgainstTheBudget) {
  // 101 nested groups of the unknown field 5 inside each other.
  std::string input;
  for (int i = 0; i < 101; ++i) input.push_back(0x2B);
  for (int i = 0; i < 101; ++i) input.push_back(0x2C);
  EXPECT_EQ(decode_text(input), "recursion limit reached");
  EXPECT_EQ(decode_text(input.substr(1, 200)), "ok");
}

// Varint keys (0x08) are read one value at a time, while the length-delimited key (0x0A) is read
// as a packed run. read_packed_varints appends to the vector, so the values come out in wire
// order: 7, then 1 and 2, then 9.
TEST(Wire, RepeatedVarintsMayComeSingleOrPacked) {
  std::string input = bytes({0x08, 0x07, 0x0A, 0x02, 0x01, 0x02, 0x08, 0x09});
  Decoder d(input);
  std::vector<std::uint64_t> values;
  while (!d.done()) {
    FieldKey key;
    ASSERT_TRUE(d.read_key(key));
    if (key.type == WireType::Varint) {
      std::uint64_t v;
      ASSERT_TRUE(d.read_varint(v));
      values.push_back(v);
    } else {
      ASSERT_TRUE(d.read_packed_varints(values));
    }
  }
  EXPECT_EQ(values, (std::vector<std::uint64_t>{7, 1, 2, 9}));
}

// The declared run length is 2, but the second varint starts at its last byte and needs one byte
// more. That reports a length overrun, not a buffer underflow.
TEST(Wire, PackedRunWhoseLastVarintOverrunsItsLength) {
  std::string input = bytes({0x02, 0x01, 0x80, 0x01});
  Decoder d(input);
  std::vector<std::uint64_t> values;
  const DecodeStatus s = d.read_packed_varints(values);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().description, "delimited length exceeded");
}

// On a UTF-8 failure read_string leaves the target empty and drops its old contents.
TEST(Wire, InvalidStringEmptiesTheField) {
  std::string input = bytes({0x02, 0xC0, 0xAF});
  Decoder d(input);
  std::string text = "old";
  ASSERT_FALSE(d.read_string(text));
  EXPECT_EQ(text, "");
}

// A ten-byte varint with every value bit set is truncated to its low 32 bits, which read as -1.
// The next single-byte varint still reads as 7, so the whole ten-byte varint was consumed.
TEST(Wire, Int32KeepsTheLowBitsSigned) {
  std::string input = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x07});
  Decoder d(input);
  std::int32_t v;
  ASSERT_TRUE(d.read_int32(v));
  EXPECT_EQ(v, -1);
  ASSERT_TRUE(d.read_int32(v));
  EXPECT_EQ(v, 7);
}

}  // namespace
}  // namespace tarvolin::protobuf
