// The constraint namespace of one problem name: every constraint instance (a
// constraint name and the values of its forall elements) gets an id that stays
// the same for as long as the interpreter lives, with the definition it was
// made from; a changed definition at a registered point is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "interpreter/instance_data.h"
#include "model/expression.h"
#include "model/sense.h"
#include "util/error.h"
#include "util/interrupt.h"

namespace tarvolin {

// The forall values of one point, in forall order.
using ConstraintSubscript = std::vector<InstanceDataValue>;

struct ConstraintSubscriptHash {
  std::size_t operator()(const ConstraintSubscript& s) const;
};

// "ConstraintSubscript([Scalar(1.0), Scalar(2.5)])".
std::string debug_text(const ConstraintSubscript& subscript);

// A model constraint as written. The sides are shared: every point of one
// constraint refers to the same two trees instead of holding copies.
struct ConstraintSchema {
  ConstraintSense sense = ConstraintSense::Equal;
  std::shared_ptr<const Expression> left = std::make_shared<const Expression>();
  std::shared_ptr<const Expression> right = std::make_shared<const Expression>();

  ConstraintSchema() = default;
  ConstraintSchema(ConstraintSense s, Expression l, Expression r)
      : sense(s),
        left(std::make_shared<const Expression>(std::move(l))),
        right(std::make_shared<const Expression>(std::move(r))) {}
  ConstraintSchema(ConstraintSense s, std::shared_ptr<const Expression> l, std::shared_ptr<const Expression> r)
      : sense(s), left(std::move(l)), right(std::move(r)) {}
};

struct DuplicatedOneHotVariables {
  std::uint64_t dec_var_id = 0;
  std::uint64_t constraint_id = 0;
};
struct DuplicatedSOS1Variables {
  std::uint64_t dec_var_id = 0;
  std::vector<std::uint64_t> constraint_ids;
};
struct OtherDerivation {
  std::string source;
};
using DerivationReason =
    std::variant<DuplicatedOneHotVariables, DuplicatedSOS1Variables, OtherDerivation>;

// What an instance was made from. Index 0: UserInput, 1: Derived.
struct ConstraintOrigin {
  std::variant<ConstraintSchema, DerivationReason> v;
};

// Same sense and structurally equal sides, or the same derivation.
bool same_definition(const ConstraintOrigin& a, const ConstraintOrigin& b);
// "UserInput(ConstraintSchema { sense: Equal, left: ..., right: ... })",
// "Derived(DuplicatedOneHotVariables { dec_var_id: 4, constraint_id: 2 })".
std::string debug_text(const ConstraintOrigin& origin);

using ConstraintDefinition = std::pair<ConstraintSubscript, ConstraintOrigin>;

// Points of one width held compactly: the values of all points in one array
// (plain numbers when every value is one), and one definition for all points
// or one per point.
class ConstraintPoints {
 public:
  ConstraintPoints() = default;
  explicit ConstraintPoints(std::size_t width) : width_(width) {}
  // The accepted rows (`width` values each, back to back) of a forall list,
  // all with one definition; a step of the poll per point.
  static Result<ConstraintPoints> from_rows(std::size_t width, std::span<const ValueView> rows,
                                            ConstraintOrigin origin, InterruptPoll& poll);
  // Every combination of one value per axis, row-major (the last axis
  // fastest), all with one definition; a step of the poll per point. The
  // caller has checked that their count fits.
  static Result<ConstraintPoints> from_product(std::span<const std::vector<ValueView>> axes, std::size_t count,
                                               ConstraintOrigin origin, InterruptPoll& poll);
  // Definitions whose subscripts all have `width` values.
  static ConstraintPoints from_definitions(std::size_t width, std::vector<ConstraintDefinition> definitions);

  std::size_t width() const { return width_; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  ConstraintSubscript subscript(std::size_t p) const;
  const ConstraintOrigin& origin(std::size_t p) const { return origins_.size() == 1 ? origins_[0] : origins_[p]; }
  // Appends point p of `other` (of the same width).
  void append(const ConstraintPoints& other, std::size_t p);

 private:
  std::size_t width_ = 0;
  std::size_t count_ = 0;
  bool numbers_ = true;
  std::vector<double> numbers_values_;
  std::vector<InstanceDataValue> values_;
  std::vector<ConstraintOrigin> origins_;
};

// The points added by one registration, with ids start, start + 1, ...
struct ConstraintSubscriptRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  ConstraintPoints points;
};

// All points of one constraint name.
struct SubscriptAssignment {
  std::vector<ConstraintSubscriptRange> ranges;
  // Point -> (index into ranges, position in its subs_defs). A first
  // registration of points that are distinct by construction leaves it to be
  // built from `ranges` by the first lookup that needs it.
  mutable std::unordered_map<ConstraintSubscript, std::pair<std::size_t, std::size_t>,
                             ConstraintSubscriptHash>
      subs_dict;
  mutable bool dict_pending = false;
  void build_dict() const;

  struct Found {
    std::uint64_t id;
    const ConstraintOrigin* origin;
  };
  std::optional<Found> get(const ConstraintSubscript& subscript) const;
};

struct ConstraintEntry {
  ConstraintSubscript subscript;
  std::uint64_t id = 0;
  ConstraintOrigin origin;
};

class ConstraintNamespace {
 public:
  std::uint64_t last_id() const { return last_id_; }
  const std::map<std::string, SubscriptAssignment, std::less<>>& table() const { return table_; }

  // One id per definition, in order: the registered id of a point with the
  // same definition, else the next free id. A point given twice in one call
  // gets one id. Fails, changing nothing but creating the name's empty entry,
  // with "Constraint '{}' has given different sizes of subscripts; expected {},
  // but got {} ({})" or "Constraint '{}' already has subscript {} with
  // conflicting definion!\n    old: {}\n    new: {}". Stopped by Ctrl-C, the
  // points before the stop stay registered.
  // `distinct`: the caller knows no two points are equal.
  Result<std::vector<std::uint64_t>> register_definitions(
      std::string name, std::vector<ConstraintDefinition> definitions, bool distinct = false);
  // The same for points given compactly (their width already checked against
  // each other).
  Result<std::vector<std::uint64_t>> register_points(std::string name, ConstraintPoints points,
                                                     bool distinct = false);

  // Every registered point of the name in id order (copies); "Unknown
  // constraint name '{}'" for a name never registered.
  Result<std::vector<ConstraintEntry>> entries(std::string_view name) const;
  bool has(std::string_view name) const { return table_.find(name) != table_.end(); }

 private:
  std::uint64_t last_id_ = 0;
  std::map<std::string, SubscriptAssignment, std::less<>> table_;
};

// "ConstraintNamespace { last_id: 4, table: {...} }", names in byte order.
std::string debug_text(const ConstraintNamespace& ns);

// "Infeasible constraint '{}': {}".
Error infeasible_constraint_error(std::string_view name, std::string_view reason);

}  // namespace tarvolin
