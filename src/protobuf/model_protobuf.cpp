/*
 * Converts a model value to and from the bytes of one schema Header. Writing gives the header a
 * fresh UUID v4 id and schema version 1. It hands the body to the per-kind serializers, each of
 * which is also given new_uuid_v4 to name its own messages, and then encodes the header. Reading
 * decodes the header, refuses any version other than kSchemaVersion, and dispatches on the body's
 * oneof position to the reader's decode functions. Expressions and conditions share the Expr body,
 * so an Expr is read as an expression first and as a condition only if that fails.
 */
#include "protobuf/model_protobuf.h"

#include <sys/random.h>

#include <cerrno>

#include "print/number_text.h"
#include "protobuf/model_reader.h"
#include "protobuf/model_schema.h"
#include "protobuf/model_writer.h"

namespace tarvolin::protobuf {

// Fills the 16 bytes from getrandom. It loops because one call may return fewer bytes than asked,
// and retries when a signal interrupts the call (EINTR). Any other failure ends with a runtime
// error.
Result<std::string> new_uuid_v4() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::runtime("failed to obtain random bytes for a message id");
    }
    filled += static_cast<std::size_t>(n);
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 9562 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  // Each byte becomes two lowercase hex digits, high nibble first. A hyphen before bytes 4, 6, 8
  // and 10 gives the 8-4-4-4-12 grouping: 32 digits plus 4 hyphens make 36 characters.
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text;
}

namespace {

// Wraps the serialized message in the header's body oneof, following the ModelObject order. The
// default branch is index 4, the ConditionalExpr, which is written as an Expr message exactly like
// an Expression.
Result<decltype(pb::Header::body)> serialize_body(const ModelObject& object) {
  using Body = decltype(pb::Header::body);
  switch (object.index()) {
    case 0: {
      TV_TRY(pb::Problem m, serialize_problem(std::get<0>(object), &new_uuid_v4));
      return Body(std::move(m));
    }
    case 1: {
      TV_TRY(pb::Constraint m, serialize_constraint(std::get<1>(object), &new_uuid_v4));
      return Body(std::move(m));
    }
    case 2: {
      TV_TRY(pb::CustomPenaltyTerm m,
             serialize_custom_penalty_term(std::get<2>(object), &new_uuid_v4));
      return Body(std::move(m));
    }
    case 3: {
      TV_TRY(pb::Expr m, serialize_expr_message(std::get<3>(object), &new_uuid_v4));
      return Body(std::move(m));
    }
    default: {
      TV_TRY(pb::Expr m,
             serialize_conditional_expr_message(std::get<4>(object), &new_uuid_v4));
      return Body(std::move(m));
    }
  }
}

Error deserialization_error(std::string message) {
  return Error(ErrorKind::ProtobufDeserializationError, std::move(message));
}

// Turns a Result<T> into a Result<ModelObject> and passes an error through unchanged.
template <class T>
Result<ModelObject> as_object(Result<T> value) {
  if (!value.ok()) return std::move(value).error();
  return ModelObject(std::move(value).value());
}

}  // namespace

Result<std::string> model_to_protobuf(const ModelObject& object) {
  pb::Header header;
  TV_TRY(header.id, new_uuid_v4());
  header.version = kSchemaVersion;
  TV_TRY(header.body, serialize_body(object));
  std::string out;
  TV_CHECK(pb::encode_header(header, out));
  return out;
}

Result<ModelObject> model_from_protobuf(std::string_view bytes) {
  pb::Header header;
  if (!pb::decode_header(bytes, header)) {
    return deserialization_error(
        "failed to decode the input buffer because it did not contain a valid Protobuf message.");
  }
  // Versions below and above kSchemaVersion are refused with separate messages, so only version 1
  // is read.
  if (header.version < kSchemaVersion) {
    return deserialization_error("the input schema has an unsupported version: " +
                                 uint_text(header.version) +
                                 ". The minimum supported version is 1. Please update the "
                                 "tarvolin to generate the model.");
  }
  if (header.version > kSchemaVersion) {
    return deserialization_error("the input schema has an unsupported version: " +
                                 uint_text(header.version) +
                                 ". The maximum supported version is 1. Please update the "
                                 "tarvolin to receive the model");
  }
  // Body positions 1 to 4 are Problem, Constraint, CustomPenaltyTerm and Expr. Any other position,
  // including a header with no body set, is refused.
  switch (header.body.index()) {
    case 1: return as_object(decode_problem(std::get<1>(header.body)));
    case 2: return as_object(decode_constraint(std::get<2>(header.body)));
    case 3: return as_object(decode_custom_penalty_term(std::get<3>(header.body)));
    case 4: {
      const pb::Expr& expr = std::get<4>(header.body);
      Result<Expression> expression = decode_expr_as_expression(expr);
      if (expression.ok()) return ModelObject(std::move(expression).value());
      // An interrupt (or any fatal error), or a table refused as it stands,
      // ends the reading.
      const Error& failure = expression.error();
      // Reading the same table as a condition would only repeat a too-deep or too-large refusal,
      // and it must not swallow an interrupt. Other failures fall through to the condition
      // reading, for example an Expr whose root is a comparison node.
      if (failure.kind == ErrorKind::PythonException || is_fatal(failure) ||
          is_table_refusal(failure)) {
        return std::move(expression).error();
      }
      return as_object(decode_expr_as_condition(expr));
    }
    default:
      return deserialization_error(
          "failed to decode the input buffer because it did not contain a Problem message.");
  }
}

}  // namespace tarvolin::protobuf
