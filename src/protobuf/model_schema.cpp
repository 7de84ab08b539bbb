/*
 * Encodes and decodes the model schema's messages in protobuf wire format. Writing is two-pass:
 * content_size counts a message's body so write_message can emit the length prefix before
 * write_content emits the fields, so every size function must count exactly what its writer emits.
 * Reading runs merge_fields, which pulls keys until the decoder is exhausted and hands each to the
 * merge_field specialization for the target type; that specialization merges with protobuf
 * semantics and skips unknown fields. Oneofs are std::variants whose index gives the field number,
 * with index 0 (monostate) meaning unset. encode_header, encode_node and decode_header are the
 * entry points.
 */
#include "protobuf/model_schema.h"

namespace tarvolin::pb {

using protobuf::DecodeStatus;
using protobuf::Decoder;
using protobuf::delimited_field_size;
using protobuf::Encoder;
using protobuf::FieldKey;
using protobuf::implicit_string_size;
using protobuf::implicit_uint64_size;
using protobuf::packed_varint_size;
using protobuf::varint_field_size;
using protobuf::WireType;

// Folds any value outside [0, last_member] to 0: with last_member 4, raw 3 stays 3 while raw 5 and
// raw -1 both become 0.
std::int32_t enum_member(std::int32_t raw, std::int32_t last_member) {
  return raw >= 0 && raw <= last_member ? raw : 0;
}

namespace {

// Every message's content size and writer, declared first for the templates below.
std::size_t content_size(const Index& m);
void write_content(Encoder& e, const Index& m);
std::size_t content_size(const Bound& m);
void write_content(Encoder& e, const Bound& m);
std::size_t content_size(const Range& m);
void write_content(Encoder& e, const Range& m);
std::size_t content_size(const NumberLit& m);
void write_content(Encoder& e, const NumberLit& m);
std::size_t content_size(const Placeholder& m);
void write_content(Encoder& e, const Placeholder& m);
std::size_t content_size(const DecisionVar& m);
void write_content(Encoder& e, const DecisionVar& m);
std::size_t content_size(const ArrayLength& m);
void write_content(Encoder& e, const ArrayLength& m);
std::size_t content_size(const UnaryOp& m);
void write_content(Encoder& e, const UnaryOp& m);
std::size_t content_size(const BinaryOp& m);
void write_content(Encoder& e, const BinaryOp& m);
std::size_t content_size(const CommutativeOp& m);
void write_content(Encoder& e, const CommutativeOp& m);
std::size_t content_size(const Element& m);
void write_content(Encoder& e, const Element& m);
std::size_t content_size(const Subscript& m);
void write_content(Encoder& e, const Subscript& m);
std::size_t content_size(const ReductionOp& m);
void write_content(Encoder& e, const ReductionOp& m);
std::size_t content_size(const ExprNode& m);
void write_content(Encoder& e, const ExprNode& m);
std::size_t content_size(const Expr& m);
void write_content(Encoder& e, const Expr& m);
std::size_t content_size(const ForallList& m);
void write_content(Encoder& e, const ForallList& m);
std::size_t content_size(const Constraint& m);
void write_content(Encoder& e, const Constraint& m);
std::size_t content_size(const CustomPenaltyTerm& m);
void write_content(Encoder& e, const CustomPenaltyTerm& m);
std::size_t content_size(const Problem& m);
void write_content(Encoder& e, const Problem& m);
std::size_t content_size(const Header& m);
void write_content(Encoder& e, const Header& m);

// ---------------------------------------------------------------- sizes

// An enum is an int32 widened to 64 bits on the wire.
std::uint64_t enum_wire(std::int32_t value) {
  // Sign-extends through int64 so a negative enum keeps protobuf's int32 encoding: -1 becomes 2^64
  // - 1, a ten-byte varint, rather than 4294967295.
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}
std::size_t enum_size(std::uint32_t field, std::int32_t value) {
  return implicit_uint64_size(field, enum_wire(value));
}
std::size_t packed_size(std::uint32_t field, const std::vector<std::uint64_t>& values) {
  // An empty list adds no field at all, not even a zero-length one; Encoder::packed_varints must
  // likewise emit nothing for an empty list, or the enclosing length prefix would not match the
  // bytes written.
  return values.empty() ? 0 : delimited_field_size(field, packed_varint_size(values));
}

std::size_t content_size(const Index& m) {
  // condition_id is optional: when set it is counted through varint_field_size even if its value
  // is 0, so its presence survives a round trip, unlike element_id, which goes through the
  // implicit form.
  return implicit_uint64_size(1, m.element_id) +
         (m.condition_id ? varint_field_size(2, *m.condition_id) : 0);
}
std::size_t content_size(const Bound& m) {
  return enum_size(1, m.type) + implicit_uint64_size(2, m.bound_id);
}
std::size_t content_size(const Range& m) {
  return implicit_uint64_size(1, m.start_id) + implicit_uint64_size(2, m.end_id);
}
std::size_t content_size(const NumberLit& m) {
  return enum_size(1, m.type) + implicit_uint64_size(2, m.value);
}
std::size_t content_size(const Placeholder& m) {
  return implicit_string_size(1, m.name) + implicit_uint64_size(2, m.ndim);
}

template <class M>
std::size_t message_size(std::uint32_t field, const M& m) {
  // A nested message is one length-delimited field wrapping the message's own content size, which
  // recurses through its whole subtree.
  return delimited_field_size(field, content_size(m));
}
template <class M>
std::size_t optional_size(std::uint32_t field, const std::optional<M>& m) {
  // An absent optional costs nothing; a present one is counted even when its content is empty, so
  // an empty submessage is still written and reads back as present.
  return m ? message_size(field, *m) : 0;
}

std::size_t content_size(const DecisionVar& m) {
  return enum_size(1, m.type) + implicit_string_size(2, m.name) + packed_size(3, m.shape_ids) +
         optional_size(4, m.lower_bound) + optional_size(5, m.upper_bound);
}
std::size_t content_size(const ArrayLength& m) {
  return enum_size(1, m.type) + implicit_uint64_size(2, m.array_id) +
         implicit_uint64_size(3, m.axis);
}
std::size_t content_size(const UnaryOp& m) {
  return enum_size(1, m.kind) + implicit_uint64_size(2, m.operand_id);
}
std::size_t content_size(const BinaryOp& m) {
  return enum_size(1, m.kind) + implicit_uint64_size(2, m.left_id) +
         implicit_uint64_size(3, m.right_id);
}
std::size_t content_size(const CommutativeOp& m) {
  return enum_size(1, m.kind) + packed_size(2, m.term_ids);
}
std::size_t content_size(const Element& m) {
  std::size_t n = implicit_string_size(1, m.name) + implicit_uint64_size(2, m.ndim);
  // belong_to is written as field 3 when it holds Bound and as field 4 when it holds Range; any
  // other state of the variant adds nothing.
  if (const auto* b = std::get_if<Bound>(&m.belong_to)) n += message_size(3, *b);
  if (const auto* r = std::get_if<Range>(&m.belong_to)) n += message_size(4, *r);
  return n;
}
std::size_t content_size(const Subscript& m) {
  return implicit_uint64_size(1, m.ndim) + enum_size(2, m.type) +
         implicit_uint64_size(3, m.variable_id) + packed_size(4, m.subscript_ids);
}
std::size_t content_size(const ReductionOp& m) {
  return enum_size(1, m.kind) + optional_size(2, m.index) + implicit_uint64_size(3, m.operand_id);
}
std::size_t content_size(const ExprNode& m) {
  // Index 0 is monostate, the unset oneof, and contributes nothing; any other alternative is sized
  // as the field whose number equals its variant index, so alternative 3 is field 3.
  return std::visit(
      [&m](const auto& member) -> std::size_t {
        if constexpr (std::is_same_v<std::decay_t<decltype(member)>, std::monostate>) {
          return 0;
        } else {
          return message_size(static_cast<std::uint32_t>(m.kind.index()), member);
        }
      },
      m.kind);
}
template <class M>
std::size_t repeated_size(std::uint32_t field, const std::vector<M>& items) {
  std::size_t n = 0;
  // Each item is a separate length-delimited field with its own key, not a packed run.
  for (const M& item : items) n += message_size(field, item);
  return n;
}
std::size_t content_size(const Expr& m) {
  return implicit_string_size(1, m.id) + implicit_uint64_size(2, m.root_id) +
         repeated_size(3, m.expr_nodes);
}
std::size_t content_size(const ForallList& m) {
  return repeated_size(1, m.indices) + repeated_size(2, m.expr_nodes);
}
std::size_t content_size(const Constraint& m) {
  return implicit_string_size(1, m.id) + implicit_string_size(2, m.name) + enum_size(3, m.sense) +
         optional_size(4, m.left) + optional_size(5, m.right) + optional_size(6, m.forall_list);
}
std::size_t content_size(const CustomPenaltyTerm& m) {
  return implicit_string_size(1, m.id) + implicit_string_size(2, m.name) +
         optional_size(3, m.term) + optional_size(4, m.forall_list);
}

// A map value is written only when it is not the default message.
bool is_default(const Constraint& m) {
  // True when every field is at its default: strings empty, sense 0, no submessage. Such a value
  // reads back equal from an entry lacking field 2, because merge_entry starts from a
  // default-constructed value.
  return m.id.empty() && m.name.empty() && m.sense == 0 && !m.left && !m.right && !m.forall_list;
}
bool is_default(const CustomPenaltyTerm& m) {
  return m.id.empty() && m.name.empty() && !m.term && !m.forall_list;
}
template <class V>
std::size_t entry_size(const std::string& key, const V& value) {
  // The entry's content is the key as field 1, plus the value as field 2 when it is not default;
  // write_map writes this same size as the entry's length prefix, so both must apply is_default
  // the same way.
  return implicit_string_size(1, key) + (is_default(value) ? 0 : message_size(2, value));
}
template <class V>
std::size_t map_size(std::uint32_t field, const std::map<std::string, V>& map) {
  std::size_t n = 0;
  // Each map entry is its own length-delimited field; std::map iterates in key order, so the same
  // map always sizes and writes its entries in the same order.
  for (const auto& [key, value] : map) n += delimited_field_size(field, entry_size(key, value));
  return n;
}
std::size_t content_size(const Problem& m) {
  return implicit_string_size(1, m.id) + implicit_string_size(2, m.name) + enum_size(3, m.sense) +
         optional_size(4, m.objective_function) + map_size(5, m.constraints) +
         map_size(6, m.custom_penalty_terms);
}
std::size_t content_size(const Header& m) {
  std::size_t n = implicit_string_size(1, m.id) + implicit_uint64_size(2, m.version);
  std::visit(
      [&](const auto& member) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(member)>, std::monostate>) {
          // Body alternatives 1 to 4 go out as fields 3 to 6, after id (field 1) and version
          // (field 2); merge_field for Header reads them back with the same offset.
          n += message_size(static_cast<std::uint32_t>(m.body.index() + 2), member);
        }
      },
      m.body);
  return n;
}

