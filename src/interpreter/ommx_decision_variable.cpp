/*
 * Turns interpreter decision variables into OMMX records and checks a namespace's bounds before
 * they are written. Single records go through ommx::encode_decision_variable. NamespaceVariables
 * serves a namespace's id ranges as VariableSource blocks and looks up per-id bounds from its
 * bound store, caching the last page fetched between calls. check_decision_variable_bounds rejects
 * namespaces too large to list and stored bounds that admit no value of their variable's kind.
 */
#include "interpreter/ommx_decision_variable.h"

#include <algorithm>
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

std::size_t NamespaceVariables::block_count() const { return ns_->entries().size(); }

ommx::VariableBlock NamespaceVariables::block(std::size_t k) const {
  const Namespace::Entry& entry = ns_->entries()[k];
  const IdRange& r = entry.range;
  const bool binary = r.kind == DecisionVarKind::Binary;
  // Binary blocks default to [0, 1] and every other kind to (-inf, inf); own_bounds overrides
  // these per id.
  return {r.start,
          r.end,
          static_cast<ommx::VariableKind>(ommx_kind_code(r.kind)),
          entry.name,
          r.shape,
          binary ? 0.0 : -HUGE_VAL,
          binary ? 1.0 : HUGE_VAL};
}

bool NamespaceVariables::has_own_bounds() const { return ns_->bounds().size() != 0; }

bool NamespaceVariables::own_bounds(std::uint64_t id, double& lower, double& upper) const {
  // The page number is the id's high bits and the slot its low bits; caching the page means ids
  // asked in ascending order fetch each page once.
  const std::uint64_t number = id >> BoundStore::kPageBits;
  if (number != page_number_) {
    page_ = ns_->bounds().page(number);
    page_number_ = number;
  }
  const unsigned slot = static_cast<unsigned>(id & ((std::uint64_t{1} << BoundStore::kPageBits) - 1));
  // A clear bit in the page's set mask means the id keeps its block's bounds.
  if (((page_.set >> slot) & 1u) == 0) return false;
  lower = page_.bounds[slot].lower;
  upper = page_.bounds[slot].upper;
  return true;
}

Status check_decision_variable_bounds(const Namespace& ns) {
  for (const auto& entry : ns.entries()) {
    const auto& r = entry.range;
    const std::uint64_t ids = r.end - r.start;
    // Each record lists one subscript per axis, at 8 bytes or more each, so ids times axes times 8
    // must fit in size_t; dividing SIZE_MAX avoids overflowing the product.
    if (!r.shape.empty() && ids > (SIZE_MAX / 8) / r.shape.size())
      return Error::interpreter("Too many decision variables to list");
  }
  // Every record takes at least 8 bytes of output: a namespace whose records
  // cannot fit in memory fails at once instead of being walked to the end.
#if defined(__unix__) || defined(__APPLE__)
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  std::uint64_t memory = 0;
  // If physical memory cannot be read or its size overflows, the check is skipped rather than
  // failing.
  if (pages > 0 && page_size > 0 &&
      !__builtin_mul_overflow(static_cast<std::uint64_t>(pages), static_cast<std::uint64_t>(page_size), &memory) &&
      ns.last_id() > memory / 8) {
    throw std::bad_alloc();
  }
#endif
  // The kinds' own bounds always hold a value: only stored bounds can fail,
  // and they are looked up a page of ids at a time.
  if (ns.bounds().size() == 0) return Status();
  InterruptPoll poll;
  constexpr std::uint64_t kPage = std::uint64_t{1} << BoundStore::kPageBits;
  for (const auto& entry : ns.entries()) {
    const IdRange& r = entry.range;
    const bool integral = r.kind == DecisionVarKind::Integer || r.kind == DecisionVarKind::SemiInteger ||
                          r.kind == DecisionVarKind::Binary;
    // The inner loop runs to the end of id's page or of the range; if a page held 64 ids, id 70
    // would give page_end 128.
    for (std::uint64_t id = r.start; id < r.end;) {
      TV_CHECK(poll.step());
      const std::uint64_t page_end = std::min(r.end, (id | (kPage - 1)) + 1);
      const BoundStore::PageView page = ns.bounds().page(id / kPage);
      for (; id < page_end; ++id) {
        const unsigned slot = static_cast<unsigned>(id % kPage);
        if (((page.set >> slot) & 1u) == 0) continue;
        const OmmxBound& b = page.bounds[slot];
        // Integral kinds round their bounds inward, so [0.5, 0.7] becomes [1, 0] and is rejected;
        // the negated comparison also rejects NaN.
        const double low = integral ? std::ceil(b.lower) : b.lower;
        const double high = integral ? std::floor(b.upper) : b.upper;
        if (!(low <= high) || low == HUGE_VAL || high == -HUGE_VAL) {
          std::string where;
          // An id whose subscripts cannot be recovered is reported with an empty list.
          for (auto s : r.subscript_of(id).value_or(std::vector<std::uint64_t>{}))
            where += (where.empty() ? "" : ", ") + int_text(static_cast<std::int64_t>(s));
          return Error::interpreter("Decision variable '" + entry.name + "' [" + where + "] has bounds [" +
                                    float_display_text(b.lower) + ", " + float_display_text(b.upper) +
                                    "] that hold no value of its kind");
        }
      }
    }
  }
  return Status();
}

}  // namespace tarvolin
