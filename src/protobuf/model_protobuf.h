// to_protobuf and from_protobuf without Python: a model value to the bytes of
// one Header of the model schema, and such bytes back to a model value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "model/problem.h"
#include "util/error.h"

namespace tarvolin::protobuf {

// What the schema carries, in the order `to_protobuf` tries the argument.
using ModelObject = std::variant<Problem, Constraint, CustomPenaltyTerm, Expression, ConditionalExpr>;

inline constexpr std::uint64_t kSchemaVersion = 1;

// A fresh random UUID v4 in its 36-character lowercase text form.
Result<std::string> new_uuid_v4();

// The Header {fresh id, version 1, body}, encoded.
Result<std::string> model_to_protobuf(const ModelObject& object);

// Decodes the Header, checks its version and rebuilds its body. An `expr`
// body is read as an expression, else as a condition.
Result<ModelObject> model_from_protobuf(std::string_view bytes);

}  // namespace tarvolin::protobuf
