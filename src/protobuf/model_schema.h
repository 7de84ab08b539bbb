// The model schema (proto/tarvolin/model.proto) as plain records, with the
// encoder of a whole Header and the strict decoder of one.
//
// The records mirror the messages field by field: enums keep the raw int32
// that was read (judging it is the reader's business), message fields and
// `Index.condition_id` are optional, oneofs are variants whose index is the
// member's position (0 means no member).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protobuf/wire.h"
#include "util/error.h"

namespace tarvolin::pb {

struct Index {
  std::uint64_t element_id = 0;
  std::optional<std::uint64_t> condition_id;
};

struct Bound {
  std::int32_t type = 0;
  std::uint64_t bound_id = 0;
};

struct Range {
  std::uint64_t start_id = 0;
  std::uint64_t end_id = 0;
};

struct NumberLit {
  std::int32_t type = 0;
  std::uint64_t value = 0;
};

struct Placeholder {
  std::string name;
  std::uint64_t ndim = 0;
};

struct DecisionVar {
  std::int32_t type = 0;
  std::string name;
  std::vector<std::uint64_t> shape_ids;
  std::optional<Bound> lower_bound;
  std::optional<Bound> upper_bound;
};

struct ArrayLength {
  std::int32_t type = 0;
  std::uint64_t array_id = 0;
  std::uint64_t axis = 0;
};

struct UnaryOp {
  std::int32_t kind = 0;
  std::uint64_t operand_id = 0;
};

struct BinaryOp {
  std::int32_t kind = 0;
  std::uint64_t left_id = 0;
  std::uint64_t right_id = 0;
};

struct CommutativeOp {
  std::int32_t kind = 0;
  std::vector<std::uint64_t> term_ids;
};

struct Element {
  std::string name;
  std::uint64_t ndim = 0;
  // Field 3 `bound` (index 1) or field 4 `range` (index 2).
  std::variant<std::monostate, Bound, Range> belong_to;
};

struct Subscript {
  std::uint64_t ndim = 0;
  std::int32_t type = 0;
  std::uint64_t variable_id = 0;
  std::vector<std::uint64_t> subscript_ids;
};

struct ReductionOp {
  std::int32_t kind = 0;
  std::optional<Index> index;
  std::uint64_t operand_id = 0;
};

struct ExprNode {
  // The variant index is the member's field number; 0 is a node without member.
  std::variant<std::monostate, NumberLit, Placeholder, DecisionVar, ArrayLength, UnaryOp,
               BinaryOp, CommutativeOp, Element, Subscript, ReductionOp>
      kind;
};

struct Expr {
  std::string id;
  std::uint64_t root_id = 0;
  std::vector<ExprNode> expr_nodes;
};

struct ForallList {
  std::vector<Index> indices;
  std::vector<ExprNode> expr_nodes;
};

struct Constraint {
  std::string id;
  std::string name;
  std::int32_t sense = 0;
  std::optional<Expr> left;
  std::optional<Expr> right;
  std::optional<ForallList> forall_list;
};

struct CustomPenaltyTerm {
  std::string id;
  std::string name;
  std::optional<Expr> term;
  std::optional<ForallList> forall_list;
};

// Map fields: entries are written in ascending key order.
struct Problem {
  std::string id;
  std::string name;
  std::int32_t sense = 0;
  std::optional<Expr> objective_function;
  std::map<std::string, Constraint> constraints;
  std::map<std::string, CustomPenaltyTerm> custom_penalty_terms;
};

struct Header {
  std::string id;
  std::uint64_t version = 0;
  // Fields 3 to 6: problem, constraint, custom_penalty_term, expr (index = field - 2).
  std::variant<std::monostate, Problem, Constraint, CustomPenaltyTerm, Expr> body;
};

// Schema enumerations: the raw number when it is a member, else 0 (unset).
std::int32_t enum_member(std::int32_t raw, std::int32_t last_member);

// Appends the encoding of the Header; fails (ProtobufSerializationError) only
// when the buffer cannot grow by the encoded length.
Status encode_header(const Header& header, std::string& out);
std::string encode_node(const ExprNode& node);

// Decodes one Header filling the whole byte string.
protobuf::DecodeStatus decode_header(std::string_view bytes, Header& header);

}  // namespace tarvolin::pb
