/*
 * Serializes OMMX Function, Constraint, DecisionVariable and Instance messages in protobuf wire
 * format by first measuring each message and then writing into a buffer of exactly that size. Each
 * size function has a writer that must emit the same fields, in the same order, under the same
 * rules for leaving fields out. The hand-written fast paths compare their end pointer with the
 * measured size and throw InternalFault on a mismatch. Variable sources are expanded block by
 * block, sharing one encoding of kind, bound and name. Constraints can be stored already encoded
 * in EncodedConstraints, whose chunks are copied into the instance and freed as they go.
 * InstanceEncoding separates measuring from writing and turns an interrupt thrown inside a record
 * into a Status.
 */
#include "interpreter/ommx.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <optional>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#define TARVOLIN_MAPPED_CHUNKS 1
#endif

#include "protobuf/wire.h"
#include "util/error.h"
#include "util/huge_pages.h"
#include "util/interrupt_blocks.h"

namespace tarvolin::ommx {

using protobuf::delimited_field_size;
using protobuf::Encoder;
using protobuf::fixed64_field_size;
using protobuf::implicit_double_size;
using protobuf::implicit_string_size;
using protobuf::implicit_uint64_size;
using protobuf::varint_size;

namespace {

// ---------------------------------------------------------------- Function

// The loops over a function's terms step the poll once per block of terms
// and throw its error as Interrupted (see interrupt_blocks.h); the instance
// steps turn that back into their Status.

bool has_bits(double v) { return std::bit_cast<std::uint64_t>(v) != 0; }

// LinearTerm { id = 1; coefficient = 2; }. write_linear leaves out id 0 and a coefficient of +0.0,
// and checks that its byte total matches this size.
std::size_t linear_term_size(const LinearTerm& t) {
  return implicit_uint64_size(1, t.id) + implicit_double_size(2, t.coefficient);
}

// Linear { terms = 1; constant = 2; }
std::size_t linear_size(const Function& f, InterruptPoll& poll) {
  // Linear content: one field-1 entry per term, then the constant as an implicit double.
  std::size_t n = implicit_double_size(2, f.constant_term());
  const auto terms = f.linear_terms();
  in_blocks(terms.size(), poll, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) n += delimited_field_size(1, linear_term_size(terms[i]));
  });
  return n;
}

void write_linear(Encoder& e, const Function& f, InterruptPoll& poll) {
  const auto terms = f.linear_terms();
  in_blocks(terms.size(), poll, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const LinearTerm& t = terms[i];
      // At most 20 bytes of content: its length takes one byte.
      const std::size_t content = linear_term_size(t);
      // Writes the key, a one-byte length and the content under a single room check. The 20 bytes
      // are one key byte plus up to ten varint bytes for the id, and one key byte plus eight bytes
      // for the coefficient.
      unsigned char* const start = e.claim(2 + content);
      unsigned char* p = start;
      *p++ = static_cast<unsigned char>(protobuf::make_key(1, protobuf::WireType::LengthDelimited));
      *p++ = static_cast<unsigned char>(content);
      // A coefficient of -0.0 has bits set, so it is written. Only an id of 0 is left out.
      if (t.id != 0) {
        *p++ = static_cast<unsigned char>(protobuf::make_key(1, protobuf::WireType::Varint));
        p = protobuf::put_varint(p, t.id);
      }
      if (has_bits(t.coefficient)) {
        *p++ = static_cast<unsigned char>(protobuf::make_key(2, protobuf::WireType::SixtyFourBit));
        p = protobuf::put_fixed64(p, std::bit_cast<std::uint64_t>(t.coefficient));
      }
      if (p != start + 2 + content) throw InternalFault("OMMX linear term written at a size other than measured");
    }
  });
  e.implicit_double(2, f.constant_term());
}

// Quadratic.linear is sent only when it has content: at least one linear term, or a constant whose
// bits are not all zero.
bool quadratic_has_linear(const Function& f) { return !f.linear_terms().empty() || has_bits(f.constant_term()); }

struct QuadraticSizes {
  std::size_t rows = 0, columns = 0, values = 0, linear = 0, total = 0;
};

// Quadratic { rows = 1; columns = 2; values = 3 (packed); linear = 4; }
QuadraticSizes quadratic_sizes(const Function& f, InterruptPoll& poll) {
  QuadraticSizes s;
  const auto terms = f.quadratic_terms();
  in_blocks(terms.size(), poll, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      // Rows and columns are packed varints sized term by term, and values are packed fixed64 at
      // eight bytes each. For example, rows 1 and 200 give a rows content of 1 + 2 = 3 bytes.
      s.rows += varint_size(terms[i].row);
      s.columns += varint_size(terms[i].column);
    }
  });
  s.values = 8 * terms.size();
  // With no quadratic terms, all three packed fields are left out rather than written empty.
  if (!terms.empty())
    s.total = delimited_field_size(1, s.rows) + delimited_field_size(2, s.columns) + delimited_field_size(3, s.values);
  if (quadratic_has_linear(f)) {
    s.linear = linear_size(f, poll);
    s.total += delimited_field_size(4, s.linear);
  }
  return s;
}

void write_quadratic(Encoder& e, const Function& f, const QuadraticSizes& s, InterruptPoll& poll) {
  const auto terms = f.quadratic_terms();
  // Each packed field is written whole (its header, then every term) before the next one starts,
  // as quadratic_sizes counted them.
  if (!terms.empty()) {
    e.delimited_header(1, s.rows);
    in_blocks(terms.size(), poll, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) e.varint(terms[i].row);
    });
    e.delimited_header(2, s.columns);
    in_blocks(terms.size(), poll, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) e.varint(terms[i].column);
    });
    e.delimited_header(3, s.values);
    in_blocks(terms.size(), poll, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) e.fixed64(std::bit_cast<std::uint64_t>(terms[i].coefficient));
    });
  }
  if (quadratic_has_linear(f)) {
    e.delimited_header(4, s.linear);
    write_linear(e, f, poll);
  }
}

