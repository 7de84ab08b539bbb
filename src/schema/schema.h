// The input schema of a problem: which placeholders it needs data for and what
// kind of value each takes, plus the order in which generated data can fill
// them (a shape may be computed from other placeholders).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/expression.h"
#include "model/placeholder.h"
#include "model/problem.h"
#include "util/error.h"

namespace tarvolin {

struct PlaceholderType {
  enum class Kind : std::uint8_t { Array, Jagged, Scalar };
  Kind kind = Kind::Scalar;
  DataType element = DataType::Float;
  // Array and Jagged only: the number of axes and the shape as declared.
  std::uint64_t dim = 0;
  std::optional<PlaceholderShape> shape;
};

struct ProblemSchema {
  std::string version = "0";
  // Ascending byte order of the names.
  std::map<std::string, PlaceholderType> inputs;

  static Result<ProblemSchema> from_problem(const Problem& problem);
};

Result<PlaceholderType> placeholder_schema_type(const PyPlaceholder& placeholder);

// Every input once, each after the placeholders its shape uses. ValueError
// "Placeholder x: no shape is given!" for an array without a shape;
// ModelingError "Cyclic dependency found in placeholders: Cycle(NodeIndex(i))".
Result<std::vector<std::string>> generation_order(const ProblemSchema& schema);

}  // namespace tarvolin
