// Evaluation of expressions into functions, of constraints into OMMX
// constraints (with forall expansion), and of whole problems into OMMX
// instances, on top of the interpreter's scalar evaluation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "constraint_hints/types.h"
#include "interpreter/function.h"
#include "interpreter/interpreter.h"
#include "interpreter/ommx.h"
#include "interpreter/ommx_decision_variable.h"
#include "model/constraint.h"
#include "model/problem.h"
#include "util/error.h"

namespace tarvolin {

// An expression as a normalized polynomial in decision-variable ids.
// Registers decision variables on first use. A coefficient that is not a
// finite number is refused, since no OMMX reader accepts it.
Result<Function> eval_function(Interpreter& interpreter, const Expression& expression);

// The OMMX constraints a constraint stands for, one per accepted forall point
// (one per distinct point), registered under the namespace of `key`.
Result<std::vector<ommx::Constraint>> eval_constraint(Interpreter& interpreter,
                                                      const std::optional<std::string>& key,
                                                      const Constraint& constraint);
// The same, each handed to `sink` as it is made (the record is reused after).
using ConstraintSink = std::function<Status(const ommx::Constraint&)>;
Status eval_constraint(Interpreter& interpreter, const std::optional<std::string>& key,
                       const Constraint& constraint, const ConstraintSink& sink);

// An OMMX instance whose constraints are already encoded and whose decision
// variables are made from the interpreter's namespace when written; it lives
// as long as this record and needs the interpreter unchanged.
struct EvaluatedInstance {
  ommx::Instance instance;
  std::unique_ptr<NamespaceVariables> variables;
};

// The objective, then the constraints in name order, then the refusal of
// custom penalty terms, then hints (none given or an empty list: no
// detection runs), then the decision variables the interpreter has registered.
Result<EvaluatedInstance> eval_problem_instance(Interpreter& interpreter, const Problem& problem,
                                                const std::optional<std::vector<HintName>>& hints);

// The decision variables of the interpreter's namespace, each with its
// stored bounds (the kind's default without), name and subscript. Bounds that
// hold no value of the variable's kind are refused.
Status list_decision_variables(const Interpreter& interpreter, EvaluatedInstance& out);

}  // namespace tarvolin
