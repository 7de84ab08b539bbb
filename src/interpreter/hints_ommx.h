// Detected hints as OMMX constraint hints: for every registered instance of a
// hinted constraint, the ids of the hint's variables at that instance. A
// variable met more than once in one instance is left out of the record and
// held at zero by a derived equality constraint.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "constraint_hints/types.h"
#include "interpreter/interpreter.h"
#include "interpreter/ommx.h"
#include "util/error.h"

namespace tarvolin {

struct OmmxHints {
  std::vector<ommx::OneHot> one_hot;
  std::vector<ommx::Sos1> sos1;
  // One-hot ones first, then SOS1 ones.
  std::vector<ommx::Constraint> derived;
};

inline constexpr const char* kDerivedZeroName = "tarvolin.interpreter.one_hot.derived_zero";

// The ids a hint variable stands for under the current element bindings:
// one per combination of its elements (the first varying slowest), each
// filtered by the variable's condition.
Result<std::vector<std::uint64_t>> hint_var_ids(Interpreter& interpreter, const HintVar& variable);

// Ids occurring once (in order of first occurrence) and ids occurring more
// than once (likewise). A long list stops on Ctrl-C, the interrupt check's
// error thrown as Interrupted.
struct PartitionedIds {
  std::vector<std::uint64_t> once;
  std::vector<std::uint64_t> repeated;
};
PartitionedIds partition_variable_ids(const std::vector<std::uint64_t>& ids);

// Registers the derived constraints in the namespace of `key`.
Result<OmmxHints> hints_to_ommx(Interpreter& interpreter, const std::optional<std::string>& key,
                                const DetectedHints& hints);

}  // namespace tarvolin
