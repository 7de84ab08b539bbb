// OMMX v1 DecisionVariable bytes of a namespace record (protobuf wire format).
#pragma once

#include <string>

#include "interpreter/namespace/decision_variables.h"

namespace tarvolin {

// id (1), kind (2), bound (3: lower 1, upper 2), name (4), packed subscripts (5).
void append_decision_variable_bytes(const OmmxDecisionVariable& variable, std::string& out);
std::string encode_decision_variable(const OmmxDecisionVariable& variable);

}  // namespace tarvolin
