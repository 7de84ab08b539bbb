// The model schema's codec (byte-exact nodes, the decoder's refusals of
// malformed input), the writer's node tables and its refusals.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "model/builders.h"
#include "model/condition.h"
#include "model/subscript.h"
#include "protobuf/model_protobuf.h"
#include "protobuf/model_reader.h"
#include "protobuf/model_schema.h"
#include "protobuf/model_writer.h"
#include "model_fixtures.h"
#include "tree_fixtures.h"

namespace tarvolin::protobuf {
namespace {

using testing::E;
using testing::I;
using testing::P;
using testing::V;

std::string hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string unhex(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i + 1 < text.size() + 1; i += 3) {
    out += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
  }
  return out;
}

template <class M>
pb::ExprNode node(M member) {
  pb::ExprNode n;
  n.kind = std::move(member);
  return n;
}

// ---------------------------------------------------------------- nodes

struct NodeCase {
  const char* name;
  pb::ExprNode node;
  const char* bytes;
};

void PrintTo(const NodeCase& c, std::ostream* os) { *os << c.name; }

class NodeBytes : public ::testing::TestWithParam<NodeCase> {};

TEST_P(NodeBytes, AreTheSchemasOwn) { EXPECT_EQ(hex(pb::encode_node(GetParam().node)), GetParam().bytes); }

pb::Bound bound(std::int32_t type, std::uint64_t id) { return pb::Bound{type, id}; }

INSTANTIATE_TEST_SUITE_P(
    Schema, NodeBytes,
    ::testing::Values(
        NodeCase{"integer 5", node(pb::NumberLit{2, 5}), "0A 04 08 02 10 05"},
        NodeCase{"integer 0", node(pb::NumberLit{2, 0}), "0A 02 08 02"},
        NodeCase{"integer -1", node(pb::NumberLit{2, ~std::uint64_t{0}}),
                 "0A 0D 08 02 10 FF FF FF FF FF FF FF FF FF 01"},
        NodeCase{"float 1", node(pb::NumberLit{1, std::bit_cast<std::uint64_t>(1.0)}),
                 "0A 0C 08 01 10 80 80 80 80 80 80 80 F8 3F"},
        NodeCase{"float -0", node(pb::NumberLit{1, std::bit_cast<std::uint64_t>(-0.0)}),
                 "0A 0D 08 01 10 80 80 80 80 80 80 80 80 80 01"},
        NodeCase{"placeholder", node(pb::Placeholder{"a", 1}), "12 05 0A 01 61 10 01"},
        NodeCase{"binary variable", node(pb::DecisionVar{1, "x", {}, {}, {}}), "1A 05 08 01 12 01 78"},
        NodeCase{"integer variable", node(pb::DecisionVar{2, "n", {}, bound(1, 0), bound(1, 1)}),
                 "1A 0F 08 02 12 01 6E 22 02 08 01 2A 04 08 01 10 01"},
        NodeCase{"array length", node(pb::ArrayLength{1, 0, 0}), "22 02 08 01"},
        NodeCase{"abs", node(pb::UnaryOp{1, 3}), "2A 04 08 01 10 03"},
        NodeCase{"less than or equal", node(pb::BinaryOp{6, 0, 1}), "32 04 08 06 18 01"},
        NodeCase{"add", node(pb::CommutativeOp{1, {0, 1, 2}}), "3A 07 08 01 12 03 00 01 02"},
        NodeCase{"element over a range", node(pb::Element{"i", 0, pb::Range{0, 1}}),
                 "42 07 0A 01 69 22 02 10 01"},
        NodeCase{"subscript", node(pb::Subscript{0, 1, 0, {1}}), "4A 05 10 01 22 01 01"},
        NodeCase{"sum", node(pb::ReductionOp{1, pb::Index{2, std::nullopt}, 3}),
                 "52 08 08 01 12 02 08 02 18 03"},
        NodeCase{"kindless", pb::ExprNode{}, ""},
        NodeCase{"index naming node 0 as condition", node(pb::ReductionOp{1, pb::Index{0, 0}, 0}),
                 "52 06 08 01 12 02 10 00"}));

// ---------------------------------------------------------------- decoder

struct DecodeCase {
  const char* name;
  const char* bytes;
  const char* description;  // empty: decodes
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class HeaderDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(HeaderDecoding, FollowsTheWireRules) {
  pb::Header header;
  DecodeStatus s = pb::decode_header(unhex(GetParam().bytes), header);
  if (*GetParam().description == '\0') {
    EXPECT_TRUE(s.ok()) << s.error().to_string();
  } else {
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().description, GetParam().description);
  }
}

std::string nested_groups(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "3B ";  // start group, field 7
  for (int i = 0; i < levels; ++i) text += "3C ";  // end group, field 7
  if (!text.empty()) text.pop_back();
  return text;
}

const std::string kGroups100 = nested_groups(100);
const std::string kGroups101 = nested_groups(101);

INSTANTIATE_TEST_SUITE_P(
    Schema, HeaderDecoding,
    ::testing::Values(
        DecodeCase{"empty", "", ""},
        DecodeCase{"key above 32 bits", "80 80 80 80 10", "invalid key value: 4294967296"},
        DecodeCase{"wire type 6", "0E", "invalid wire type value: 6"},
        DecodeCase{"wire type 7", "0F", "invalid wire type value: 7"},
        DecodeCase{"field 0", "00", "invalid tag value: 0"},
        DecodeCase{"end group outside a group", "3C", "unexpected end group tag"},
        DecodeCase{"end group of another field", "3B 44", "unexpected end group tag"},
        DecodeCase{"unclosed group", "3B 38 01", "invalid varint"},
        DecodeCase{"length past the end", "0A 05 61", "buffer underflow"},
        DecodeCase{"skipped fixed64 past the end", "39 01 02", "buffer underflow"},
        DecodeCase{"field past its message", "32 02 0A 02 61 62", "delimited length exceeded"},
        DecodeCase{"varint past the end", "10 80", "invalid varint"},
        DecodeCase{"eleven-byte varint", "10 FF FF FF FF FF FF FF FF FF FF 01", "invalid varint"},
        DecodeCase{"tenth varint byte above 1", "10 FF FF FF FF FF FF FF FF FF 02", "invalid varint"},
        DecodeCase{"tenth varint byte 1", "10 FF FF FF FF FF FF FF FF FF 01", ""},
        DecodeCase{"wrong wire type of a known field", "11 00 00 00 00 00 00 00 00",
                   "invalid wire type: SixtyFourBit (expected Varint)"},
        DecodeCase{"message with a varint", "30 01", "invalid wire type: Varint (expected LengthDelimited)"},
        DecodeCase{"map with a varint", "1A 02 28 01",
                   "invalid wire type: Varint (expected LengthDelimited)"},
        DecodeCase{"packed ids as single varints", "32 0D 1A 0B 3A 09 08 01 10 00 12 01 01 10 02", ""},
        DecodeCase{"packed ids as fixed32", "32 0B 1A 09 3A 07 08 01 15 00 00 00 00", "invalid wire type: ThirtyTwoBit (expected Varint)"},
        DecodeCase{"surrogate in a string", "0A 03 ED A0 80", "invalid string value: data is not UTF-8 encoded"},
        DecodeCase{"overlong form in a string", "0A 02 C0 80", "invalid string value: data is not UTF-8 encoded"},
        DecodeCase{"code point above U+10FFFF", "0A 04 F4 90 80 80", "invalid string value: data is not UTF-8 encoded"},
        DecodeCase{"four-byte character", "0A 04 F0 9F 98 80", ""},
        DecodeCase{"unknown fields of every wire type", "38 01 41 00 00 00 00 00 00 00 00 4A 00 55 00 00 00 00", ""},
        DecodeCase{"100 nested groups", kGroups100.c_str(), ""},
        DecodeCase{"101 nested groups", kGroups101.c_str(), "recursion limit reached"}));

TEST(HeaderDecoding, ErrorsCarryTheirPathInnermostFirst) {
  // problem { constraints { key "c", value { name <not UTF-8> } } }
  pb::Header header;
  DecodeStatus s = pb::decode_header(unhex("1A 08 2A 06 12 04 12 02 C0 80"), header);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().to_string(),
            "Header.body: Problem.constraints: Constraint.name: invalid string value: data is not "
            "UTF-8 encoded");
}

