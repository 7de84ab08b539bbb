#include "interpreter/ommx_decision_variable.h"

#include "interpreter/ommx.h"

namespace tarvolin {

void append_decision_variable_bytes(const OmmxDecisionVariable& v, std::string& out) {
  ommx::encode_decision_variable({v.id, static_cast<ommx::VariableKind>(v.kind), v.bound.lower, v.bound.upper,
                                  v.name, v.subscripts},
                                 out);
}

std::string encode_decision_variable(const OmmxDecisionVariable& variable) {
  std::string out;
  append_decision_variable_bytes(variable, out);
  return out;
}

}  // namespace tarvolin