// ---------------------------------------------------------------- writing

void write_enum(Encoder& e, std::uint32_t field, std::int32_t value) {
  // Same sign extension as enum_size, so the size pass and the write agree byte for byte.
  e.implicit_uint64(field, enum_wire(value));
}

template <class M>
void write_message(Encoder& e, std::uint32_t field, const M& m);

template <class M>
void write_optional(Encoder& e, std::uint32_t field, const std::optional<M>& m) {
  if (m) write_message(e, field, *m);
}
template <class M>
void write_repeated(Encoder& e, std::uint32_t field, const std::vector<M>& items) {
  for (const M& item : items) write_message(e, field, item);
}

void write_content(Encoder& e, const Index& m) {
  e.implicit_uint64(1, m.element_id);
  // Written whenever present, zero included, matching the presence rule in content_size(Index).
  if (m.condition_id) e.varint_field(2, *m.condition_id);
}
void write_content(Encoder& e, const Bound& m) {
  write_enum(e, 1, m.type);
  e.implicit_uint64(2, m.bound_id);
}
void write_content(Encoder& e, const Range& m) {
  e.implicit_uint64(1, m.start_id);
  e.implicit_uint64(2, m.end_id);
}
void write_content(Encoder& e, const NumberLit& m) {
  write_enum(e, 1, m.type);
  e.implicit_uint64(2, m.value);
}
void write_content(Encoder& e, const Placeholder& m) {
  e.implicit_string(1, m.name);
  e.implicit_uint64(2, m.ndim);
}
void write_content(Encoder& e, const DecisionVar& m) {
  write_enum(e, 1, m.type);
  e.implicit_string(2, m.name);
  e.packed_varints(3, m.shape_ids);
  write_optional(e, 4, m.lower_bound);
  write_optional(e, 5, m.upper_bound);
}
void write_content(Encoder& e, const ArrayLength& m) {
  write_enum(e, 1, m.type);
  e.implicit_uint64(2, m.array_id);
  e.implicit_uint64(3, m.axis);
}
void write_content(Encoder& e, const UnaryOp& m) {
  write_enum(e, 1, m.kind);
  e.implicit_uint64(2, m.operand_id);
}
void write_content(Encoder& e, const BinaryOp& m) {
  write_enum(e, 1, m.kind);
  e.implicit_uint64(2, m.left_id);
  e.implicit_uint64(3, m.right_id);
}
void write_content(Encoder& e, const CommutativeOp& m) {
  write_enum(e, 1, m.kind);
  e.packed_varints(2, m.term_ids);
}
void write_content(Encoder& e, const Element& m) {
  e.implicit_string(1, m.name);
  e.implicit_uint64(2, m.ndim);
  if (const auto* b = std::get_if<Bound>(&m.belong_to)) write_message(e, 3, *b);
  if (const auto* r = std::get_if<Range>(&m.belong_to)) write_message(e, 4, *r);
}
void write_content(Encoder& e, const Subscript& m) {
  e.implicit_uint64(1, m.ndim);
  write_enum(e, 2, m.type);
  e.implicit_uint64(3, m.variable_id);
  e.packed_varints(4, m.subscript_ids);
}
void write_content(Encoder& e, const ReductionOp& m) {
  write_enum(e, 1, m.kind);
  write_optional(e, 2, m.index);
  e.implicit_uint64(3, m.operand_id);
}
void write_content(Encoder& e, const ExprNode& m) {
  std::visit(
      [&](const auto& member) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(member)>, std::monostate>) {
          // The field number is the variant index, mirroring content_size(ExprNode); a monostate
          // node writes nothing.
          write_message(e, static_cast<std::uint32_t>(m.kind.index()), member);
        }
      },
      m.kind);
}
void write_content(Encoder& e, const Expr& m) {
  e.implicit_string(1, m.id);
  e.implicit_uint64(2, m.root_id);
  write_repeated(e, 3, m.expr_nodes);
}
void write_content(Encoder& e, const ForallList& m) {
  write_repeated(e, 1, m.indices);
  write_repeated(e, 2, m.expr_nodes);
}
void write_content(Encoder& e, const Constraint& m) {
  e.implicit_string(1, m.id);
  e.implicit_string(2, m.name);
  write_enum(e, 3, m.sense);
  write_optional(e, 4, m.left);
  write_optional(e, 5, m.right);
  write_optional(e, 6, m.forall_list);
}
void write_content(Encoder& e, const CustomPenaltyTerm& m) {
  e.implicit_string(1, m.id);
  e.implicit_string(2, m.name);
  write_optional(e, 3, m.term);
  write_optional(e, 4, m.forall_list);
}
template <class V>
void write_map(Encoder& e, std::uint32_t field, const std::map<std::string, V>& map) {
  for (const auto& [key, value] : map) {
    // This prefix must equal exactly what the next two lines emit; entry_size and this loop share
    // is_default for that reason.
    e.delimited_header(field, entry_size(key, value));
    e.implicit_string(1, key);
    if (!is_default(value)) write_message(e, 2, value);
  }
}
void write_content(Encoder& e, const Problem& m) {
  e.implicit_string(1, m.id);
  e.implicit_string(2, m.name);
  write_enum(e, 3, m.sense);
  write_optional(e, 4, m.objective_function);
  write_map(e, 5, m.constraints);
  write_map(e, 6, m.custom_penalty_terms);
}
void write_content(Encoder& e, const Header& m) {
  e.implicit_string(1, m.id);
  e.implicit_uint64(2, m.version);
  std::visit(
      [&](const auto& member) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(member)>, std::monostate>) {
          write_message(e, static_cast<std::uint32_t>(m.body.index() + 2), member);
        }
      },
      m.body);
}