// Monomial { ids = 1 (packed); coefficient = 2; }, from ids given inline.
std::size_t monomial_size(std::span<const std::uint64_t> ids, double coefficient) {
  // Sizes a Monomial's content. The packed ids field is left out for the constant's empty id list.
  // write_monomial recomputes the packed size instead of receiving it.
  std::size_t packed = 0;
  for (auto id : ids) packed += varint_size(id);
  return (ids.empty() ? 0 : delimited_field_size(1, packed)) + implicit_double_size(2, coefficient);
}

void write_monomial(Encoder& e, std::span<const std::uint64_t> ids, double coefficient) {
  std::size_t packed = 0;
  for (auto id : ids) packed += varint_size(id);
  // The outer header is Polynomial.terms (field 1), which wraps this Monomial's content.
  e.delimited_header(1, monomial_size(ids, coefficient));
  if (!ids.empty()) {
    e.delimited_header(1, packed);
    for (auto id : ids) e.varint(id);
  }
  e.implicit_double(2, coefficient);
}

// Polynomial { terms = 1; }: the constant (when not zero), then the terms by
// degree, each part in ascending ids.
template <class Visit>
void for_each_monomial(const Function& f, InterruptPoll& poll, Visit&& visit) {
  // polynomial_size and the writer both use this visit order, so the measured size and the written
  // bytes agree. The constant comes first, as a monomial with no ids, and only when its bits are
  // not all zero.
  if (has_bits(f.constant_term())) visit(std::span<const std::uint64_t>{}, f.constant_term());
  const auto linear = f.linear_terms();
  in_blocks(linear.size(), poll, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) visit(std::span(&linear[i].id, 1), linear[i].coefficient);
  });
  const auto quadratic = f.quadratic_terms();
  in_blocks(quadratic.size(), poll, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      // A two-id array on the stack: the span passed to visit is valid only during the call.
      const std::uint64_t ids[2] = {quadratic[i].row, quadratic[i].column};
      visit(std::span<const std::uint64_t>(ids), quadratic[i].coefficient);
    }
  });
  const auto higher = f.higher_terms();
  in_blocks(higher.size(), poll, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) visit(std::span<const std::uint64_t>(higher[i].ids), higher[i].coefficient);
  });
}

std::size_t polynomial_size(const Function& f, InterruptPoll& poll) {
  std::size_t n = 0;
  for_each_monomial(f, poll, [&](auto ids, double c) { n += delimited_field_size(1, monomial_size(ids, c)); });
  return n;
}

// Function { oneof function { constant = 1; linear = 2; quadratic = 3; polynomial = 4; } }
struct FunctionSizes {
  QuadraticSizes quadratic;
  std::size_t body = 0;   // the member's content
  std::size_t total = 0;  // the Function's content
};

FunctionSizes function_sizes(const Function& f, InterruptPoll& poll) {
  // Forms are read only after normalization; an unnormalized function here is treated as an
  // internal error.
  if (!f.normalized()) throw InternalFault("OMMX function written before it was normalized");
  FunctionSizes s;
  switch (f.form()) {
    // A Constant is always written as field 1 with its fixed eight bytes, even when the value is
    // 0.0, so the oneof member is present.
    case FunctionForm::Constant: s.total = fixed64_field_size(1); break;
    case FunctionForm::Linear:
      s.body = linear_size(f, poll);
      s.total = delimited_field_size(2, s.body);
      break;
    case FunctionForm::Quadratic:
      s.quadratic = quadratic_sizes(f, poll);
      s.body = s.quadratic.total;
      s.total = delimited_field_size(3, s.body);
      break;
    case FunctionForm::Polynomial:
      s.body = polynomial_size(f, poll);
      s.total = delimited_field_size(4, s.body);
      break;
  }
  return s;
}

void write_function(Encoder& e, const Function& f, const FunctionSizes& s, InterruptPoll& poll) {
  switch (f.form()) {
    case FunctionForm::Constant: e.double_field(1, f.constant_term()); break;
    case FunctionForm::Linear:
      e.delimited_header(2, s.body);
      write_linear(e, f, poll);
      break;
    case FunctionForm::Quadratic:
      e.delimited_header(3, s.body);
      write_quadratic(e, f, s.quadratic, poll);
      break;
    case FunctionForm::Polynomial:
      e.delimited_header(4, s.body);
      for_each_monomial(f, poll, [&](auto ids, double c) { write_monomial(e, ids, c); });
      break;
  }
}

// ---------------------------------------------------------------- Constraint

std::size_t map_entry_size(const std::pair<std::string, std::string>& entry) {
  // A string map entry, with the key in field 1 and the value in field 2.
  return delimited_field_size(1, entry.first.size()) + delimited_field_size(2, entry.second.size());
}

std::size_t packed_int64_field_size(std::uint32_t field, std::span<const std::int64_t> values) {
  return values.empty() ? 0 : delimited_field_size(field, protobuf::packed_int64_size(values));
}

std::size_t parameters_size(const Constraint& c) {
  // encoded_parameters already hold complete field-5 entries, as made by encode_parameter_entry,
  // so they count byte for byte. Each pair in parameters adds its own header.
  std::size_t n = c.encoded_parameters.size();
  for (const auto& p : c.parameters) n += delimited_field_size(5, map_entry_size(p));
  return n;
}

struct ConstraintSizes {
  FunctionSizes function;
  std::size_t subscripts = 0;  // the packed subscripts' content
  std::size_t total = 0;
};

// Constraint { id = 1; equality = 2; function = 3; parameters = 5; name = 6; subscripts = 8; }
ConstraintSizes constraint_sizes(const Constraint& c, InterruptPoll& poll) {
  ConstraintSizes s;
  s.function = function_sizes(c.function, poll);
  s.subscripts = protobuf::packed_int64_size(c.subscripts);
  // Id and equality are left out when they are zero, as put_constraint_head does.
  s.total = implicit_uint64_size(1, c.id) + implicit_uint64_size(2, static_cast<std::uint64_t>(c.equality)) +
            delimited_field_size(3, s.function.total);
  s.total += parameters_size(c);
  // The name (field 6) is always counted with its header, even when empty, to match
  // write_constraint_tail. The subscripts count only when there are any.
  s.total += delimited_field_size(6, c.name.size()) +
             (c.subscripts.empty() ? 0 : delimited_field_size(8, s.subscripts));
  return s;
}

