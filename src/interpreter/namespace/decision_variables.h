// The decision-variable namespace: one block of consecutive ids per variable
// name (row-major over its shape), the bounds evaluated for each id, and the
// OMMX decision-variable records made from them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/expression.h"
#include "util/error.h"

namespace tarvolin {

// One registered name: ids [start, end), row-major over `shape`.
struct IdRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  DecisionVarKind kind = DecisionVarKind::Binary;
  std::vector<std::uint64_t> shape;

  // The subscript of an id of this range, or nothing outside it.
  std::optional<std::vector<std::uint64_t>> subscript_of(std::uint64_t id) const;
};

// "IdRange { range: 10..16, kind: Binary, shape: [2, 3] }".
std::string debug_text(const IdRange& range);
// "Subscript([2, 0])" and "Shape([2, 3])".
std::string namespace_subscript_text(std::span<const std::uint64_t> subscript);
std::string shape_text(std::span<const std::uint64_t> shape);

struct OmmxBound {
  double lower = 0.0;
  double upper = 0.0;
};

// Bounds by id, in pages of consecutive ids: a block of variables used whole
// costs about the bounds themselves, a lone id one page.
class BoundStore {
 public:
  // Stores the bounds of an id, replacing earlier ones.
  void set(std::uint64_t id, OmmxBound bound);
  // The stored bounds of an id, or null.
  const OmmxBound* find(std::uint64_t id) const;
  std::size_t size() const { return count_; }
  // Every stored (id, bounds), ids ascending. Stops on Ctrl-C (throws Interrupted).
  std::vector<std::pair<std::uint64_t, OmmxBound>> sorted() const;

  // The ids of one page: those from `page << kPageBits` on. A walk over
  // consecutive ids looks a page up once instead of every id.
  static constexpr unsigned kPageBits = 4;
  struct PageView {
    std::uint32_t set = 0;  // one bit per id with bounds stored
    const OmmxBound* bounds = nullptr;
  };
  PageView page(std::uint64_t page) const;

 private:
  struct Page {
    std::uint32_t set = 0;  // one bit per id of the page
    OmmxBound bounds[std::size_t{1} << kPageBits];
  };
  std::unordered_map<std::uint64_t, std::size_t> index_;  // page number -> position in pages_
  std::vector<Page> pages_;
  std::size_t count_ = 0;
  // Pages set lately, each in the slot of its number modulo kRecent (the
  // position plus one; 0: none): ids come in runs from a few variables at a
  // time, so most sets skip the lookup.
  static constexpr std::size_t kRecent = 16;
  std::uint64_t recent_page_[kRecent] = {};
  std::size_t recent_position_[kRecent] = {};
};

// The fields of an OMMX v1 DecisionVariable that the namespace sets.
struct OmmxDecisionVariable {
  std::uint64_t id = 0;
  std::int32_t kind = 0;  // Binary 1 .. SemiContinuous 5
  OmmxBound bound;
  std::string name;
  std::vector<std::int64_t> subscripts;
};

// The OMMX kind code of a variable kind (its position plus one).
std::int32_t ommx_kind_code(DecisionVarKind kind);

// Hash of names that also looks up by string_view.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class Namespace {
 public:
  // Registration order, which is ascending id order.
  struct Entry {
    std::string name;
    IdRange range;
  };

  std::uint64_t last_id() const { return last_id_; }
  const std::vector<Entry>& entries() const { return entries_; }
  const BoundStore& bounds() const { return bounds_; }

  // Hands out the next ids for the name. Fails with "Decision variable '{}' is
  // already registered", or when the shape's size or the end id leaves 64 bits.
  Status register_name(std::string name, std::vector<std::uint64_t> shape, DecisionVarKind kind);
  // The registered range of a name, or null.
  const IdRange* find(std::string_view name) const;
  // The position of a name's entry in entries(), or nothing.
  std::optional<std::size_t> find_entry(std::string_view name) const;
  // "Unknown decision variable name '{}'".
  Result<const IdRange*> get_id_range(std::string_view name) const;
  // The id of a subscript; the unknown-name error, or "Subscript for decision
  // variable '{}' out of range: Subscript([..]) not in Shape([..])".
  Result<std::uint64_t> lookup_id(std::string_view name,
                                  std::span<const std::uint64_t> subscript) const;
  // The id of a subscript within a known range, or the out-of-range error.
  static Result<std::uint64_t> id_in_range(const IdRange& range, std::string_view name,
                                           std::span<const std::uint64_t> subscript);

  // Stores the bounds evaluated for an id, replacing earlier ones.
  void set_bound(std::uint64_t id, OmmxBound bound) { bounds_.set(id, bound); }

  OmmxDecisionVariable make_decision_variable(std::uint64_t id, std::string name,
                                              DecisionVarKind kind,
                                              std::span<const std::uint64_t> subscript) const;
  // "Unknown decision variable ID {}" for an id no range holds.
  Result<OmmxDecisionVariable> decision_variable_by_id(std::uint64_t id) const;
  Result<OmmxDecisionVariable> decision_variable_by_name(
      std::string_view name, std::span<const std::uint64_t> subscript) const;

 private:
  std::uint64_t last_id_ = 0;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index_;
  BoundStore bounds_;
};

// One record per handed-out id: names in registration order, ids ascending.
// Stops on Ctrl-C (throws Interrupted), as does debug_text.
std::vector<OmmxDecisionVariable> collect_decision_variables(const Namespace& ns);

// "Namespace { last_id: 7, id_ranges: {...}, bounds: {...} }": ranges in
// registration order, bounds by ascending id.
std::string debug_text(const Namespace& ns);

}  // namespace tarvolin