template <class M>
void write_message(Encoder& e, std::uint32_t field, const M& m) {
  // The length prefix needs the content's byte count before any content byte is written, hence the
  // size pass first.
  e.delimited_header(field, content_size(m));
  write_content(e, m);
}

// ---------------------------------------------------------------- reading

template <class M>
DecodeStatus merge_field(Decoder& d, const FieldKey& key, M& m);

// Reads fields until the message (or the whole string) ends.
template <class M>
DecodeStatus merge_fields(Decoder& d, M& m) {
  while (!d.done()) {
    FieldKey key;
    // Any failure stops the loop at once and is returned unchanged, so the first error decides the
    // result.
    if (auto s = d.read_key(key); !s) return s;
    if (auto s = merge_field(d, key, m); !s) return s;
  }
  return {};
}

// One length-delimited occurrence of a message, merged into `m`.
template <class M>
DecodeStatus merge_message(Decoder& d, const FieldKey& key, M& m) {
  // The wire type is checked before reading, so a varint arriving where a message is expected
  // fails instead of being misparsed.
  if (auto s = Decoder::expect(key, WireType::LengthDelimited); !s) return s;
  // The inner decoder covers only the submessage's bytes, so merge_fields stops at its end; a
  // message field seen twice merges the second occurrence into the same m.
  return d.read_message([&m](Decoder& inner) { return merge_fields(inner, m); });
}