// The fields before the function's content: id, equality and the function's
// key and length.
std::size_t constraint_head_size(const Constraint& c, std::size_t function_total) {
  // The 1 is field 3's key byte. The function's length follows as a varint.
  return implicit_uint64_size(1, c.id) + implicit_uint64_size(2, static_cast<std::uint64_t>(c.equality)) + 1 +
         varint_size(function_total);
}

unsigned char* put_constraint_head(unsigned char* p, const Constraint& c, std::size_t function_total) {
  using protobuf::make_key;
  using protobuf::put_varint;
  using protobuf::WireType;
  const auto equality = static_cast<std::uint64_t>(c.equality);
  if (c.id != 0) {
    *p++ = static_cast<unsigned char>(make_key(1, WireType::Varint));
    p = put_varint(p, c.id);
  }
  if (equality != 0) {
    *p++ = static_cast<unsigned char>(make_key(2, WireType::Varint));
    p = put_varint(p, equality);
  }
  *p++ = static_cast<unsigned char>(make_key(3, WireType::LengthDelimited));
  return put_varint(p, function_total);
}

// The fields after the function: parameters, name and subscripts (their
// packed content `subscripts` bytes), the part after the pairs with one room
// check.
void write_constraint_tail(Encoder& e, const Constraint& c, std::size_t subscripts) {
  using protobuf::make_key;
  using protobuf::put_varint;
  using protobuf::WireType;
  // The pairs go through the Encoder one by one. Everything after them is written under a single
  // claim of `tail` bytes and checked against it.
  for (const auto& entry : c.parameters) {
    e.delimited_header(5, map_entry_size(entry));
    e.string_field(1, entry.first);
    e.string_field(2, entry.second);
  }
  const std::size_t tail = c.encoded_parameters.size() + delimited_field_size(6, c.name.size()) +
                           (c.subscripts.empty() ? 0 : delimited_field_size(8, subscripts));
  unsigned char* const start = e.claim(tail);
  unsigned char* p = start;
  if (!c.encoded_parameters.empty()) {
    std::memcpy(p, c.encoded_parameters.data(), c.encoded_parameters.size());
    p += c.encoded_parameters.size();
  }
  *p++ = static_cast<unsigned char>(make_key(6, WireType::LengthDelimited));
  p = put_varint(p, c.name.size());
  if (!c.name.empty()) {
    std::memcpy(p, c.name.data(), c.name.size());
    p += c.name.size();
  }
  if (!c.subscripts.empty()) {
    *p++ = static_cast<unsigned char>(make_key(8, WireType::LengthDelimited));
    p = put_varint(p, subscripts);
    // int64 subscripts are sent as the varint of their two's-complement uint64, so a negative
    // value takes ten bytes.
    for (std::int64_t v : c.subscripts) p = put_varint(p, static_cast<std::uint64_t>(v));
  }
  if (p != start + tail) throw InternalFault("OMMX constraint written at a size other than measured");
}

void write_constraint(Encoder& e, const Constraint& c, const ConstraintSizes& s, InterruptPoll& poll) {
  // The function's sizes come from s, so the function is not measured again. Head, function and
  // tail each claim their own room.
  const std::size_t head = constraint_head_size(c, s.function.total);
  unsigned char* const start = e.claim(head);
  if (put_constraint_head(start, c, s.function.total) != start + head)
    throw InternalFault("OMMX constraint written at a size other than measured");
  write_function(e, c.function, s.function, poll);
  write_constraint_tail(e, c, s.subscripts);
}

// A record of a linear constraint up to this many bytes is written in one
// pass: its content first, after room for the three lengths it needs, then
// the lengths, and the content moved up to them.
constexpr std::size_t kOnePassRecordBytes = 64 * 1024;

// At least the size of the record (key and length included) of a linear
// constraint.
std::size_t linear_record_bound(const Constraint& c) {
  // Per term, 22 matches the two header bytes plus the at most 20 content bytes that write_linear
  // claims. The other parts grow with the parameters, the name and the subscripts.
  return 4 + 11 + 2 + 4 + 4 + 22 * c.function.linear_terms().size() + 9 + parameters_size(c) + 4 + c.name.size() +
         4 + 10 * c.subscripts.size();
}

// Writes the record of a linear constraint at `out`, whose `room` bytes hold
// linear_record_bound(c); returns its size.
std::size_t write_linear_record(unsigned char* out, std::size_t room, const Constraint& c, InterruptPoll& poll) {
  using protobuf::make_key;
  using protobuf::put_varint;
  using protobuf::WireType;
  // Lengths below 2^21 take at most three bytes; each has a key of one.
  constexpr std::size_t kHeader = 4;
  // The content is written past a gap. The gap holds kHeader for the record's key and length, the
  // constraint head without the function's length, 3 bytes for that length, and kHeader for the
  // Linear field's key and length. Once the body and tail are written, their sizes give the real
  // prefix, and the content slides down to meet it. memmove is needed because source and target
  // overlap. The record is at most 64 KiB, so every length fits in three bytes and the prefix
  // never outgrows the gap.
  const std::size_t head = constraint_head_size(c, 0) - 1;  // without the function's length
  unsigned char* const content = out + kHeader + head + 3 + kHeader;
  Encoder e(reinterpret_cast<char*>(content), room - (content - out));
  write_linear(e, c.function, poll);
  // The bytes used so far are the linear body: room minus what remains, less the gap.
  const std::size_t linear = room - (content - out) - e.remaining();
  write_constraint_tail(e, c, protobuf::packed_int64_size(c.subscripts));
  // The tail bytes: parameters, name and subscripts.
  const std::size_t after = room - (content - out) - e.remaining() - linear;
  // Function's content is the Linear field 2 with its key, length and body. For example, a 30-byte
  // body gives 1 + 1 + 30 = 32.
  const std::size_t function = delimited_field_size(2, linear);
  const std::size_t record = constraint_head_size(c, function) + function + after;
  // The prefix is the instance's field-4 key and record length, then the constraint head with the
  // function's length, then field 2's key and the body's length.
  const std::size_t prefix = 1 + varint_size(record) + constraint_head_size(c, function) + 1 + varint_size(linear);
  std::memmove(out + prefix, content, linear + after);
  unsigned char* p = out;
  *p++ = static_cast<unsigned char>(make_key(4, WireType::LengthDelimited));
  p = put_varint(p, record);
  p = put_constraint_head(p, c, function);
  *p++ = static_cast<unsigned char>(make_key(2, WireType::LengthDelimited));
  p = put_varint(p, linear);
  if (p != out + prefix) throw InternalFault("OMMX constraint written at a size other than measured");
  return prefix + linear + after;
}

