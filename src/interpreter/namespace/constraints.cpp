/*
 * Constraint instances get their ids here. The ids come from one counter shared by every
 * constraint name, and each instance keeps the definition it was made from. ConstraintPoints
 * stores the points of one registration compactly: plain doubles when every value is a scalar, and
 * a single shared origin or one origin per point. Registration goes from register_definitions
 * through from_definitions into register_points. There, a first registration of distinct points
 * takes a run of ids without lookups. Any other registration looks each point up in the name's
 * subs_dict: it reuses the id of an equal definition, refuses a conflicting one, and appends new
 * points as one range. The subs_dict is built lazily by build_dict from the ranges.
 */
#include "interpreter/namespace/constraints.h"

#include <numeric>

#include "model/debug_text.h"
#include "print/number_text.h"
#include "util/hash.h"

namespace tarvolin {
namespace {

// "?" is only reached for a value outside the three named enumerators.
const char* sense_name(ConstraintSense sense) {
  switch (sense) {
    case ConstraintSense::Equal: return "Equal";
    case ConstraintSense::LessThanEqual: return "LessThanEqual";
    case ConstraintSense::GreaterThanEqual: return "GreaterThanEqual";
  }
  return "?";
}

std::string id_list_text(const std::vector<std::uint64_t>& ids) { return index_list_text(ids); }

// Visitor for std::visit over DerivationReason, with one overload per alternative.
struct ReasonText {
  std::string operator()(const DuplicatedOneHotVariables& r) const {
    return "DuplicatedOneHotVariables { dec_var_id: " + uint_text(r.dec_var_id) +
           ", constraint_id: " + uint_text(r.constraint_id) + " }";
  }
  std::string operator()(const DuplicatedSOS1Variables& r) const {
    return "DuplicatedSOS1Variables { dec_var_id: " + uint_text(r.dec_var_id) +
           ", constraint_ids: " + id_list_text(r.constraint_ids) + " }";
  }
  std::string operator()(const OtherDerivation& r) const {
    return "Other { source: " + debug_quote(r.source) + " }";
  }
};

// The indexes follow DerivationReason's order: 0 is DuplicatedOneHotVariables, 1 is
// DuplicatedSOS1Variables, 2 is OtherDerivation. The default covers index 2, because both indexes
// are already known to be equal. The constraint_ids are compared element by element, so the same
// ids in another order do not match.
bool same_reason(const DerivationReason& a, const DerivationReason& b) {
  if (a.index() != b.index()) return false;
  switch (a.index()) {
    case 0: {
      const auto& x = std::get<0>(a);
      const auto& y = std::get<0>(b);
      return x.dec_var_id == y.dec_var_id && x.constraint_id == y.constraint_id;
    }
    case 1: {
      const auto& x = std::get<1>(a);
      const auto& y = std::get<1>(b);
      return x.dec_var_id == y.dec_var_id && x.constraint_ids == y.constraint_ids;
    }
    default: return std::get<2>(a).source == std::get<2>(b).source;
  }
}

}  // namespace

// The length is mixed in first and then each value in order, so both the order and the number of
// values enter the hash.
std::size_t ConstraintSubscriptHash::operator()(const ConstraintSubscript& s) const {
  std::uint64_t h = hash_mix(0, s.size());
  for (const InstanceDataValue& v : s) h = hash_mix(h, hash_value(v));
  return h;
}

std::string debug_text(const ConstraintSubscript& subscript) {
  std::string out = "ConstraintSubscript([";
  for (std::size_t i = 0; i < subscript.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_text(subscript[i]);
  }
  return out + "])";
}

// Comparing the pointers first skips walking the trees when two points share the same sides.
// Otherwise the sides are compared by value, which dereferences them, so they must be non-null.
bool same_definition(const ConstraintOrigin& a, const ConstraintOrigin& b) {
  if (a.v.index() != b.v.index()) return false;
  if (a.v.index() == 0) {
    const ConstraintSchema& x = std::get<0>(a.v);
    const ConstraintSchema& y = std::get<0>(b.v);
    return x.sense == y.sense && (x.left == y.left || *x.left == *y.left) &&
           (x.right == y.right || *x.right == *y.right);
  }
  return same_reason(std::get<1>(a.v), std::get<1>(b.v));
}

std::string debug_text(const ConstraintOrigin& origin) {
  if (origin.v.index() == 0) {
    const ConstraintSchema& s = std::get<0>(origin.v);
    return std::string("UserInput(ConstraintSchema { sense: ") + sense_name(s.sense) +
           ", left: " + debug_text(*s.left) + ", right: " + debug_text(*s.right) + " })";
  }
  return "Derived(" + std::visit(ReasonText{}, std::get<1>(origin.v)) + ")";
}

// The count is rows.size() / width, so trailing values that don't fill a row are dropped. For
// example, width 2 with 5 values gives 2 points and ignores the fifth value; width 0 gives no
// points. The first pass decides the storage, and the second copies into it. A stop in either pass
// returns the poll's error.
Result<ConstraintPoints> ConstraintPoints::from_rows(std::size_t width, std::span<const ValueView> rows,
                                                    ConstraintOrigin origin, InterruptPoll& poll) {
  ConstraintPoints out(width);
  out.count_ = width == 0 ? 0 : rows.size() / width;
  out.origins_.push_back(std::move(origin));
  // Having numbers_ in both loop conditions ends the scan at the first non-scalar value.
  for (std::size_t r = 0; r < out.count_ && out.numbers_; ++r) {
    TV_CHECK(poll.step());
    for (std::size_t k = 0; k < width && out.numbers_; ++k) out.numbers_ = rows[r * width + k].is_scalar();
  }
  if (out.numbers_) {
    out.numbers_values_.reserve(out.count_ * width);
  } else {
    out.values_.reserve(out.count_ * width);
  }
  for (std::size_t r = 0; r < out.count_; ++r) {
    TV_CHECK(poll.step());
    for (std::size_t k = 0; k < width; ++k) {
      const ValueView& v = rows[r * width + k];
      if (out.numbers_) {
        out.numbers_values_.push_back(v.scalar_value());
      } else {
        out.values_.push_back(to_value(v));
      }
    }
  }
  return out;
}

// `at` works like an odometer over the axes. With axes of sizes 2 and 3 it yields (0,0), (0,1),
// (0,2), (1,0), and so on up to (1,2), which is 6 points. The scalar check covers every axis
// value, even for count 0.
Result<ConstraintPoints> ConstraintPoints::from_product(std::span<const std::vector<ValueView>> axes,
                                                        std::size_t count, ConstraintOrigin origin,
                                                        InterruptPoll& poll) {
  const std::size_t width = axes.size();
  ConstraintPoints out(width);
  out.count_ = count;
  out.origins_.push_back(std::move(origin));
  for (const std::vector<ValueView>& axis : axes) {
    for (const ValueView& v : axis) out.numbers_ = out.numbers_ && v.is_scalar();
  }
  // Returning here for count 0 keeps an empty axis from being indexed below.
  if (count == 0) return out;
  if (out.numbers_) {
    // The doubles are written by index, so that array is sized up front; the general values are
    // appended, so that one is only reserved.
    out.numbers_values_.resize(count * width);
  } else {
    out.values_.reserve(count * width);
  }
  std::vector<std::size_t> at(width, 0);
  for (std::size_t p = 0; p < count; ++p) {
    TV_CHECK(poll.step());
    for (std::size_t k = 0; k < width; ++k) {
      const ValueView& v = axes[k][at[k]];
      if (out.numbers_) {
        out.numbers_values_[p * width + k] = v.scalar_value();
      } else {
        out.values_.push_back(to_value(v));
      }
    }
    // This loop advances the last axis and carries into earlier ones when an axis wraps to 0. The
    // `k-- > 0` test runs no step when width is 0 and avoids unsigned wraparound.
    for (std::size_t k = width; k-- > 0;) {
      if (++at[k] < axes[k].size()) break;
      at[k] = 0;
    }
  }
  return out;
}

// numbers_ stays true only if every value of every subscript is a scalar; with no definitions it
// stays true and the count is 0. The values are moved out of the definitions. There is one origin
// per definition, so a single definition gives one origin, and origin() reads that as shared,
// which is still correct for one point.
ConstraintPoints ConstraintPoints::from_definitions(std::size_t width, std::vector<ConstraintDefinition> definitions) {
  ConstraintPoints out(width);
  out.count_ = definitions.size();
  for (const ConstraintDefinition& d : definitions) {
    for (const InstanceDataValue& v : d.first) out.numbers_ = out.numbers_ && v.is_scalar();
  }
  out.origins_.reserve(definitions.size());
  for (ConstraintDefinition& d : definitions) {
    for (InstanceDataValue& v : d.first) {
      if (out.numbers_) {
        out.numbers_values_.push_back(v.scalar_value());
      } else {
        out.values_.push_back(std::move(v));
      }
    }
    out.origins_.push_back(std::move(d.second));
  }
  return out;
}

// Builds a fresh vector on each call, wrapping stored doubles back into scalar InstanceDataValues;
// p must be below size().
ConstraintSubscript ConstraintPoints::subscript(std::size_t p) const {
  ConstraintSubscript out;
  out.reserve(width_);
  for (std::size_t k = 0; k < width_; ++k) {
    if (numbers_) {
      out.push_back(InstanceDataValue::scalar(numbers_values_[p * width_ + k]));
    } else {
      out.push_back(values_[p * width_ + k]);
    }
  }
  return out;
}

// An empty target takes the other's storage kind. Starting from scratch, then, it keeps plain
// numbers only when the source has them. If the source has one origin per point, the point's own
// origin is copied. A single shared origin is copied only once, so the target keeps one shared
// origin.
void ConstraintPoints::append(const ConstraintPoints& other, std::size_t p) {
  if (count_ == 0) numbers_ = other.numbers_;
  for (std::size_t k = 0; k < width_; ++k) {
    if (numbers_) {
      numbers_values_.push_back(other.numbers_values_[p * width_ + k]);
    } else {
      values_.push_back(other.values_[p * width_ + k]);
    }
  }
  if (other.origins_.size() != 1) {
    origins_.push_back(other.origins_[p]);
  } else if (origins_.empty()) {
    origins_.push_back(other.origins_[0]);
  }
  ++count_;
}

// Does nothing unless the dict is pending. It sizes the map for the total point count, then enters
// every point with its (range index, position).
void SubscriptAssignment::build_dict() const {
  if (!dict_pending) return;
  std::size_t points = 0;
  for (const ConstraintSubscriptRange& range : ranges) points += range.points.size();
  // Stopped (Ctrl-C, or out of memory), it is left to be built again.
  InterruptPoll poll;
  try {
    subs_dict.reserve(points);
    for (std::size_t r = 0; r < ranges.size(); ++r) {
      for (std::size_t p = 0; p < ranges[r].points.size(); ++p) {
        poll.step_or_throw();
        // emplace keeps the first entry for a subscript that appears more than once.
        subs_dict.emplace(ranges[r].points.subscript(p), std::make_pair(r, p));
      }
    }
  } catch (...) {
    subs_dict.clear();
    throw;
  }
  // Reached only when every point was entered. After an exception dict_pending stays true, so the
  // next call rebuilds from an empty map.
  dict_pending = false;
}

// The id is the range's start plus the position; for example, position 2 in a range starting at 10
// gives id 12. The origin pointer points into that range's points.
std::optional<SubscriptAssignment::Found> SubscriptAssignment::get(
    const ConstraintSubscript& subscript) const {
  build_dict();
  auto it = subs_dict.find(subscript);
  if (it == subs_dict.end()) return std::nullopt;
  const ConstraintSubscriptRange& range = ranges[it->second.first];
  return Found{range.start + it->second.second, &range.points.origin(it->second.second)};
}

Result<std::vector<std::uint64_t>> ConstraintNamespace::register_definitions(
    std::string name, std::vector<ConstraintDefinition> definitions, bool distinct) {
  auto entry = table_.find(std::string_view(name));
  // The name's entry is created even if the width check below fails.
  if (entry == table_.end()) entry = table_.emplace(name, SubscriptAssignment{}).first;
  const SubscriptAssignment& assignment = entry->second;
  if (!definitions.empty()) {
    // The expected width is that of the name's existing points or, for a new name, that of the
    // first definition. For example, existing width 2 with definitions of widths 2 and 3 fails
    // with "expected 2, but got 3".
    const std::size_t expected = assignment.ranges.empty() ? definitions.front().first.size()
                                                           : assignment.ranges.front().points.width();
    for (const ConstraintDefinition& d : definitions) {
      if (d.first.size() != expected) {
        return Error::interpreter("Constraint '" + name +
                                  "' has given different sizes of subscripts; expected " +
                                  uint_text(expected) + ", but got " + uint_text(d.first.size()) +
                                  " (" + debug_text(d.first) + ")");
      }
    }
  }
  // With no definitions, the width is 0 and register_points receives zero points, so it returns no
  // ids.
  const std::size_t width = definitions.empty() ? 0 : definitions.front().first.size();
  return register_points(std::move(name), ConstraintPoints::from_definitions(width, std::move(definitions)),
                         distinct);
}

Result<std::vector<std::uint64_t>> ConstraintNamespace::register_points(std::string name, ConstraintPoints points,
                                                                        bool distinct) {
  auto entry = table_.find(std::string_view(name));
  if (entry == table_.end()) entry = table_.emplace(name, SubscriptAssignment{}).first;
  SubscriptAssignment& assignment = entry->second;

  // Repeats the width check for points that arrive here directly. An empty registration or a name
  // with no points skips it.
  if (!points.empty() && !assignment.ranges.empty() && points.width() != assignment.ranges.front().points.width()) {
    const ConstraintSubscript first = points.subscript(0);
    return Error::interpreter("Constraint '" + name + "' has given different sizes of subscripts; expected " +
                              uint_text(assignment.ranges.front().points.width()) + ", but got " +
                              uint_text(first.size()) + " (" + debug_text(first) + ")");
  }

  // Distinct points of a name without points: ids in a row, no lookups.
  if (distinct && assignment.ranges.empty() && !points.empty()) {
    // Ids come from the counter shared by all names, so they are unique across constraint names.
    // For example, last_id_ 4 and 3 points give ids 4, 5 and 6, range [4, 7) and last_id_ 7.
    const std::uint64_t start = last_id_;
    std::vector<std::uint64_t> ids(points.size());
    std::iota(ids.begin(), ids.end(), start);
    last_id_ = start + points.size();
    assignment.ranges.push_back(ConstraintSubscriptRange{start, last_id_, std::move(points)});
    // The points are not entered into subs_dict here; the first later lookup builds it.
    assignment.dict_pending = true;
    return ids;
  }
  // Earlier ranges from the fast path may not be in subs_dict yet, and every lookup below needs
  // them there.
  assignment.build_dict();

  // New points are entered into subs_dict as they come, pointing at the range
  // this call appends, so a point given twice is found the second time; a
  // conflict takes them out again.
  const std::size_t pending = assignment.ranges.size();
  // `added` starts as an empty range at last_id_ and gains one id for each point not seen before.
  ConstraintSubscriptRange added{last_id_, last_id_, ConstraintPoints(points.width())};
  std::vector<std::uint64_t> ids;
  ids.reserve(points.size());
  assignment.subs_dict.reserve(assignment.subs_dict.size() + points.size());
  InterruptPoll poll;
  for (std::size_t p = 0; p < points.size(); ++p) {
    if (Status status = poll.step(); !status.ok()) {
      // The points entered so far stay registered, as they would by a
      // registration of those alone: the lookup table points at them.
      if (!added.points.empty()) {
        // last_id_ advances past the ids already handed to the entered points, so they are never
        // assigned again.
        last_id_ = added.end;
        assignment.ranges.push_back(std::move(added));
      }
      return std::move(status).error();
    }
    // An entry is inserted only for a subscript not yet present; it points at its future position
    // in `added`.
    auto [found, inserted] =
        assignment.subs_dict.try_emplace(points.subscript(p), std::make_pair(pending, added.points.size()));
    if (inserted) {
      ids.push_back(added.end++);
      added.points.append(points, p);
      continue;
    }
    // The point is already known, either from an earlier range or from earlier in this call.
    const auto [range, position] = found->second;
    const ConstraintOrigin& existing =
        range == pending ? added.points.origin(position) : assignment.ranges[range].points.origin(position);
    if (!same_definition(existing, points.origin(p))) {
      Error error = Error::interpreter(
          "Constraint '" + name + "' already has subscript " + debug_text(points.subscript(p)) +
          " with conflicting definion!\n    old: " + debug_text(existing) +
          "\n    new: " + debug_text(points.origin(p)));
      // Only the entries added by this call are erased. last_id_ and `ranges` are still unchanged,
      // so the call leaves the name as it was, apart from a dict that build_dict may have built.
      for (std::size_t a = 0; a < added.points.size(); ++a) assignment.subs_dict.erase(added.points.subscript(a));
      return error;
    }
    // An equal definition reuses its id. For example, position 1 of a range starting at 10 gives
    // id 11.
    ids.push_back(range == pending ? added.start + position
                                   : assignment.ranges[range].start + position);
  }
  // When every point matched an existing one, neither `ranges` nor last_id_ changes.
  if (!added.points.empty()) {
    last_id_ = added.end;
    assignment.ranges.push_back(std::move(added));
  }
  return ids;
}

// The ranges are in id order, because each one starts at the last_id_ of its registration.
Result<std::vector<ConstraintEntry>> ConstraintNamespace::entries(std::string_view name) const {
  auto entry = table_.find(name);
  if (entry == table_.end()) {
    return Error::interpreter("Unknown constraint name '" + std::string(name) + "'");
  }
  std::vector<ConstraintEntry> out;
  InterruptPoll poll;
  for (const ConstraintSubscriptRange& range : entry->second.ranges) {
    for (std::size_t p = 0; p < range.points.size(); ++p) {
      TV_CHECK(poll.step());
      out.push_back(ConstraintEntry{range.points.subscript(p), range.start + p, range.points.origin(p)});
    }
  }
  return out;
}

// The subs_dict shown is derived from the ranges, not read from the map, so it appears even while
// the real dict is pending. Names come in std::map order. A stop throws from step_or_throw.
std::string debug_text(const ConstraintNamespace& ns) {
  InterruptPoll poll;
  std::string out = "ConstraintNamespace { last_id: " + uint_text(ns.last_id()) + ", table: {";
  bool first_name = true;
  for (const auto& [name, assignment] : ns.table()) {
    if (!first_name) out += ", ";
    first_name = false;
    out += debug_quote(name) + ": SubscriptAssignment { ranges: [";
    std::string dict;
    for (std::size_t r = 0; r < assignment.ranges.size(); ++r) {
      const ConstraintSubscriptRange& range = assignment.ranges[r];
      if (r > 0) out += ", ";
      out += "ConstraintSubscriptRange { id_range: " + uint_text(range.start) + ".." +
             uint_text(range.end) + ", subs_defs: [";
      for (std::size_t p = 0; p < range.points.size(); ++p) {
        poll.step_or_throw();
        const std::string subscript = debug_text(range.points.subscript(p));
        if (p > 0) out += ", ";
        out += "(" + subscript + ", " + debug_text(range.points.origin(p)) + ")";
        if (!dict.empty()) dict += ", ";
        dict += subscript + ": (" + uint_text(r) + ", " + uint_text(p) + ")";
      }
      out += "] }";
    }
    out += "], subs_dict: {" + dict + "} }";
  }
  return out + "} }";
}

// Both parts are copied into the message, so the views need only live for this call.
Error infeasible_constraint_error(std::string_view name, std::string_view reason) {
  return Error::interpreter("Infeasible constraint '" + std::string(name) + "': " +
                            std::string(reason));
}

}  // namespace tarvolin