template <class M>
DecodeStatus merge_optional(Decoder& d, const FieldKey& key, std::optional<M>& m) {
  // The type check comes before emplace so that a wrong wire type does not leave an empty message
  // marked present; merge_message's repeated check then passes.
  if (auto s = Decoder::expect(key, WireType::LengthDelimited); !s) return s;
  // A second occurrence merges into the existing value instead of replacing it.
  if (!m) m.emplace();
  return merge_message(d, key, *m);
}

template <class M>
DecodeStatus merge_repeated(Decoder& d, const FieldKey& key, std::vector<M>& items) {
  if (auto s = Decoder::expect(key, WireType::LengthDelimited); !s) return s;
  // Each occurrence appends a new element, so two occurrences of expr_nodes yield two nodes in
  // wire order.
  items.emplace_back();
  return merge_message(d, key, items.back());
}

// A oneof member: merged into the same member, else read afresh and put in
// place of whatever member was there.
template <std::size_t I, class Variant>
DecodeStatus merge_member(Decoder& d, const FieldKey& key, Variant& oneof) {
  if (auto s = Decoder::expect(key, WireType::LengthDelimited); !s) return s;
  // The same alternative seen again is merged into, just as a repeated message field would be.
  if (oneof.index() == I) return merge_message(d, key, std::get<I>(oneof));
  // A different alternative is decoded into a local and swapped in only on success, so a failed
  // read leaves the previous member intact; on success the last alternative on the wire wins.
  std::variant_alternative_t<I, Variant> fresh;
  if (auto s = merge_message(d, key, fresh); !s) return s;
  oneof.template emplace<I>(std::move(fresh));
  return {};
}

