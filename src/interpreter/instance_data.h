// Instance data: the value of one placeholder (a number, a dense array or a
// jagged array), read-only views into such values, and the four access
// operations the evaluator reads them with (element read, partial indexing,
// axis length, items along the first axis), plus their texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "interpreter/dense_array.h"
#include "jagged_array/nested_vec.h"
#include "util/error.h"

namespace tarvolin {

struct InstanceDataValue {
  // Index 0: Scalar, 1: Array, 2: JaggedArray.
  std::variant<double, DenseArray, JaggedArray> v;

  InstanceDataValue() : v(0.0) {}
  explicit InstanceDataValue(double x) : v(x) {}
  explicit InstanceDataValue(DenseArray a) : v(std::move(a)) {}
  explicit InstanceDataValue(JaggedArray j) : v(std::move(j)) {}
  static InstanceDataValue scalar(double x) { return InstanceDataValue(x); }
  static InstanceDataValue array(DenseArray a) { return InstanceDataValue(std::move(a)); }
  static InstanceDataValue jagged(JaggedArray j) { return InstanceDataValue(std::move(j)); }

  bool is_scalar() const { return v.index() == 0; }
  double scalar_value() const { return std::get<0>(v); }
  // 0 for a Scalar, the number of axes of an Array, `dim` of a JaggedArray.
  std::uint64_t dim() const;
};

// Equality with NaN equal to NaN and 0.0 equal to -0.0; the hash agrees.
bool operator==(const InstanceDataValue& a, const InstanceDataValue& b);
std::size_t hash_value(const InstanceDataValue& value);
struct InstanceDataValueHash {
  std::size_t operator()(const InstanceDataValue& v) const { return hash_value(v); }
};

// "Scalar(1.0)", "Array([[1.0, 2.0], [3.0, 4.0]])", "JaggedArray(JaggedArray { ... })".
std::string debug_text(const InstanceDataValue& value);

// ---------------------------------------------------------------- views

// Part of a dense array: `ndim` axes starting at `shape` and `strides`.
struct ArrayView {
  const double* data = nullptr;
  const std::uint64_t* shape = nullptr;
  const std::uint64_t* strides = nullptr;
  std::size_t ndim = 0;
};

// A list node of a jagged array with the levels below it. A view of a part
// (a row, an item) reads as a dense array when that part is rectangular, as a
// copy of it would be; a view of a whole stored value stays jagged.
struct JaggedView {
  const NestedVec* node = nullptr;
  std::uint64_t dim = 0;
  bool part = false;
};

// A value read in place: a number, or a view into a value that outlives it.
struct ValueView {
  // Index 0: Scalar, 1: Array, 2: JaggedArray.
  std::variant<double, ArrayView, JaggedView> v;

  ValueView() : v(0.0) {}
  ValueView(double x) : v(x) {}
  ValueView(ArrayView a) : v(a) {}
  ValueView(JaggedView j) : v(j) {}

  bool is_scalar() const { return v.index() == 0; }
  double scalar_value() const { return std::get<0>(v); }
  std::uint64_t dim() const;
};

ValueView view_of(const InstanceDataValue& value);
// A copy of what the view shows (a rectangular jagged part becomes an Array).
InstanceDataValue to_value(const ValueView& view);

// The number at full indices ("Try to subscript scalar placeholder", "Index
// [..] is out of range for shape [..]", "... for jagged array").
Result<double> view_get(const ValueView& view, std::span<const std::uint64_t> index);
// The part at leading indices; a part without axes is a Scalar.
Result<ValueView> view_subscript(const ValueView& view, std::span<const std::uint64_t> index);
// The length along `axis` of the part at the indices. Unlike reading a row,
// a dense array's indices are checked too: a row that does not exist has no
// length.
Result<std::uint64_t> view_len_at(const ValueView& view, std::span<const std::uint64_t> index,
                                  std::uint64_t axis);

// Compact JSON without blanks: numbers by float_json_int_text, arrays nested.
void write_json(const ValueView& view, std::string& out);
void write_json(const InstanceDataValue& value, std::string& out);

// ---------------------------------------------------------------- index sets

// The largest count or bound an index set enumerates: past 2^53 consecutive
// integers are no longer distinct floats.
inline constexpr std::uint64_t kMaxEnumerable = std::uint64_t{1} << 53;

// The values an element takes, in order, read by position without building a
// list: the integers of a range, or the items along the first axis of a value.
class IndexSet {
 public:
  IndexSet() = default;
  // start, start + 1, ..., end - 1 (empty when end <= start); both at most kMaxEnumerable.
  static IndexSet range(std::uint64_t start, std::uint64_t end);
  // The items along the first axis: a Scalar x gives 0 .. trunc(x) - 1.
  static Result<IndexSet> items_of(const ValueView& view);

  std::uint64_t size() const { return size_; }
  ValueView at(std::uint64_t i) const;

 private:
  enum class Kind : std::uint8_t { Range, Array, Jagged };
  Kind kind_ = Kind::Range;
  std::uint64_t start_ = 0;
  std::uint64_t size_ = 0;
  ArrayView array_;
  JaggedView jagged_;
};

// "Range bound {} exceeds 2^53 and cannot be enumerated".
Error unenumerable_bound_error(double bound);

// ---------------------------------------------------------------- the named operations

Result<double> instance_data_get(const InstanceDataValue& value,
                                 std::span<const std::uint64_t> index);
Result<InstanceDataValue> instance_data_subscript(const InstanceDataValue& value,
                                                  std::span<const std::uint64_t> index);
Result<std::uint64_t> instance_data_len_at(const InstanceDataValue& value,
                                           std::span<const std::uint64_t> index,
                                           std::uint64_t axis);
// Every item along the first axis, copied.
Result<std::vector<InstanceDataValue>> instance_data_iter(const InstanceDataValue& value);
void instance_data_write_json(const InstanceDataValue& value, std::string& out);
// A jagged part: a leaf is a Scalar, a rectangular tree an Array, else jagged.
InstanceDataValue nested_vec_to_array(const NestedVec& data, std::uint64_t dim);

// The nearest float when it converts back to the same integer; else ModelingError
// "Integer value '{}' cannot be represented as a 64-bit floating point number".
Result<double> int_to_float_exact(std::int64_t value);
// An integral float within the unsigned range (2^64 gives the largest); else
// "Floating point value '{}' cannot be represented as a pointer-sized integer".
Result<std::uint64_t> float_to_unsigned_exact(double value);
// A non-negative float truncated toward zero, saturating; negative or NaN is
// "Subscript must be non-negative".
Result<std::uint64_t> subscript_index(double value);
// x truncated toward zero and saturated into 0 .. 2^64 - 1 (NaN gives 0).
// Inline: every subscript of an evaluation takes it.
inline std::uint64_t saturating_unsigned(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(value);
}
// x truncated toward zero and saturated into the signed range (NaN gives 0).
inline std::int64_t saturating_signed(double value) {
  if (value != value) return 0;
  if (value >= 9223372036854775808.0) return INT64_MAX;
  if (value <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(value);
}

std::vector<InstanceDataValue> indices_to_values(std::span<const std::uint64_t> indices);
std::vector<InstanceDataValue> ints_to_values(std::span<const std::int64_t> ints);

}  // namespace tarvolin