// ---------------------------------------------------------------- DecisionVariable

std::size_t bound_size(double lower, double upper) {
  // Bound { lower = 1; upper = 2; }, with each bound sized as an implicit double.
  return implicit_double_size(1, lower) + implicit_double_size(2, upper);
}

// DecisionVariable { id = 1; kind = 2; bound = 3; name = 4; subscripts = 5; }
std::size_t decision_variable_size(const DecisionVariable& v) {
  // The bound and name fields are always counted with their headers, even when empty. The packed
  // subscripts count only when there are any.
  return implicit_uint64_size(1, v.id) + implicit_uint64_size(2, static_cast<std::uint64_t>(v.kind)) +
         delimited_field_size(3, bound_size(v.lower, v.upper)) + delimited_field_size(4, v.name.size()) +
         packed_int64_field_size(5, v.subscripts);
}

void write_decision_variable(Encoder& e, const DecisionVariable& v) {
  e.implicit_uint64(1, v.id);
  e.implicit_uint64(2, static_cast<std::uint64_t>(v.kind));
  e.delimited_header(3, bound_size(v.lower, v.upper));
  e.implicit_double(1, v.lower);
  e.implicit_double(2, v.upper);
  e.string_field(4, v.name);
  e.packed_int64s(5, v.subscripts);
}

// Records of a variable source: kind, bound and name are the same bytes for
// every id of a block without bounds of its own, so they are made once per
// block and copied; the subscripts are counted up in place.
struct VariableRecord {
  std::uint64_t id = 0;
  VariableKind kind = VariableKind::Continuous;
  std::string_view name;
  double lower = 0.0;
  double upper = 0.0;
  std::string_view middle;                   // kind (2), bound (3), name (4)
  std::span<const std::uint64_t> subscript;  // row-major position
  std::size_t packed = 0;                    // bytes of the packed subscripts
};

// kind is an implicit field, so a kind that encodes as 0 takes no bytes.
std::size_t variable_middle_size(VariableKind kind, double lower, double upper, std::string_view name) {
  return implicit_uint64_size(2, static_cast<std::uint64_t>(kind)) + delimited_field_size(3, bound_size(lower, upper)) +
         delimited_field_size(4, name.size());
}

void make_variable_middle(VariableKind kind, double lower, double upper, std::string_view name, std::string& out) {
  // The buffer is reused across blocks and runs of bounds. Clearing it leaves room for exactly
  // this middle.
  out.clear();
  Encoder e(out, variable_middle_size(kind, lower, upper, name));
  e.implicit_uint64(2, static_cast<std::uint64_t>(kind));
  e.delimited_header(3, bound_size(lower, upper));
  e.implicit_double(1, lower);
  e.implicit_double(2, upper);
  e.string_field(4, name);
  e.finish();
}

// The content of a DecisionVariable record, as decision_variable_size.
std::size_t variable_record_content(const VariableRecord& r) {
  // The id is left out when zero, the prebuilt middle counts as is, and the subscripts count with
  // the packed size the walker keeps current.
  return implicit_uint64_size(1, r.id) + r.middle.size() +
         (r.subscript.empty() ? 0 : delimited_field_size(5, r.packed));
}

// One step of the poll per record.
template <class Visit>
Status for_each_variable_record(const VariableSource& source, InterruptPoll& poll, Visit&& visit) {
  // Each block's middle is encoded once. Ids with their own bounds use own_middle instead, which
  // is rebuilt only when the bounds' bit patterns differ from those of the last such id in the
  // block, so a run of equal bounds shares one encoding.
  std::string middle, own_middle;
  // The bounds own_middle was made for: runs of ids share their bounds.
  std::uint64_t own_lower = 0, own_upper = 0;
  bool own_made = false;
  std::vector<std::uint64_t> index;
  const bool own = source.has_own_bounds();
  for (std::size_t k = 0; k < source.block_count(); ++k) {
    const VariableBlock b = source.block(k);
    make_variable_middle(b.kind, b.lower, b.upper, b.name, middle);
    // A new block has another kind and name, so the previous block's own_middle cannot be reused.
    own_made = false;
    index.assign(b.shape.size(), 0);
    // packed follows the packed size of the subscript as the counter moves. All zeros cost one
    // byte per axis.
    std::size_t packed = index.size();  // zeros take one byte each
    VariableRecord r;
    r.kind = b.kind;
    r.name = b.name;
    // The span views index, which keeps its size for the whole block, so the span stays valid
    // while the counter changes in place.
    r.subscript = index;
    for (std::uint64_t id = b.start; id < b.end; ++id) {
      TV_CHECK(poll.step());
      r.id = id;
      r.packed = packed;
      // own_bounds is asked only when the source has any. An id it declines takes the block's
      // bounds.
      if (own && source.own_bounds(id, r.lower, r.upper)) {
        const std::uint64_t lower = std::bit_cast<std::uint64_t>(r.lower);
        const std::uint64_t upper = std::bit_cast<std::uint64_t>(r.upper);
        if (!own_made || lower != own_lower || upper != own_upper) {
          make_variable_middle(b.kind, r.lower, r.upper, b.name, own_middle);
          own_lower = lower;
          own_upper = upper;
          own_made = true;
        }
        r.middle = own_middle;
      } else {
        r.lower = b.lower;
        r.upper = b.upper;
        r.middle = middle;
      }
      TV_CHECK(visit(static_cast<const VariableRecord&>(r)));
      // Odometer step from the last axis: a digit that reaches its extent wraps to 0 and carries
      // into the axis before it. packed changes by each digit's change in varint size. With shape
      // [2, 200], index [0, 127] becoming [0, 128] raises packed from 2 to 3 bytes.
      for (std::size_t axis = index.size(); axis-- > 0;) {
        packed -= varint_size(index[axis]);
        const bool carry = ++index[axis] == b.shape[axis];
        if (carry) index[axis] = 0;
        packed += varint_size(index[axis]);
        if (!carry) break;
      }
    }
  }
  return Status();
}