DecodeStatus merge_string(Decoder& d, const FieldKey& key, std::string& text) {
  if (auto s = Decoder::expect(key, WireType::LengthDelimited); !s) return s;
  return d.read_string(text);
}
DecodeStatus merge_uint64(Decoder& d, const FieldKey& key, std::uint64_t& value) {
  if (auto s = Decoder::expect(key, WireType::Varint); !s) return s;
  return d.read_varint(value);
}
DecodeStatus merge_enum(Decoder& d, const FieldKey& key, std::int32_t& value) {
  if (auto s = Decoder::expect(key, WireType::Varint); !s) return s;
  return d.read_int32(value);
}
// Packed runs and single varints, in any mixture.
DecodeStatus merge_ids(Decoder& d, const FieldKey& key, std::vector<std::uint64_t>& values) {
  // A length-delimited key is a packed run appended in full; otherwise a single varint is
  // appended, so a packed [1, 2] followed by a lone 3 yields {1, 2, 3}.
  if (key.type == WireType::LengthDelimited) return d.read_packed_varints(values);
  if (auto s = Decoder::expect(key, WireType::Varint); !s) return s;
  std::uint64_t value;
  if (auto s = d.read_varint(value); !s) return s;
  values.push_back(value);
  return {};
}

// A map entry: key (field 1) and value (field 2), other fields skipped; the
// entry replaces an earlier one with the same key.
template <class V>
DecodeStatus merge_entry(Decoder& d, const FieldKey& key, std::map<std::string, V>& map) {
  if (auto s = Decoder::expect(key, WireType::LengthDelimited); !s) return s;
  std::string entry_key;
  // Key and value start from their defaults, so an entry lacking field 2 stores a default value,
  // and one lacking field 1 stores it under a default-constructed key.
  V value;
  DecodeStatus status = d.read_message([&](Decoder& inner) -> DecodeStatus {
    while (!inner.done()) {
      FieldKey k;
      if (auto s = inner.read_key(k); !s) return s;
      DecodeStatus s;
      if (k.field == 1) {
        s = merge_string(inner, k, entry_key);
      } else if (k.field == 2) {
        // A field 2 that appears twice within one entry merges both occurrences into the same
        // value.
        s = merge_message(inner, k, value);
      } else {
        s = inner.skip(k);
      }
      if (!s) return s;
    }
    return {};
  });
  // A failed entry leaves the map untouched, since nothing is inserted before this point.
  if (!status) return status;
  // A later entry with the same key replaces the earlier value entirely rather than merging into
  // it.
  map.insert_or_assign(std::move(entry_key), std::move(value));
  return {};
}