TEST(HeaderDecoding, MergesRepeatedMessagesAndReplacesOtherOneofMembers) {
  // problem { name "a" } problem { name "b" } expr { root_id 1 }
  pb::Header header;
  ASSERT_TRUE(pb::decode_header(unhex("1A 03 12 01 61 1A 03 12 01 62"), header));
  EXPECT_EQ(std::get<pb::Problem>(header.body).name, "b");
  ASSERT_TRUE(pb::decode_header(unhex("1A 03 12 01 61 32 02 10 01"), header));
  EXPECT_EQ(std::get<pb::Expr>(header.body).root_id, 1u);
}

TEST(HeaderDecoding, ReadsIdsPackedAndSingleInAnyMixture) {
  pb::Header header;
  ASSERT_TRUE(pb::decode_header(unhex("32 0D 1A 0B 3A 09 08 01 10 00 12 01 01 10 02"), header));
  const auto& node = std::get<pb::Expr>(header.body).expr_nodes.at(0);
  EXPECT_EQ(std::get<pb::CommutativeOp>(node.kind).term_ids, (std::vector<std::uint64_t>{0, 1, 2}));
}

TEST(HeaderDecoding, KeepsEnumNumbersOutsideTheEnum) {
  // problem { sense -1 }
  pb::Header header;
  ASSERT_TRUE(pb::decode_header(unhex("1A 0B 18 FF FF FF FF FF FF FF FF FF 01"), header));
  EXPECT_EQ(std::get<pb::Problem>(header.body).sense, -1);
  EXPECT_EQ(pb::enum_member(-1, 2), 0);
  EXPECT_EQ(pb::enum_member(7, 6), 0);
  EXPECT_EQ(pb::enum_member(6, 6), 6);
}