// The sum of varint_size(v) over v in [first, end).
std::uint64_t varint_size_sum(std::uint64_t first, std::uint64_t end) {
  // Counts the values by varint length band: values below 2^7 take 1 byte, below 2^14 take 2, and
  // so on. For [100, 300), the 28 one-byte values and 172 two-byte values give 28 + 344 = 372. The
  // tenth band has no upper limit, which covers the rest of the 64 bits.
  std::uint64_t sum = 0;
  for (unsigned bytes = 1; first < end && bytes <= 10; ++bytes) {
    // Values below 2^(7 * bytes) take at most `bytes` bytes.
    const std::uint64_t limit = bytes < 10 ? std::uint64_t{1} << (7 * bytes) : UINT64_MAX;
    if (first >= limit) continue;
    const std::uint64_t last = std::min(end, limit);
    sum += (last - first) * bytes;
    first = last;
  }
  return sum;
}

// The bytes of a block's records (each with its field key and length) when
// every id takes the block's bounds, by arithmetic; nothing when a record or
// its subscripts could need a length of more than one byte.
std::optional<std::uint64_t> block_records_size(const VariableBlock& b, std::size_t middle) {
  // The closed form holds only when every record and its packed subscripts fit a one-byte length.
  // max_content checks this with the largest id and the largest digit on each axis; when it fails,
  // the caller walks the records instead.
  const std::uint64_t n = b.end - b.start;
  if (n == 0) return 0;
  std::size_t max_packed = 0;
  for (std::uint64_t extent : b.shape) max_packed += varint_size(extent - 1);
  const std::size_t dims = b.shape.size();
  // The 1 is the id's key, and the 2 is the subscripts' key and length.
  const std::size_t max_content = 1 + varint_size(b.end - 1) + middle + (dims == 0 ? 0 : 2 + max_packed);
  if (max_packed >= 0x80 || max_content >= 0x80) return std::nullopt;
  // Key and one-byte length of the record, and its kind, bound and name.
  std::uint64_t sum = n * (2 + middle);
  // The id (left out when it is zero): its key and its varint.
  sum += (b.start == 0 ? n - 1 : n) + varint_size_sum(std::max<std::uint64_t>(b.start, 1), b.end);
  if (dims != 0) {
    // Key and one-byte length of the subscripts; each axis runs through its
    // extent once for every position of the other axes.
    sum += 2 * n;
    // Example: start 10 and shape [2, 3] give n = 6. Axis 0 adds 3 * (1 + 1) = 6 and axis 1 adds 2
    // * 3 = 6, and 12 more cover the keys and lengths. That is 24 bytes, four per record.
    for (std::uint64_t extent : b.shape) sum += (n / extent) * varint_size_sum(0, extent);
  }
  return sum;
}

// Adds the bytes of a source's records to `total`.
Status measure_variables(const VariableSource& source, InterruptPoll& poll, std::size_t& total) {
  // Without own bounds, each block's size may come in closed form. If any block cannot, the
  // partial sum is dropped and every record of every block is walked, as happens when there are
  // own bounds.
  if (!source.has_own_bounds()) {
    std::string middle;
    std::uint64_t sum = 0;
    bool known = true;
    for (std::size_t k = 0; known && k < source.block_count(); ++k) {
      const VariableBlock b = source.block(k);
      make_variable_middle(b.kind, b.lower, b.upper, b.name, middle);
      const std::optional<std::uint64_t> size = block_records_size(b, middle.size());
      if (size) sum += *size;
      known = size.has_value();
    }
    if (known) {
      total += static_cast<std::size_t>(sum);
      return Status();
    }
  }
  return for_each_variable_record(source, poll, [&](const VariableRecord& r) {
    total += delimited_field_size(2, variable_record_content(r));
    return Status();
  });
}

void write_variable_record(Encoder& e, const VariableRecord& r) {
  using protobuf::make_key;
  using protobuf::put_varint;
  using protobuf::WireType;
  // One claim covers the whole record, and the end pointer is checked against the measured size.
  const std::size_t content = variable_record_content(r);
  const std::size_t size = delimited_field_size(2, content);
  unsigned char* const start = e.claim(size);
  unsigned char* p = put_varint(start, make_key(2, WireType::LengthDelimited));
  p = put_varint(p, content);
  if (r.id != 0) {
    p = put_varint(p, make_key(1, WireType::Varint));
    p = put_varint(p, r.id);
  }
  std::memcpy(p, r.middle.data(), r.middle.size());
  p += r.middle.size();
  if (!r.subscript.empty()) {
    p = put_varint(p, make_key(5, WireType::LengthDelimited));
    p = put_varint(p, r.packed);
    for (std::uint64_t s : r.subscript) p = put_varint(p, s);
  }
  if (p != start + size) throw InternalFault("OMMX decision variable written at a size other than measured");
}

// ---------------------------------------------------------------- hints

std::size_t packed_uint64_field_size(std::uint32_t field, std::span<const std::uint64_t> values) {
  return values.empty() ? 0 : delimited_field_size(field, protobuf::packed_varint_size(values));
}

std::size_t one_hot_size(const OneHot& h) {
  // OneHot { constraint_id = 1; decision_variables = 2 (packed); }. The packed field is left out
  // when empty.
  return implicit_uint64_size(1, h.constraint_id) + packed_uint64_field_size(2, h.decision_variables);
}