// Marks a field's failure with the message and field names.
DecodeStatus at(DecodeStatus status, const char* message, const char* field) {
  return std::move(status).at(message, field);
}

template <>
DecodeStatus merge_field(Decoder& d, const FieldKey& k, Index& m) {
  switch (k.field) {
    case 1: return at(merge_uint64(d, k, m.element_id), "Index", "element_id");
    case 2: {
      // The value is read into a local so a failed read leaves condition_id as it was; a
      // successful read of 0 still sets it, which preserves presence.
      std::uint64_t value = 0;
      DecodeStatus s = merge_uint64(d, k, value);
      if (s) m.condition_id = value;
      return at(std::move(s), "Index", "condition_id");
    }
    default: return d.skip(k);
  }
}

template <>
DecodeStatus merge_field(Decoder& d, const FieldKey& k, Bound& m) {
  switch (k.field) {
    case 1: return at(merge_enum(d, k, m.type), "Bound", "type");
    case 2: return at(merge_uint64(d, k, m.bound_id), "Bound", "bound_id");
    default: return d.skip(k);
  }
}

template <>
DecodeStatus merge_field(Decoder& d, const FieldKey& k, Range& m) {
  switch (k.field) {
    case 1: return at(merge_uint64(d, k, m.start_id), "Range", "start_id");
    case 2: return at(merge_uint64(d, k, m.end_id), "Range", "end_id");
    default: return d.skip(k);
  }
}

template <>
DecodeStatus merge_field(Decoder& d, const FieldKey& k, NumberLit& m) {
  switch (k.field) {
    case 1: return at(merge_enum(d, k, m.type), "NumberLit", "type");
    case 2: return at(merge_uint64(d, k, m.value), "NumberLit", "value");
    default: return d.skip(k);
  }
}

template <>
DecodeStatus merge_field(Decoder& d, const FieldKey& k, Placeholder& m) {
  switch (k.field) {
    case 1: return at(merge_string(d, k, m.name), "Placeholder", "name");
    case 2: return at(merge_uint64(d, k, m.ndim), "Placeholder", "ndim");
    default: return d.skip(k);
  }
}

template <>
DecodeStatus merge_field(Decoder& d, const FieldKey& k, DecisionVar& m) {
  switch (k.field) {
    case 1: return at(merge_enum(d, k, m.type), "DecisionVar", "type");
    case 2: return at(merge_string(d, k, m.name), "DecisionVar", "name");
    case 3: return at(merge_ids(d, k, m.shape_ids), "DecisionVar", "shape_ids");
    case 4: return at(merge_optional(d, k, m.lower_bound), "DecisionVar", "lower_bound");
    case 5: return at(merge_optional(d, k, m.upper_bound), "DecisionVar", "upper_bound");
    default: return d.skip(k);
  }
}

template <>
DecodeStatus merge_field(Decoder& d, const FieldKey& k, ArrayLength& m) {
  switch (k.field) {
    case 1: return at(merge_enum(d, k, m.type), "ArrayLength", "type");
    case 2: return at(merge_uint64(d, k, m.array_id), "ArrayLength", "array_id");
    case 3: return at(merge_uint64(d, k, m.axis), "ArrayLength", "axis");
    default: return d.skip(k);
  }
}

template <>
DecodeStatus merge_field(Decoder& d, const FieldKey& k, UnaryOp& m) {
  switch (k.field) {
    case 1: return at(merge_enum(d, k, m.kind), "UnaryOp", "kind");
    case 2: return at(merge_uint64(d, k, m.operand_id), "UnaryOp", "operand_id");
    default: return d.skip(k);
  }
}

