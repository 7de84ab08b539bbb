#include "interpreter/ommx_decision_variable.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

#include "print/number_text.h"
#include "util/interrupt.h"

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

namespace {

// Calls `visit` with the record of every id in order; the subscript is
// counted up in place, the last axis fastest.
Status for_each_variable(const Namespace& ns, const std::function<Status(const ommx::DecisionVariable&)>& visit) {
  std::vector<std::uint64_t> index;
  std::vector<std::int64_t> subscript;
  for (const auto& entry : ns.entries()) {
    const IdRange& r = entry.range;
    const auto kind = static_cast<ommx::VariableKind>(ommx_kind_code(r.kind));
    const bool binary = r.kind == DecisionVarKind::Binary;
    index.assign(r.shape.size(), 0);
    subscript.assign(r.shape.size(), 0);
    for (std::uint64_t id = r.start; id < r.end; ++id) {
      double lower = binary ? 0.0 : -HUGE_VAL;
      double upper = binary ? 1.0 : HUGE_VAL;
      if (const OmmxBound* bound = ns.bounds().find(id)) {
        lower = bound->lower;
        upper = bound->upper;
      }
      TV_CHECK(visit(ommx::DecisionVariable{id, kind, lower, upper, entry.name, subscript}));
      for (std::size_t axis = index.size(); axis-- > 0;) {
        const bool carry = ++index[axis] == r.shape[axis];
        if (carry) index[axis] = 0;
        subscript[axis] = static_cast<std::int64_t>(index[axis]);
        if (!carry) break;
      }
    }
  }
  return Status();
}

}  // namespace

Status NamespaceVariables::visit(const std::function<Status(const ommx::DecisionVariable&)>& visit) const {
  return for_each_variable(*ns_, visit);
}

Status check_decision_variable_bounds(const Namespace& ns) {
  for (const auto& entry : ns.entries()) {
    const auto& r = entry.range;
    const std::uint64_t ids = r.end - r.start;
    if (!r.shape.empty() && ids > (SIZE_MAX / 8) / r.shape.size())
      return Error::interpreter("Too many decision variables to list");
  }
  // Every record takes at least 8 bytes of output: a namespace whose records
  // cannot fit in memory fails at once instead of being walked to the end.
#if defined(__unix__) || defined(__APPLE__)
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  std::uint64_t memory = 0;
  if (pages > 0 && page_size > 0 &&
      !__builtin_mul_overflow(static_cast<std::uint64_t>(pages), static_cast<std::uint64_t>(page_size), &memory) &&
      ns.last_id() > memory / 8) {
    throw std::bad_alloc();
  }
#endif
  InterruptPoll poll;
  return for_each_variable(ns, [&](const ommx::DecisionVariable& v) -> Status {
    TV_CHECK(poll.step());
    const bool integral = v.kind == ommx::VariableKind::Integer || v.kind == ommx::VariableKind::SemiInteger ||
                          v.kind == ommx::VariableKind::Binary;
    const double low = integral ? std::ceil(v.lower) : v.lower;
    const double high = integral ? std::floor(v.upper) : v.upper;
    if (!(low <= high) || low == HUGE_VAL || high == -HUGE_VAL) {
      std::string where;
      for (auto s : v.subscripts) where += (where.empty() ? "" : ", ") + int_text(s);
      return Error::interpreter("Decision variable '" + std::string(v.name) + "' [" + where + "] has bounds [" +
                                float_display_text(v.lower) + ", " + float_display_text(v.upper) +
                                "] that hold no value of its kind");
    }
    return Status();
  });
}

}  // namespace tarvolin