// A packed run whose content size is known: one room check for the run.
void write_packed_uint64s(Encoder& e, std::uint32_t field, std::span<const std::uint64_t> values, std::size_t packed) {
  // The caller passes the packed content size it already computed for the enclosing header.
  if (values.empty()) return;
  e.delimited_header(field, packed);
  unsigned char* const start = e.claim(packed);
  unsigned char* p = start;
  for (std::uint64_t v : values) p = protobuf::put_varint(p, v);
  if (p != start + packed) throw InternalFault("OMMX packed ids written at a size other than measured");
}

std::size_t sos1_size(const Sos1& h) {
  // Sos1 { binary_constraint_id = 1; big_m_constraint_ids = 2; decision_variables = 3; }. Each
  // packed list is left out when empty.
  return implicit_uint64_size(1, h.binary_constraint_id) + packed_uint64_field_size(2, h.big_m_constraint_ids) +
         packed_uint64_field_size(3, h.decision_variables);
}

// ConstraintHints { one_hot_constraints = 2; sos1_constraints = 3; }
std::size_t hints_size(const Instance& i, InterruptPoll& poll) {
  // Every hint is a separate field-2 or field-3 entry, and the poll steps once per hint.
  std::size_t n = 0;
  for (const auto& h : i.one_hot_constraints) {
    poll.step_or_throw();
    n += delimited_field_size(2, one_hot_size(h));
  }
  for (const auto& h : i.sos1_constraints) {
    poll.step_or_throw();
    n += delimited_field_size(3, sos1_size(h));
  }
  return n;
}

// Description { name = 1; created_by = 4; }
std::size_t description_size(const Instance& i) {
  // Both strings are counted with their headers even when empty.
  return delimited_field_size(1, i.name.size()) + delimited_field_size(4, i.created_by.size());
}

}  // namespace

void encode_function(const Function& function, std::string& out) {
  InterruptPoll poll;
  // Writes bare Function content with no outer key: exactly s.total bytes.
  const FunctionSizes s = function_sizes(function, poll);
  Encoder e(out, s.total);
  write_function(e, function, s, poll);
  e.finish();
}

void encode_constraint(const Constraint& constraint, std::string& out) {
  InterruptPoll poll;
  const ConstraintSizes s = constraint_sizes(constraint, poll);
  Encoder e(out, s.total);
  write_constraint(e, constraint, s, poll);
  e.finish();
}

void encode_parameter_entry(std::string_view key, std::string_view value, std::string& out) {
  // A whole field-5 entry with its key and length. These are the bytes write_constraint_tail
  // copies from encoded_parameters.
  const std::size_t entry = delimited_field_size(1, key.size()) + delimited_field_size(2, value.size());
  Encoder e(out, delimited_field_size(5, entry));
  e.delimited_header(5, entry);
  e.string_field(1, key);
  e.string_field(2, value);
  e.finish();
}

// Reads back what encode_parameter_entry writes. For each entry, the field-5 key and the length
// are read and ignored, then the key and the value are read as strings, each skipping its field
// key without checking it. It expects both strings to be present and in that order.
std::vector<std::pair<std::string, std::string>> decode_parameter_entries(std::string_view bytes) {
  std::size_t pos = 0;
  const auto varint = [&]() {
    std::uint64_t value = 0;
    // Reads at most ten 7-bit groups. Running out of bytes, or of groups, throws.
    for (unsigned shift = 0; pos < bytes.size() && shift < 64; shift += 7) {
      const auto byte = static_cast<unsigned char>(bytes[pos++]);
      value |= std::uint64_t{byte & 0x7fu} << shift;
      if (byte < 0x80) return value;
    }
    throw InternalFault("OMMX parameter entry cut short");
  };
  const auto string = [&]() {
    varint();  // the key
    const std::uint64_t n = varint();
    // Compares n with the bytes left instead of computing pos + n, so a huge length cannot wrap
    // the sum.
    if (n > bytes.size() - pos) throw InternalFault("OMMX parameter entry cut short");
    std::string out(bytes.substr(pos, n));
    pos += n;
    return out;
  };
  std::vector<std::pair<std::string, std::string>> out;
  while (pos < bytes.size()) {
    varint();  // field 5
    varint();  // the entry's length
    std::string key = string();
    out.emplace_back(std::move(key), string());
  }
  return out;
}

void encode_decision_variable(const DecisionVariable& variable, std::string& out) {
  Encoder e(out, decision_variable_size(variable));
  write_decision_variable(e, variable);
  e.finish();
}

Status VariableSource::visit(const std::function<Status(const DecisionVariable&)>& visit) const {
  // This poll's step always succeeds, so the walk is never interrupted; a callback stops it only
  // by returning an error.
  InterruptPoll quiet(+[]() -> Status { return Status(); });
  std::vector<std::int64_t> subscript;
  return for_each_variable_record(*this, quiet, [&](const VariableRecord& r) -> Status {
    // The int64 subscript buffer is reused for every record. It and the name view are valid only
    // during the callback.
    subscript.assign(r.subscript.begin(), r.subscript.end());
    return visit(DecisionVariable{r.id, r.kind, r.lower, r.upper, r.name, subscript});
  });
}

// ---------------------------------------------------------------- EncodedConstraints