template <>
DecodeStatus merge_field(Decoder& d, const FieldKey& k, BinaryOp& m) {
  switch (k.field) {
    case 1: return at(merge_enum(d, k, m.kind), "BinaryOp", "kind");
    case 2: return at(merge_uint64(d, k, m.left_id), "BinaryOp", "left_id");
    case 3: return at(merge_uint64(d, k, m.right_id), "BinaryOp", "right_id");
    default: return d.skip(k);
  }
}

template <>
DecodeStatus merge_field(Decoder& d, const FieldKey& k, CommutativeOp& m) {
  switch (k.field) {
    case 1: return at(merge_enum(d, k, m.kind), "CommutativeOp", "kind");
    case 2: return at(merge_ids(d, k, m.term_ids), "CommutativeOp", "term_ids");
    default: return d.skip(k);
  }
}

template <>
DecodeStatus merge_field(Decoder& d, const FieldKey& k, Element& m) {
  switch (k.field) {
    case 1: return at(merge_string(d, k, m.name), "Element", "name");
    case 2: return at(merge_uint64(d, k, m.ndim), "Element", "ndim");
    case 3: return at(merge_member<1>(d, k, m.belong_to), "Element", "belong_to");
    case 4: return at(merge_member<2>(d, k, m.belong_to), "Element", "belong_to");
    default: return d.skip(k);
  }
}

template <>
DecodeStatus merge_field(Decoder& d, const FieldKey& k, Subscript& m) {
  switch (k.field) {
    case 1: return at(merge_uint64(d, k, m.ndim), "Subscript", "ndim");
    case 2: return at(merge_enum(d, k, m.type), "Subscript", "type");
    case 3: return at(merge_uint64(d, k, m.variable_id), "Subscript", "variable_id");
    case 4: return at(merge_ids(d, k, m.subscript_ids), "Subscript", "subscript_ids");
    default: return d.skip(k);
  }
}

template <>
DecodeStatus merge_field(Decoder& d, const FieldKey& k, ReductionOp& m) {
  switch (k.field) {
    case 1: return at(merge_enum(d, k, m.kind), "ReductionOp", "kind");
    case 2: return at(merge_optional(d, k, m.index), "ReductionOp", "index");
    case 3: return at(merge_uint64(d, k, m.operand_id), "ReductionOp", "operand_id");
    default: return d.skip(k);
  }
}

template <std::size_t... I>
DecodeStatus merge_node_member(Decoder& d, const FieldKey& k, ExprNode& m,
                               std::index_sequence<I...>) {
  // The fold runs over I = 0..9: the comma expression assigns s only for the alternative whose
  // field number I + 1 matches, and || stops after the first true, so one merge_member runs. The
  // template argument must be known at compile time, hence the fold rather than a runtime index;
  // for example, field 4 runs merge_member<4>.
  DecodeStatus s;
  (void)((k.field == I + 1 ? (s = merge_member<I + 1>(d, k, m.kind), true) : false) || ...);
  // With no match, s keeps its default-constructed value, the same success value returned by {};
  // merge_field for ExprNode calls this only for fields 1 to 10, so a match is always found.
  return s;
}

template <>
DecodeStatus merge_field(Decoder& d, const FieldKey& k, ExprNode& m) {
  // Fields 1 to 10 are the oneof's alternatives 1 to 10, index 0 being the unset state; any other
  // field is unknown and skipped.
  if (k.field >= 1 && k.field <= 10) {
    return at(merge_node_member(d, k, m, std::make_index_sequence<10>{}), "ExprNode", "kind");
  }
  return d.skip(k);
}

template <>
DecodeStatus merge_field(Decoder& d, const FieldKey& k, Expr& m) {
  switch (k.field) {
    case 1: return at(merge_string(d, k, m.id), "Expr", "id");
    case 2: return at(merge_uint64(d, k, m.root_id), "Expr", "root_id");
    // Each occurrence appends one node, so the nodes keep the order in which they appear on the
    // wire.
    case 3: return at(merge_repeated(d, k, m.expr_nodes), "Expr", "expr_nodes");
    default: return d.skip(k);
  }
}

