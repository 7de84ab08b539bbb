/*
 * Reads instance data through views: a stored value becomes a ValueView, which is read by full
 * index, by leading indices, by axis length or item by item, and a part is copied back into a
 * value only when a caller asks for one. Dense views share one data pointer and advance the shape
 * and stride pointers past each consumed axis. Jagged views walk NestedVec trees; when a read
 * fails on a rectangular part, the same request is replayed against a data-less dense shape, so
 * the error reads as the dense array's would. Equality, hashing and texts follow, then the range
 * and item sets the evaluator enumerates and the exact number conversions.
 */
#include "interpreter/instance_data.h"

#include <cmath>
#include <utility>

#include "print/number_text.h"
#include "util/depth.h"
#include "util/hash.h"
#include "util/interrupt_blocks.h"

namespace tarvolin {
namespace {

// NaN is the only value with x != x, so two NaNs count as equal; 0.0 == -0.0 already holds under
// plain ==.
bool float_eq_total(double a, double b) { return a == b || (a != a && b != b); }

std::string list_text(std::span<const std::uint64_t> items) {
  return index_list_text(items.data(), items.size());
}

std::string shape_text(const ArrayView& a) { return index_list_text(a.shape, a.ndim); }

// ---------------------------------------------------------------- dense arrays

std::uint64_t offset_of(const ArrayView& a, std::span<const std::uint64_t> index) {
  // Only the given leading indices contribute, and callers check their bounds first. With strides
  // [3, 1], index [1, 2] gives offset 1*3 + 2*1 = 5.
  std::uint64_t offset = 0;
  for (std::size_t k = 0; k < index.size(); ++k) offset += index[k] * a.strides[k];
  return offset;
}

Result<double> array_get(const ArrayView& a, std::span<const std::uint64_t> index) {
  // A number needs a full index: exactly ndim entries, each below its axis length.
  bool fits = index.size() == a.ndim;
  for (std::size_t k = 0; fits && k < index.size(); ++k) fits = index[k] < a.shape[k];
  if (!fits) {
    return Error::interpreter("Index " + list_text(index) + " is out of range for shape " +
                              shape_text(a));
  }
  return a.data[offset_of(a, index)];
}

// The leading-index checks shared by partial indexing and lengths.
Status check_leading_indices(const ArrayView& a, std::span<const std::uint64_t> index) {
  // Precondition: index.size() <= ndim, which callers check first. The message names axis 0 and
  // the shape from axis k on, so a bad index reads as the first index into the remaining part.
  for (std::size_t k = 0; k < index.size(); ++k) {
    if (index[k] >= a.shape[k]) {
      return Error::interpreter("Index " + uint_text(index[k]) +
                                " is out of range for axis 0 of shape " +
                                index_list_text(a.shape + k, a.ndim - k));
    }
  }
  return Status();
}

Result<ValueView> array_subscript(const ArrayView& a, std::span<const std::uint64_t> index) {
  if (index.size() > a.ndim) {
    return Error::interpreter("Dimension mismatch: index " + list_text(index) +
                              " is out of range for shape " + shape_text(a));
  }
  TV_CHECK(check_leading_indices(a, index));
  const double* data = a.data + offset_of(a, index);
  // Consuming every axis leaves a single number, returned as a Scalar.
  if (index.size() == a.ndim) return ValueView(*data);
  const std::size_t n = index.size();
  // The part shares the parent's data; shape and strides advance by n. Shape [2, 3] at index [1]
  // gives a 1-axis view of length 3 starting at offset 3.
  return ValueView(ArrayView{data, a.shape + n, a.strides + n, a.ndim - n});
}

Result<std::uint64_t> array_len_at(const ArrayView& a, std::span<const std::uint64_t> index,
                                   std::uint64_t axis) {
  std::uint64_t k = 0;
  // k is the absolute axis, index.size() + axis; the overflow check stops a huge axis from
  // wrapping into range. On 3 axes, index [0] with axis 1 reads shape[2].
  if (__builtin_add_overflow(index.size(), axis, &k) || k >= a.ndim) {
    return Error::interpreter("axis " + uint_text(axis) + " is out of range");
  }
  // The leading indices are checked even though only a length is read, so a row that does not
  // exist has no length.
  TV_CHECK(check_leading_indices(a, index));
  return a.shape[k];
}

// ---------------------------------------------------------------- jagged arrays

// A rectangular part of a jagged array, seen as a dense array without data:
// enough for the dense array's lengths and messages (the jagged walk has
// already answered every read that succeeds).
struct ShapeOnly {
  std::vector<std::uint64_t> shape;
  std::vector<std::uint64_t> strides;
  // The data pointer is null, so this view serves only for lengths and error messages, never for
  // element reads.
  ArrayView view() const { return ArrayView{nullptr, shape.data(), strides.data(), shape.size()}; }
};

std::optional<ShapeOnly> dense_part(const JaggedView& j) {
  // A view of a whole stored value never falls back to dense and keeps the jagged messages.
  if (!j.part) return std::nullopt;
  std::optional<std::vector<std::uint64_t>> shape = nested_dense_shape(*j.node);
  if (!shape) return std::nullopt;
  // A DenseArray with empty data is built only to compute strides for the shape; its shape and
  // strides are then moved out.
  DenseArray empty(std::move(*shape), {});
  return ShapeOnly{std::move(empty.shape), std::move(empty.strides)};
}

Error jagged_index_error(std::span<const std::uint64_t> index) {
  return Error::interpreter("Index " + list_text(index) + " is out of range for jagged array");
}

ValueView jagged_part(const NestedVec& node, std::uint64_t dim) {
  if (node.is_leaf()) return ValueView(node.leaf_value());
  return ValueView(JaggedView{&node, dim, true});
}

Result<double> jagged_get(const JaggedView& j, std::span<const std::uint64_t> index) {
  // Only an index exactly as deep as the levels, ending on a leaf, yields a number.
  if (index.size() == j.dim) {
    const NestedVec* node = nested_at(*j.node, index);
    if (node != nullptr && node->is_leaf()) return node->leaf_value();
  }
  if (std::optional<ShapeOnly> dense = dense_part(j)) {
    // Used only for the dense array's error message, as the jagged walk already answered any read
    // that reaches a number.
    return array_get(dense->view(), index).error();
  }
  return jagged_index_error(index);
}

Result<ValueView> jagged_subscript(const JaggedView& j, std::span<const std::uint64_t> index) {
  // An index deeper than the levels cannot match, so the tree is not walked.
  const NestedVec* node = index.size() <= j.dim ? nested_at(*j.node, index) : nullptr;
  // The remaining levels are dim - index.size(); a leaf becomes a Scalar, any other node a part
  // view.
  if (node != nullptr) return jagged_part(*node, j.dim - index.size());
  if (std::optional<ShapeOnly> dense = dense_part(j)) {
    return array_subscript(dense->view(), index).error();
  }
  return jagged_index_error(index);
}

Result<std::uint64_t> jagged_len_at(const JaggedView& j, std::span<const std::uint64_t> index,
                                    std::uint64_t axis) {
  // The tree answers only axis 0 directly, with the child count of the node the indices reach.
  if (axis == 0 && index.size() < j.dim) {
    const NestedVec* node = nested_at(*j.node, index);
    if (node != nullptr && !node->is_leaf()) return node->children().size();
  }
  // A rectangular part answers any axis and reports errors through the dense checks.
  if (std::optional<ShapeOnly> dense = dense_part(j)) {
    return array_len_at(dense->view(), index, axis);
  }
  if (axis != 0) {
    return Error::interpreter("JaggedArray only supports axis 0, but got " + uint_text(axis));
  }
  return Error::interpreter("index " + list_text(index) + " is out of range");
}

// ---------------------------------------------------------------- texts

// Nested brackets along the axes, numbers by `number`, items by `separator`.
template <class Number>
void write_array(const ArrayView& a, std::string& out, const char* separator, Number number) {
  // One guard for each nested call, one level per axis.
  DepthGuard guard;
  // No axes left means a single number is printed without brackets.
  if (a.ndim == 0) {
    out += number(*a.data);
    return;
  }
  out += '[';
  for (std::uint64_t i = 0; i < a.shape[0]; ++i) {
    if (i > 0) out += separator;
    // Each row is a sub-view offset by i * strides[0] with one axis fewer.
    write_array(ArrayView{a.data + i * a.strides[0], a.shape + 1, a.strides + 1, a.ndim - 1}, out,
                separator, number);
  }
  out += ']';
}

void array_json(const ArrayView& a, std::string& out) {
  write_array(a, out, ",", float_json_int_text);
}

void array_debug(const ArrayView& a, std::string& out) {
  write_array(a, out, ", ", float_debug_text);
}

// A view into the array's own storage, valid only while that array lives and is unchanged.
ArrayView whole(const DenseArray& a) {
  return ArrayView{a.data.data(), a.shape.data(), a.strides.data(), a.ndim()};
}

}  // namespace

std::uint64_t InstanceDataValue::dim() const {
  switch (v.index()) {
    case 0: return 0;
    case 1: return std::get<1>(v).ndim();
    default: return std::get<2>(v).dim;
  }
}

bool operator==(const InstanceDataValue& a, const InstanceDataValue& b) {
  // Different kinds are never equal, so a Scalar never equals any Array, whatever its shape.
  if (a.v.index() != b.v.index()) return false;
  switch (a.v.index()) {
    case 0: return float_eq_total(std::get<0>(a.v), std::get<0>(b.v));
    case 1: {
      const DenseArray& x = std::get<1>(a.v);
      const DenseArray& y = std::get<1>(b.v);
      // Shape and size are compared first, so arrays with the same numbers in different shapes
      // differ.
      if (x.shape != y.shape || x.data.size() != y.data.size()) return false;
      InterruptPoll poll;
      bool same = true;
      // Elements are compared in blocks of kPollBlock with an interrupt poll per block; operator==
      // cannot return an error, so the poll throws.
      for (std::size_t begin = 0; same && begin < x.data.size(); begin += kPollBlock) {
        poll.step_or_throw();
        const std::size_t end = std::min(x.data.size(), begin + kPollBlock);
        for (std::size_t i = begin; same && i < end; ++i) same = float_eq_total(x.data[i], y.data[i]);
      }
      return same;
    }
    default: {
      const JaggedArray& x = std::get<2>(a.v);
      const JaggedArray& y = std::get<2>(b.v);
      return x.dim == y.dim && NestedVec::eq_total(x.data, y.data);
    }
  }
}

std::size_t hash_value(const InstanceDataValue& value) {
  // The kind is mixed in first, so equal numbers held as different kinds tend to hash apart.
  std::uint64_t h = hash_mix(0, value.v.index());
  switch (value.v.index()) {
    case 0: return hash_mix(h, hash_float_total(std::get<0>(value.v)));
    case 1: {
      const DenseArray& a = std::get<1>(value.v);
      // The axis count and each length are mixed in before the data, matching the shape test in
      // operator==.
      h = hash_mix(h, a.shape.size());
      for (std::uint64_t n : a.shape) h = hash_mix(h, n);
      in_blocks(a.data.size(), [&](std::size_t begin, std::size_t end) {
        // hash_float_total keeps the hash consistent with float_eq_total: values equal under it
        // hash the same.
        for (std::size_t i = begin; i < end; ++i) h = hash_mix(h, hash_float_total(a.data[i]));
      });
      return h;
    }
    default: {
      const JaggedArray& j = std::get<2>(value.v);
      return hash_mix(hash_mix(h, j.dim), NestedVec::hash(j.data));
    }
  }
}

std::string debug_text(const InstanceDataValue& value) {
  switch (value.v.index()) {
    case 0: return "Scalar(" + float_debug_text(std::get<0>(value.v)) + ")";
    case 1: {
      std::string out = "Array(";
      array_debug(whole(std::get<1>(value.v)), out);
      return out + ")";
    }
    default: return "JaggedArray(" + debug_text(std::get<2>(value.v)) + ")";
  }
}

std::uint64_t ValueView::dim() const {
  switch (v.index()) {
    case 0: return 0;
    case 1: return std::get<1>(v).ndim;
    default: return std::get<2>(v).dim;
  }
}

ValueView view_of(const InstanceDataValue& value) {
  switch (value.v.index()) {
    case 0: return ValueView(std::get<0>(value.v));
    case 1: return ValueView(whole(std::get<1>(value.v)));
    default: {
      const JaggedArray& j = std::get<2>(value.v);
      // part is false, so reads of a whole jagged value keep jagged behaviour and messages.
      return ValueView(JaggedView{&j.data, j.dim, false});
    }
  }
}

InstanceDataValue to_value(const ValueView& view) {
  switch (view.v.index()) {
    case 0: return InstanceDataValue::scalar(std::get<0>(view.v));
    case 1: {
      const ArrayView& a = std::get<1>(view.v);
      // The view's shape is copied so the new array owns it.
      std::vector<std::uint64_t> shape(a.shape, a.shape + a.ndim);
      const std::uint64_t size = *checked_shape_size(shape);
      // A view is contiguous: the part of a row-major array at leading indices.
      std::vector<double> data(a.data, a.data + size);
      return InstanceDataValue::array(DenseArray(std::move(shape), std::move(data)));
    }
    default: {
      const JaggedView& j = std::get<2>(view.v);
      // A whole view is copied as a JaggedArray; a part goes through nested_vec_to_array, so a
      // rectangular part becomes an Array.
      if (!j.part) return InstanceDataValue::jagged(JaggedArray{*j.node, j.dim});
      return nested_vec_to_array(*j.node, j.dim);
    }
  }
}

Result<double> view_get(const ValueView& view, std::span<const std::uint64_t> index) {
  switch (view.v.index()) {
    case 0:
      // A Scalar is read only with an empty index; any index is an error.
      if (!index.empty()) return Error::interpreter("Try to subscript scalar placeholder");
      return std::get<0>(view.v);
    case 1: return array_get(std::get<1>(view.v), index);
    default: return jagged_get(std::get<2>(view.v), index);
  }
}

Result<ValueView> view_subscript(const ValueView& view, std::span<const std::uint64_t> index) {
  switch (view.v.index()) {
    // A Scalar cannot be subscripted, even with an empty index.
    case 0: return Error::interpreter("Try to subscript scalar placeholder");
    case 1: return array_subscript(std::get<1>(view.v), index);
    default: return jagged_subscript(std::get<2>(view.v), index);
  }
}

Result<std::uint64_t> view_len_at(const ValueView& view, std::span<const std::uint64_t> index,
                                  std::uint64_t axis) {
  switch (view.v.index()) {
    case 0: return Error::interpreter("len_at of scalar placeholder is not allowed");
    case 1: return array_len_at(std::get<1>(view.v), index, axis);
    default: return jagged_len_at(std::get<2>(view.v), index, axis);
  }
}

void write_json(const ValueView& view, std::string& out) {
  switch (view.v.index()) {
    case 0: out += float_json_int_text(std::get<0>(view.v)); break;
    case 1: array_json(std::get<1>(view.v), out); break;
    default:
      // Jagged data is written by the generic nested writer with JSON brackets and commas.
      write_nested(*std::get<2>(view.v).node, out, "[", ",", "]", float_json_int_text);
      break;
  }
}

void write_json(const InstanceDataValue& value, std::string& out) {
  write_json(view_of(value), out);
}

// ---------------------------------------------------------------- index sets

IndexSet IndexSet::range(std::uint64_t start, std::uint64_t end) {
  IndexSet set;
  set.kind_ = Kind::Range;
  set.start_ = start;
  // end <= start gives an empty set instead of wrapping. range(3, 5) has size 2 and yields 3 and
  // 4.
  set.size_ = end > start ? end - start : 0;
  return set;
}

Error unenumerable_bound_error(double bound) {
  return Error::interpreter("Range bound " + float_display_text(bound) +
                            " exceeds 2^53 and cannot be enumerated");
}

Result<IndexSet> IndexSet::items_of(const ValueView& view) {
  IndexSet set;
  switch (view.v.index()) {
    case 0: {
      const double x = std::get<0>(view.v);
      // Negative numbers and NaN (x >= 0.0 is false for NaN) give an empty range; others are
      // truncated, so 3.7 gives 0, 1, 2.
      const std::uint64_t n = x >= 0.0 ? saturating_unsigned(x) : 0;
      // Exactly 2^53 is still allowed; only larger counts fail.
      if (n > kMaxEnumerable) return unenumerable_bound_error(x);
      return range(0, n);
    }
    case 1: {
      const ArrayView& a = std::get<1>(view.v);
      // A zero-axis array has no first axis to iterate along.
      if (a.ndim == 0) return Error::interpreter("Cannot iterate over an array without axes");
      set.kind_ = Kind::Array;
      set.array_ = a;
      // The set keeps the view, so the viewed array must outlive it.
      set.size_ = a.shape[0];
      return set;
    }
    default: {
      const JaggedView& j = std::get<2>(view.v);
      // A leaf has no children to iterate.
      if (j.node->is_leaf()) {
        return Error::interpreter("Cannot iterate over a jagged array without levels");
      }
      set.kind_ = Kind::Jagged;
      set.jagged_ = j;
      set.size_ = j.node->children().size();
      return set;
    }
  }
}

// No bounds check: callers keep i < size().
ValueView IndexSet::at(std::uint64_t i) const {
  switch (kind_) {
    // start_ + i converts exactly while it stays at most 2^53, the limit range and items_of keep.
    case Kind::Range: return ValueView(static_cast<double>(start_ + i));
    case Kind::Array: {
      const double* data = array_.data + i * array_.strides[0];
      // The items of a 1-axis array are numbers; with more axes each item is a row view.
      if (array_.ndim == 1) return ValueView(*data);
      return ValueView(ArrayView{data, array_.shape + 1, array_.strides + 1, array_.ndim - 1});
    }
    // Each child is a part with one level fewer, so a rectangular child reads as dense.
    default: return jagged_part(jagged_.node->children()[i], jagged_.dim - 1);
  }
}

// ---------------------------------------------------------------- the named operations

Result<double> instance_data_get(const InstanceDataValue& value,
                                 std::span<const std::uint64_t> index) {
  return view_get(view_of(value), index);
}

Result<InstanceDataValue> instance_data_subscript(const InstanceDataValue& value,
                                                  std::span<const std::uint64_t> index) {
  TV_TRY(ValueView part, view_subscript(view_of(value), index));
  return to_value(part);
}

Result<std::uint64_t> instance_data_len_at(const InstanceDataValue& value,
                                           std::span<const std::uint64_t> index,
                                           std::uint64_t axis) {
  return view_len_at(view_of(value), index, axis);
}

Result<std::vector<InstanceDataValue>> instance_data_iter(const InstanceDataValue& value) {
  TV_TRY(IndexSet items, IndexSet::items_of(view_of(value)));
  std::vector<InstanceDataValue> out;
  out.reserve(items.size());
  InterruptPoll poll;
  for (std::uint64_t i = 0; i < items.size(); ++i) {
    // poll.step returns the interrupt as an error, unlike the throwing poll in operator==.
    TV_CHECK(poll.step());
    out.push_back(to_value(items.at(i)));
  }
  return out;
}

void instance_data_write_json(const InstanceDataValue& value, std::string& out) {
  write_json(value, out);
}

InstanceDataValue nested_vec_to_array(const NestedVec& data, std::uint64_t dim) {
  // A leaf becomes a Scalar, a rectangular tree an Array, and anything else stays jagged with the
  // given levels.
  if (data.is_leaf()) return InstanceDataValue::scalar(data.leaf_value());
  if (std::optional<DenseArray> dense = nested_to_dense_array(data)) {
    return InstanceDataValue::array(std::move(*dense));
  }
  return InstanceDataValue::jagged(JaggedArray{data, dim});
}

Result<double> int_to_float_exact(std::int64_t value) {
  const double x = static_cast<double>(value);
  // 2^63 is the one float that rounds from an int64 but does not fit back.
  if (x < 9223372036854775808.0 && static_cast<std::int64_t>(x) == value) return x;
  return Error::modeling("Integer value '" + int_text(value) +
                         "' cannot be represented as a 64-bit floating point number");
}

Result<std::uint64_t> float_to_unsigned_exact(double value) {
  // Both tests are needed: 3.5 saturates to 3, which differs from 3.5; -1 and NaN become 0, which
  // differs from both. 2^64 saturates to UINT64_MAX, which converts back to 2^64 and is accepted.
  const std::uint64_t u = saturating_unsigned(value);
  if (static_cast<double>(u) == value && std::trunc(value) == value) return u;
  return Error::interpreter("Floating point value '" + float_display_text(value) +
                            "' cannot be represented as a pointer-sized integer");
}

Result<std::uint64_t> subscript_index(double value) {
  // The negated test also rejects NaN. Fractions are truncated, so 2.9 indexes 2.
  if (!(value >= 0.0)) return Error::interpreter("Subscript must be non-negative");
  return saturating_unsigned(value);
}

std::vector<InstanceDataValue> indices_to_values(std::span<const std::uint64_t> indices) {
  std::vector<InstanceDataValue> out;
  out.reserve(indices.size());
  // The conversion to double is exact only for indices up to 2^53.
  for (std::uint64_t i : indices) out.push_back(InstanceDataValue::scalar(static_cast<double>(i)));
  return out;
}

std::vector<InstanceDataValue> ints_to_values(std::span<const std::int64_t> ints) {
  std::vector<InstanceDataValue> out;
  out.reserve(ints.size());
  for (std::int64_t i : ints) out.push_back(InstanceDataValue::scalar(static_cast<double>(i)));
  return out;
}

}  // namespace tarvolin