namespace {

// Large enough that a record rarely spans two, small enough that the copy
// out frees memory about as fast as the output fills. Once the records pass
// kLargeStoreBytes, chunks are whole huge pages: filling them costs one page
// fault per 2 MiB.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kLargeChunkBytes = 2 * kHugePageBytes;
constexpr std::size_t kLargeStoreBytes = std::size_t{8} << 20;

// Chunks are mapped directly so that freeing one returns its pages to the
// system at once (a heap would keep them resident). One of at least two huge
// pages starts on a huge page boundary.
char* allocate_chunk(std::size_t bytes) {
#ifdef TARVOLIN_MAPPED_CHUNKS
  // Huge chunks are over-mapped by one huge page so that an aligned start can be carved out. After
  // head bytes are cut before the boundary, kHugePageBytes - head bytes remain past the chunk and
  // are cut too. When the mapping is already aligned, head is 0 and the whole extra page is cut
  // from the end. The upper limit on bytes keeps bytes + kHugePageBytes from overflowing.
  const bool huge = bytes >= 2 * kHugePageBytes && bytes <= SIZE_MAX - kHugePageBytes;
  const std::size_t mapped = huge ? bytes + kHugePageBytes : bytes;
  void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  char* data = static_cast<char*>(p);
  if (huge) {
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(p);
    const std::size_t head = ((start + kHugePageBytes - 1) & ~std::uintptr_t{kHugePageBytes - 1}) - start;
    if (head != 0) munmap(p, head);
    data += head;
    if (kHugePageBytes - head != 0) munmap(data + bytes, kHugePageBytes - head);
    advise_huge_pages(data, bytes);
  }
  return data;
#else
  return static_cast<char*>(::operator new(bytes));
#endif
}

void free_chunk(char* data, std::size_t bytes) noexcept {
#ifdef TARVOLIN_MAPPED_CHUNKS
  // Must get the same byte count allocate_chunk was asked for, because after trimming exactly that
  // range is mapped.
  munmap(data, bytes);
#else
  (void)bytes;
  ::operator delete(data);
#endif
}

std::size_t chunk_capacity(std::size_t need, std::size_t stored) {
  // Chunks are kChunkBytes until kLargeStoreBytes are stored, and kLargeChunkBytes after that,
  // which is big enough for allocate_chunk's huge-page path. A record larger than the chunk gets a
  // chunk of its own, rounded up to 4096 bytes: 1,500,000 bytes become 1,503,232.
  const std::size_t chunk = stored >= kLargeStoreBytes ? kLargeChunkBytes : kChunkBytes;
  if (need <= chunk) return chunk;
  const std::size_t page = 4096;
  if (need > SIZE_MAX - page) throw std::bad_alloc();
  return (need + page - 1) / page * page;
}

}  // namespace

EncodedConstraints::~EncodedConstraints() { release_all(); }

EncodedConstraints::EncodedConstraints(EncodedConstraints&& other) noexcept
    : chunks_(std::move(other.chunks_)), bytes_(other.bytes_) {
  // A moved-from store is left empty, so its destructor frees nothing a second time.
  other.chunks_.clear();
  other.bytes_ = 0;
}

EncodedConstraints& EncodedConstraints::operator=(EncodedConstraints&& other) noexcept {
  if (this != &other) {
    release_all();
    chunks_ = std::move(other.chunks_);
    bytes_ = other.bytes_;
    other.chunks_.clear();
    other.bytes_ = 0;
  }
  return *this;
}

void EncodedConstraints::release_all() noexcept {
  for (const Chunk& c : chunks_) free_chunk(c.data, c.capacity);
  chunks_.clear();
  bytes_ = 0;
}

EncodedConstraints::Chunk& EncodedConstraints::room_for(std::size_t need) {
  if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < need) {
    // Reserving first means push_back cannot throw after the chunk is allocated, which would leave
    // that chunk unowned. The unused end of the previous chunk stays empty, and records never span
    // two chunks.
    chunks_.reserve(chunks_.size() + 1);
    const std::size_t capacity = chunk_capacity(need, bytes_);
    chunks_.push_back(Chunk{allocate_chunk(capacity), capacity, 0});
  }
  return chunks_.back();
}

void EncodedConstraints::append(const Constraint& constraint) {
  // Interrupted, the record is not counted: the chunk's bytes stay as they were.
  InterruptPoll poll;
  // A normalized linear constraint whose bound fits in 64 KiB is written in one pass straight into
  // the chunk. Everything else is measured first, then written through an Encoder of exact size.
  if (constraint.function.normalized() && constraint.function.form() == FunctionForm::Linear) {
    const std::size_t bound = linear_record_bound(constraint);
    if (bound <= kOnePassRecordBytes) {
      Chunk& chunk = room_for(bound);
      // room_for(bound) guarantees the bound fits, and the chunk is charged only the bytes
      // actually written.
      const std::size_t record =
          write_linear_record(reinterpret_cast<unsigned char*>(chunk.data + chunk.used), bound, constraint, poll);
      chunk.used += record;
      bytes_ += record;
      return;
    }
  }
  const ConstraintSizes s = constraint_sizes(constraint, poll);
  const std::size_t record = delimited_field_size(4, s.total);
  Chunk& chunk = room_for(record);
  Encoder e(chunk.data + chunk.used, record);
  e.delimited_header(4, s.total);
  write_constraint(e, constraint, s, poll);
  e.finish();
  chunk.used += record;
  bytes_ += record;
}

void EncodedConstraints::release_chunk(std::size_t k) noexcept {
  Chunk& c = chunks_[k];
  // A released chunk keeps its slot in chunks_ as an empty Chunk, so chunk indices stay stable and
  // a second release does nothing.
  if (c.data == nullptr) return;
  free_chunk(c.data, c.capacity);
  bytes_ -= c.used;
  c = Chunk{};
}

// ---------------------------------------------------------------- Instance