template <>
DecodeStatus merge_field(Decoder& d, const FieldKey& k, ForallList& m) {
  switch (k.field) {
    case 1: return at(merge_repeated(d, k, m.indices), "ForallList", "indices");
    case 2: return at(merge_repeated(d, k, m.expr_nodes), "ForallList", "expr_nodes");
    default: return d.skip(k);
  }
}

template <>
DecodeStatus merge_field(Decoder& d, const FieldKey& k, Constraint& m) {
  switch (k.field) {
    case 1: return at(merge_string(d, k, m.id), "Constraint", "id");
    case 2: return at(merge_string(d, k, m.name), "Constraint", "name");
    case 3: return at(merge_enum(d, k, m.sense), "Constraint", "sense");
    case 4: return at(merge_optional(d, k, m.left), "Constraint", "left");
    case 5: return at(merge_optional(d, k, m.right), "Constraint", "right");
    case 6: return at(merge_optional(d, k, m.forall_list), "Constraint", "forall_list");
    default: return d.skip(k);
  }
}

template <>
DecodeStatus merge_field(Decoder& d, const FieldKey& k, CustomPenaltyTerm& m) {
  switch (k.field) {
    case 1: return at(merge_string(d, k, m.id), "CustomPenaltyTerm", "id");
    case 2: return at(merge_string(d, k, m.name), "CustomPenaltyTerm", "name");
    case 3: return at(merge_optional(d, k, m.term), "CustomPenaltyTerm", "term");
    case 4:
      return at(merge_optional(d, k, m.forall_list), "CustomPenaltyTerm", "forall_list");
    default: return d.skip(k);
  }
}

template <>
DecodeStatus merge_field(Decoder& d, const FieldKey& k, Problem& m) {
  switch (k.field) {
    case 1: return at(merge_string(d, k, m.id), "Problem", "id");
    case 2: return at(merge_string(d, k, m.name), "Problem", "name");
    case 3: return at(merge_enum(d, k, m.sense), "Problem", "sense");
    case 4:
      return at(merge_optional(d, k, m.objective_function), "Problem", "objective_function");
    // Each occurrence of field 5 or 6 carries one map entry, inserted or replaced by key.
    case 5: return at(merge_entry(d, k, m.constraints), "Problem", "constraints");
    case 6:
      return at(merge_entry(d, k, m.custom_penalty_terms), "Problem", "custom_penalty_terms");
    default: return d.skip(k);
  }
}

template <>
DecodeStatus merge_field(Decoder& d, const FieldKey& k, Header& m) {
  switch (k.field) {
    case 1: return at(merge_string(d, k, m.id), "Header", "id");
    case 2: return at(merge_uint64(d, k, m.version), "Header", "version");
    // Fields 3 to 6 select body alternatives 1 to 4, the inverse of the +2 offset used when
    // writing.
    case 3: return at(merge_member<1>(d, k, m.body), "Header", "body");
    case 4: return at(merge_member<2>(d, k, m.body), "Header", "body");
    case 5: return at(merge_member<3>(d, k, m.body), "Header", "body");
    case 6: return at(merge_member<4>(d, k, m.body), "Header", "body");
    default: return d.skip(k);
  }
}

}  // namespace

Status encode_header(const Header& header, std::string& out) {
  const std::size_t size = content_size(header);
  // Compared against the room left after out's existing contents, so that out.size() + size cannot
  // overflow.
  if (size > out.max_size() - out.size()) {
    return Error(ErrorKind::ProtobufSerializationError,
                 "failed to encode the Problem because the buffer did not have sufficient "
                 "capacity.");
  }
  // The Encoder is given the precomputed size, so the bytes write_content produces must match
  // content_size exactly.
  Encoder e(out, size);
  write_content(e, header);
  e.finish();
  return {};
}

// Encodes one node's fields with no enclosing key or length prefix, and without the capacity check
// that encode_header makes.
std::string encode_node(const ExprNode& node) {
  std::string out;
  Encoder e(out, content_size(node));
  write_content(e, node);
  e.finish();
  return out;
}

DecodeStatus decode_header(std::string_view bytes, Header& header) {
  // Decodes into a fresh Header and moves it out only on success, so on failure the caller's
  // header is unchanged, and on success it is replaced rather than merged into.
  Header decoded;
  Decoder d(bytes);
  if (auto s = merge_fields(d, decoded); !s) return s;
  header = std::move(decoded);
  return {};
}

}  // namespace tarvolin::pb
