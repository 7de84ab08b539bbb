// OMMX v1 DecisionVariable records of the namespace (protobuf wire format).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "interpreter/namespace/decision_variables.h"
#include "interpreter/ommx.h"
#include "util/error.h"

namespace tarvolin {

// id (1), kind (2), bound (3: lower 1, upper 2), name (4), packed subscripts (5).
void append_decision_variable_bytes(const OmmxDecisionVariable& variable, std::string& out);
std::string encode_decision_variable(const OmmxDecisionVariable& variable);

// Every decision variable of a namespace as an OMMX record, made when it is
// written (nothing is stored per variable): names in registration order, ids
// ascending, subscripts row-major, each with its stored bounds (the kind's
// default without). The namespace must outlive this and stay unchanged.
class NamespaceVariables final : public ommx::VariableSource {
 public:
  explicit NamespaceVariables(const Namespace& ns) : ns_(&ns) {}
  std::size_t block_count() const override;
  ommx::VariableBlock block(std::size_t k) const override;
  bool has_own_bounds() const override;
  bool own_bounds(std::uint64_t id, double& lower, double& upper) const override;

 private:
  const Namespace* ns_;
  // The page of the last id asked: ids are asked in ascending order.
  mutable std::uint64_t page_number_ = UINT64_MAX;
  mutable BoundStore::PageView page_;
};

// Refuses, at the first variable in the order above, bounds that hold no value
// of its kind: "Decision variable '{}' [{}] has bounds [{}, {}] that hold no
// value of its kind"; and a namespace too large to list.
Status check_decision_variable_bounds(const Namespace& ns);

}  // namespace tarvolin