namespace {

// Holds the sizes found by measure_instance so that write_instance does not recompute them.
// Variable records are measured again as they are written.
struct Layout {
  std::size_t total = 0;
  FunctionSizes objective;
  std::vector<ConstraintSizes> constraints;
  std::size_t hints = 0;
};

// Instance { description = 1; decision_variables = 2; objective = 3;
//            constraints = 4; sense = 5; constraint_hints = 7; }
Status measure_instance(const Instance& instance, Layout& l, InterruptPoll& poll) {
  // Fields are summed in the order write_instance writes them. Encoded constraints add their bytes
  // unchanged, since each record already carries its field-4 key and length.
  std::size_t total = delimited_field_size(1, description_size(instance));
  for (const auto& v : instance.decision_variables) {
    TV_CHECK(poll.step());
    total += delimited_field_size(2, decision_variable_size(v));
  }
  if (instance.variable_source != nullptr) TV_CHECK(measure_variables(*instance.variable_source, poll, total));
  l.objective = function_sizes(instance.objective, poll);
  total += delimited_field_size(3, l.objective.total);
  total += instance.encoded_constraints.size();
  l.constraints.reserve(instance.constraints.size());
  for (const auto& c : instance.constraints) {
    TV_CHECK(poll.step());
    l.constraints.push_back(constraint_sizes(c, poll));
    total += delimited_field_size(4, l.constraints.back().total);
  }
  // sense is an implicit field, but constraint_hints is always counted with its header, even when
  // there are no hints.
  total += implicit_uint64_size(5, static_cast<std::uint64_t>(instance.sense));
  l.hints = hints_size(instance, poll);
  total += delimited_field_size(7, l.hints);
  l.total = total;
  return Status();
}

constexpr std::size_t kCopyPieceBytes = 64 * 1024;

// `release`: the encoded constraints are freed as they are copied.
Status write_instance(const Instance& instance, const Layout& l, char* out, InterruptPoll& poll,
                      EncodedConstraints* release) {
  // The Encoder covers exactly l.total bytes at out, so write_instance must emit just what
  // measure_instance counted.
  Encoder e(out, l.total);
  e.delimited_header(1, description_size(instance));
  e.string_field(1, instance.name);
  e.string_field(4, instance.created_by);
  for (const auto& v : instance.decision_variables) {
    TV_CHECK(poll.step());
    e.delimited_header(2, decision_variable_size(v));
    write_decision_variable(e, v);
  }
  if (instance.variable_source != nullptr) {
    TV_CHECK(for_each_variable_record(*instance.variable_source, poll, [&](const VariableRecord& r) {
      write_variable_record(e, r);
      return Status();
    }));
  }
  e.delimited_header(3, l.objective.total);
  write_function(e, instance.objective, l.objective, poll);
  const EncodedConstraints& encoded = instance.encoded_constraints;
  // Pre-encoded constraints come before the ones encoded here, so they come first in the output.
  for (std::size_t k = 0; k < encoded.chunk_count(); ++k) {
    // A step per piece: a chunk holds up to megabytes (a huge record, all of it).
    const std::string_view chunk = encoded.chunk(k);
    for (std::size_t at = 0; at < chunk.size(); at += kCopyPieceBytes) {
      TV_CHECK(poll.step());
      e.raw(chunk.substr(at, kCopyPieceBytes));
    }
    // Copied out: its pages go back while the output's pages fill.
    if (release != nullptr) release->release_chunk(k);
  }
  for (std::size_t k = 0; k < instance.constraints.size(); ++k) {
    TV_CHECK(poll.step());
    e.delimited_header(4, l.constraints[k].total);
    write_constraint(e, instance.constraints[k], l.constraints[k], poll);
  }
  e.implicit_uint64(5, static_cast<std::uint64_t>(instance.sense));
  e.delimited_header(7, l.hints);
  for (const auto& h : instance.one_hot_constraints) {
    TV_CHECK(poll.step());
    // The packed size is computed once and shared by the header and write_packed_uint64s. The
    // header's length equals one_hot_size.
    const std::size_t packed = protobuf::packed_varint_size(h.decision_variables);
    e.delimited_header(2, implicit_uint64_size(1, h.constraint_id) +
                              (h.decision_variables.empty() ? 0 : delimited_field_size(2, packed)));
    e.implicit_uint64(1, h.constraint_id);
    write_packed_uint64s(e, 2, h.decision_variables, packed);
  }
  for (const auto& h : instance.sos1_constraints) {
    TV_CHECK(poll.step());
    e.delimited_header(3, sos1_size(h));
    e.implicit_uint64(1, h.binary_constraint_id);
    e.packed_varints(2, h.big_m_constraint_ids);
    e.packed_varints(3, h.decision_variables);
  }
  e.finish();
  return Status();
}

// An interrupt thrown inside a record becomes the step's error.
template <class Step>
Status stopping_on_interrupt(Step&& step) {
  try {
    // Interrupted comes from poll steps that throw, inside in_blocks and step_or_throw. Failures
    // of step() already come back as a Status.
    return step();
  } catch (Interrupted& interrupted) {
    return std::move(interrupted.error);
  }
}

}  // namespace

// Gives InstanceEncoding's Layout the members of the file-local Layout.
struct InstanceEncoding::Layout : ommx::Layout {};

// Keeps a pointer to the instance, so the instance must outlive the encoding and must not change
// between measure and write.
InstanceEncoding::InstanceEncoding(Instance& instance) : instance_(&instance), layout_(std::make_unique<Layout>()) {}

Result<InstanceEncoding> InstanceEncoding::measure(Instance& instance, InterruptPoll& poll) {
  InstanceEncoding encoding(instance);
  // An interrupt while measuring returns its error, and the partly filled layout is dropped along
  // with the encoding.
  TV_CHECK(stopping_on_interrupt([&] { return measure_instance(instance, *encoding.layout_, poll); }));
  return encoding;
}

InstanceEncoding::~InstanceEncoding() = default;
InstanceEncoding::InstanceEncoding(InstanceEncoding&&) noexcept = default;
InstanceEncoding& InstanceEncoding::operator=(InstanceEncoding&&) noexcept = default;

std::size_t InstanceEncoding::size() const { return layout_->total; }

// out must hold size() bytes. The instance's encoded constraints are passed for release, so each
// chunk is freed once copied. After a write, even one stopped partway, the copied bytes are gone
// from the instance.
Status InstanceEncoding::write(char* out, InterruptPoll& poll) {
  return stopping_on_interrupt(
      [&] { return write_instance(*instance_, *layout_, out, poll, &instance_->encoded_constraints); });
}

void encode_instance(const Instance& instance, std::string& out) {
  // Never interrupted: the caller asked for the bytes in one piece.
  InterruptPoll quiet(+[]() -> Status { return Status(); });
  Layout layout;
  // With a poll that never fails, measuring or writing can fail only through a bug, which is
  // reported as InternalFault.
  if (!measure_instance(instance, layout, quiet).ok()) throw InternalFault("an uninterruptible encoding was interrupted");
  const std::size_t old = out.size();
  out.resize(old + layout.total);
  if (!write_instance(instance, layout, out.data() + old, quiet, nullptr).ok())
    throw InternalFault("an uninterruptible encoding was interrupted");
}

}  // namespace tarvolin::ommx