TEST(HeaderEncoding, MapEntriesOmitEmptyKeysAndDefaultValues) {
  pb::Header header;
  header.version = 1;
  pb::Problem problem;
  problem.constraints.emplace("", pb::Constraint{});
  problem.constraints.emplace("b", pb::Constraint{});
  header.body = std::move(problem);
  std::string out;
  ASSERT_TRUE(pb::encode_header(header, out).ok());
  EXPECT_EQ(hex(out), "10 01 1A 07 2A 00 2A 03 0A 01 62");
}

// ---------------------------------------------------------------- writer

Result<std::string> fixed_id() { return std::string("id"); }

std::vector<std::string> table_of(const Expression& e) {
  pb::Expr m = serialize_expr_message(e, &fixed_id).value();
  std::vector<std::string> out;
  for (const pb::ExprNode& n : m.expr_nodes) out.push_back(hex(pb::encode_node(n)));
  out.push_back("root " + std::to_string(m.root_id));
  return out;
}

using Table = std::vector<std::string>;

TEST(ModelWriter, SharesEqualNodes) {
  EXPECT_EQ(table_of(fixtures::add({V("x"), V("x")})),
            (Table{"1A 05 08 01 12 01 78", "3A 06 08 01 12 02 00 00", "root 1"}));
}

TEST(ModelWriter, KeepsIntegerAndFloatOneApart) {
  EXPECT_EQ(table_of(fixtures::add({I(1), Expression::floating(1.0), I(1)})).size(), 4u);
}

TEST(ModelWriter, WritesARangeElementsBoundsBeforeIt) {
  EXPECT_EQ(table_of(E("i")), (Table{"0A 02 08 02", "12 03 0A 01 4E", "42 07 0A 01 69 22 02 10 01",
                                     "root 2"}));
}

TEST(ModelWriter, WritesLogarithmsInTheSchemasOrder) {
  UnaryOp ln;
  ln.kind = UnaryOpKind::Ln;
  ln.operand = Box<Expression>(P("a"));
  EXPECT_EQ(table_of(Expression(std::move(ln))).at(1), "2A 02 08 06");
}

TEST(ModelWriter, ReflattensSumsWithCustomLatexTerms) {
  using fixtures::add;
  // x + s + 2 with s = (y + 1) carrying LaTeX: one Add over [x, y, 3].
  Expression flat = Expression(flatten_add_terms(
      add({V("x"), testing::with_latex(add({V("y"), I(1)}), "s"), I(2)}).as<CommutativeOp>()));
  EXPECT_EQ(testing::show(flat), "+[x, y, 3]");
  // s + 1 with s = (x + -1): just x.
  EXPECT_EQ(table_of(add({testing::with_latex(add({V("x"), I(-1)}), "s"), I(1)})),
            (Table{"1A 05 08 01 12 01 78", "root 0"}));
}

TEST(ModelWriter, ReflattensProductsWithCustomLatexTerms) {
  using fixtures::mul;
  Expression p = testing::with_latex(mul({I(3), V("x")}), "p");
  EXPECT_EQ(testing::show(Expression(flatten_mul_terms(mul({I(2), p}).as<CommutativeOp>()))),
            "*[6, x]");
  EXPECT_EQ(testing::show(Expression(flatten_mul_terms(mul({p, I(2)}).as<CommutativeOp>()))),
            "*[3, x, 2]");
  Expression powers = mul({testing::Pow(V("x"), I(2)), testing::Pow(V("x"), I(3)),
                           testing::Pow(V("y"), I(2))});
  EXPECT_EQ(testing::show(Expression(flatten_mul_terms(powers.as<CommutativeOp>()))),
            "*[(x^5), (y^2)]");
}

TEST(ModelWriter, RefusesWhatCannotReadBack) {
  DecisionVar x = testing::binary_var("x");
  x.shape = {P("N"), P("M")};
  PySubscript row = subscript_decision_var(x, {I(0)}).value();
  PyArrayLength length;
  length.array.v = row;
  Result<pb::Expr> a = serialize_expr_message(Expression(length), &fixed_id);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().kind, ErrorKind::ProtobufSerializationError);
  EXPECT_EQ(a.error().message,
            "failed to encode an array length over a subscripted decision variable because the "
            "schema has no form for it that reads back.");
  PyElement i;
  i.name = "i";
  i.belong_to.v = row;
  Result<pb::Expr> b = serialize_expr_message(Expression(i), &fixed_id);
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error().message,
            "failed to encode an element over a subscripted decision variable because the schema "
            "has no form for it that reads back.");
}

TEST(ModelObjects, UuidsAreVersion4) {
  const std::string id = new_uuid_v4().value();
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[8], '-');
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
  EXPECT_NE(id, new_uuid_v4().value());
}

TEST(ModelObjects, RoundTripAnExpression) {
  Expression e = fixtures::add({V("x"), testing::Pow(P("a"), I(2))});
  std::string bytes = model_to_protobuf(ModelObject(e)).value();
  Result<ModelObject> back = model_from_protobuf(bytes);
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_TRUE(std::get<Expression>(back.value()) == e);
}

}  // namespace
}  // namespace tarvolin::protobuf
