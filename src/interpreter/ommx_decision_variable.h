// OMMX v1 DecisionVariable records of the namespace (protobuf wire format).
#pragma once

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
  Status visit(const std::function<Status(const ommx::DecisionVariable&)>& visit) const override;

 private:
  const Namespace* ns_;
};

// Refuses, at the first variable in the order above, bounds that hold no value
// of its kind: "Decision variable '{}' [{}] has bounds [{}, {}] that hold no
// value of its kind"; and a namespace too large to list.
Status check_decision_variable_bounds(const Namespace& ns);

}  // namespace tarvolin
