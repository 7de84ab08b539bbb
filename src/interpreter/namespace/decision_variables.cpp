/*
 * Gives each registered name a block of consecutive ids that starts right after the previous
 * block, laid out row-major over the name's shape, and maps between ids, names and subscripts in
 * both directions. Namespace keeps its entries in registration order with a name index beside
 * them. Its BoundStore keeps per-id bounds in pages of 16 ids. make_decision_variable joins the
 * two, and when no bound is stored it uses a default that depends on the kind. Lookup by id
 * binary-searches the entries, which works because registration order is also ascending start
 * order. The walks over all ids or all bounds poll for Ctrl-C and throw Interrupted.
 */
#include "interpreter/namespace/decision_variables.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "interpreter/dense_array.h"
#include "model/debug_text.h"
#include "print/number_text.h"
#include "util/interrupt.h"

namespace tarvolin {

// Peels the axes off from the last one, so the last axis varies fastest. With start 10 and shape
// [2, 3], id 15 gives rest 5. Axis 1 takes 5 % 3 = 2 and leaves 1, then axis 0 takes 1 % 2 = 1, so
// the subscript is [1, 2].
std::optional<std::vector<std::uint64_t>> IdRange::subscript_of(std::uint64_t id) const {
  if (id < start || id >= end) return std::nullopt;
  std::vector<std::uint64_t> subscript(shape.size());
  std::uint64_t rest = id - start;
  for (std::size_t k = shape.size(); k-- > 0;) {
    subscript[k] = rest % shape[k];
    rest /= shape[k];
  }
  return subscript;
}

std::string debug_text(const IdRange& range) {
  return "IdRange { range: " + uint_text(range.start) + ".." + uint_text(range.end) +
         ", kind: " + kind_name(range.kind) + ", shape: " + index_list_text(range.shape) + " }";
}

std::string namespace_subscript_text(std::span<const std::uint64_t> subscript) {
  return "Subscript(" + index_list_text(subscript.data(), subscript.size()) + ")";
}

std::string shape_text(std::span<const std::uint64_t> shape) {
  return "Shape(" + index_list_text(shape.data(), shape.size()) + ")";
}

// The cache slot is page % kRecent. If that slot holds another page, or position 0 (never filled),
// the lookup falls through to the map, where try_emplace gives a new page the next index of
// pages_. Positions are indices, not pointers, so they stay valid when pages_ grows. Example: id
// 37 is page 2, cache slot 2, bit 1 << 5. count_ rises only when that bit was clear, so setting an
// id twice replaces its bound without counting it again.
void BoundStore::set(std::uint64_t id, OmmxBound bound) {
  const std::uint64_t page = id >> kPageBits;
  const std::size_t recent = static_cast<std::size_t>(page % kRecent);
  if (recent_position_[recent] == 0 || recent_page_[recent] != page) {
    auto [it, inserted] = index_.try_emplace(page, pages_.size());
    if (inserted) pages_.emplace_back();
    recent_page_[recent] = page;
    recent_position_[recent] = it->second + 1;
  }
  Page& p = pages_[recent_position_[recent] - 1];
  const std::uint32_t bit = std::uint32_t{1} << (id & ((1u << kPageBits) - 1));
  if ((p.set & bit) == 0) ++count_;
  p.set |= bit;
  p.bounds[id & ((1u << kPageBits) - 1)] = bound;
}

// An empty store answers before hashing anything.
const OmmxBound* BoundStore::find(std::uint64_t id) const {
  if (count_ == 0) return nullptr;
  auto it = index_.find(id >> kPageBits);
  if (it == index_.end()) return nullptr;
  const Page& p = pages_[it->second];
  const unsigned slot = static_cast<unsigned>(id & ((1u << kPageBits) - 1));
  return (p.set >> slot) & 1u ? &p.bounds[slot] : nullptr;
}

// The bounds pointer points into pages_, so a later set that appends a page can move it. An
// unknown page gives a view with no bits set and a null pointer.
BoundStore::PageView BoundStore::page(std::uint64_t page) const {
  if (count_ == 0) return {};
  auto it = index_.find(page);
  if (it == index_.end()) return {};
  const Page& p = pages_[it->second];
  return {p.set, p.bounds};
}

// Pages are sorted by number, then each page's set bits are emitted from slot 0 up, so ids come
// out ascending: page 2, slot 5 is (2 << 4) | 5 = 37. The comparator polls as well, so a large
// sort can still be stopped.
std::vector<std::pair<std::uint64_t, OmmxBound>> BoundStore::sorted() const {
  InterruptPoll poll;
  std::vector<std::pair<std::uint64_t, std::size_t>> pages(index_.begin(), index_.end());
  std::sort(pages.begin(), pages.end(), [&](const auto& a, const auto& b) {
    poll.step_or_throw();
    return a < b;
  });
  std::vector<std::pair<std::uint64_t, OmmxBound>> out;
  out.reserve(count_);
  for (const auto& [page, position] : pages) {
    poll.step_or_throw();
    const Page& p = pages_[position];
    for (unsigned slot = 0; slot < (1u << kPageBits); ++slot) {
      if ((p.set >> slot) & 1u) out.emplace_back((page << kPageBits) | slot, p.bounds[slot]);
    }
  }
  return out;
}

std::int32_t ommx_kind_code(DecisionVarKind kind) { return static_cast<std::int32_t>(kind) + 1; }

Status Namespace::register_name(std::string name, std::vector<std::uint64_t> shape,
                                DecisionVarKind kind) {
  // The duplicate check comes before any id is taken, so a failed call leaves last_id_ and
  // entries_ unchanged.
  if (index_.find(std::string_view(name)) != index_.end()) {
    return Error::interpreter("Decision variable '" + name + "' is already registered");
  }
  // Ids are handed out back to back. With last_id_ 10 and shape [2, 3], the range is 10..16 and
  // the next name starts at 16. A shape size that cannot be computed, or an end that would wrap
  // past 2^64 - 1, is rejected before anything is stored.
  std::optional<std::uint64_t> size = checked_shape_size(shape);
  std::uint64_t end = 0;
  if (!size || __builtin_add_overflow(last_id_, *size, &end)) {
    return Error::interpreter("Decision variable '" + name + "' of " + shape_text(shape) +
                              " does not fit the 64-bit id space");
  }
  // The index gets entries_.size() before the push, which is the position the new entry takes.
  index_.emplace(name, entries_.size());
  entries_.push_back(Entry{std::move(name), IdRange{last_id_, end, kind, std::move(shape)}});
  last_id_ = end;
  return Status();
}

const IdRange* Namespace::find(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &entries_[it->second].range;
}

std::optional<std::size_t> Namespace::find_entry(std::string_view name) const {
  auto it = index_.find(name);
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

Result<const IdRange*> Namespace::get_id_range(std::string_view name) const {
  if (const IdRange* range = find(name)) return range;
  return Error::interpreter("Unknown decision variable name '" + std::string(name) + "'");
}

Result<std::uint64_t> Namespace::id_in_range(const IdRange& range, std::string_view name,
                                             std::span<const std::uint64_t> subscript) {
  // Computes the row-major offset. For shape [2, 3], subscript [1, 2] gives 1 * 3 + 2 = 5, so the
  // id is start + 5. A subscript of the wrong length, or any coordinate at or past its extent,
  // fails, and the loop stops at the first bad axis.
  bool fits = subscript.size() == range.shape.size();
  std::uint64_t offset = 0;
  for (std::size_t k = 0; fits && k < subscript.size(); ++k) {
    fits = subscript[k] < range.shape[k];
    // Fits in 64 bits: the offset stays below the range's size.
    offset = offset * range.shape[k] + subscript[k];
  }
  if (!fits) {
    return Error::interpreter("Subscript for decision variable '" + std::string(name) +
                              "' out of range: " + namespace_subscript_text(subscript) +
                              " not in " + shape_text(range.shape));
  }
  return range.start + offset;
}

Result<std::uint64_t> Namespace::lookup_id(std::string_view name,
                                           std::span<const std::uint64_t> subscript) const {
  TV_TRY(const IdRange* range, get_id_range(name));
  return id_in_range(*range, name, subscript);
}

OmmxDecisionVariable Namespace::make_decision_variable(
    std::uint64_t id, std::string name, DecisionVarKind kind,
    std::span<const std::uint64_t> subscript) const {
  OmmxDecisionVariable v;
  v.id = id;
  v.kind = ommx_kind_code(kind);
  // A bound stored for the id wins. Without one, binary variables get [0, 1] and every other kind
  // is unbounded in both directions.
  if (const OmmxBound* bound = bounds_.find(id)) {
    v.bound = *bound;
  } else if (kind == DecisionVarKind::Binary) {
    v.bound = OmmxBound{0.0, 1.0};
  } else {
    constexpr double inf = std::numeric_limits<double>::infinity();
    v.bound = OmmxBound{-inf, inf};
  }
  v.name = std::move(name);
  v.subscripts.reserve(subscript.size());
  // Subscripts above INT64_MAX are clamped to it rather than wrapping negative in the signed
  // field.
  for (std::uint64_t i : subscript) {
    v.subscripts.push_back(static_cast<std::int64_t>(std::min<std::uint64_t>(i, INT64_MAX)));
  }
  return v;
}

Result<OmmxDecisionVariable> Namespace::decision_variable_by_id(std::uint64_t id) const {
  // Ranges are back to back in registration order: the last one starting at or
  // before the id is the only candidate.
  auto it = std::upper_bound(entries_.begin(), entries_.end(), id,
                             [](std::uint64_t x, const Entry& e) { return x < e.range.start; });
  // Steps back past empty ranges: an empty range whose start equals the id holds nothing, yet an
  // earlier range may still hold the id. With ranges 0..4 and 4..4, id 4 first tries 4..4, which
  // is empty and starts at 4, so the loop continues. It then tries 0..4, which fails and starts
  // below 4, so the loop stops with the error.
  while (it != entries_.begin()) {
    --it;
    if (auto subscript = it->range.subscript_of(id)) {
      return make_decision_variable(id, it->name, it->range.kind, *subscript);
    }
    if (it->range.start < id) break;  // earlier ranges end at or before this start
  }
  return Error::interpreter("Unknown decision variable ID " + uint_text(id));
}

Result<OmmxDecisionVariable> Namespace::decision_variable_by_name(
    std::string_view name, std::span<const std::uint64_t> subscript) const {
  TV_TRY(const IdRange* range, get_id_range(name));
  TV_TRY(std::uint64_t id, id_in_range(*range, name, subscript));
  return make_decision_variable(id, std::string(name), range->kind, subscript);
}

// Every id inside a range has a subscript, so dereferencing subscript_of never meets an empty
// optional here. The poll steps once per id.
std::vector<OmmxDecisionVariable> collect_decision_variables(const Namespace& ns) {
  InterruptPoll poll;
  std::vector<OmmxDecisionVariable> out;
  for (const Namespace::Entry& e : ns.entries()) {
    for (std::uint64_t id = e.range.start; id < e.range.end; ++id) {
      poll.step_or_throw();
      out.push_back(ns.make_decision_variable(id, e.name, e.range.kind, *e.range.subscript_of(id)));
    }
  }
  return out;
}

std::string debug_text(const Namespace& ns) {
  // Ranges are listed in registration order. The bounds come through sorted(), which polls as
  // well.
  std::string out = "Namespace { last_id: " + uint_text(ns.last_id()) + ", id_ranges: {";
  bool first = true;
  for (const Namespace::Entry& e : ns.entries()) {
    if (!first) out += ", ";
    first = false;
    out += debug_quote(e.name) + ": " + debug_text(e.range);
  }
  out += "}, bounds: {";
  const std::vector<std::pair<std::uint64_t, OmmxBound>> bounds = ns.bounds().sorted();
  first = true;
  InterruptPoll poll;
  for (const auto& [id, bound] : bounds) {
    poll.step_or_throw();
    if (!first) out += ", ";
    first = false;
    out += "DecisionVarId(" + uint_text(id) + "): Bound { lower: " + float_debug_text(bound.lower) +
           ", upper: " + float_debug_text(bound.upper) + " }";
  }
  return out + "} }";
}

}  // namespace tarvolin
