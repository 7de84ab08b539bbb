/*
 * Turns legacy records into text, converts each sample between the dense row-major array and the
 * coordinate triple, compares records and picks samples by position. text chooses per variant
 * either the dense printer, which walks the shape recursively with precomputed strides and elides
 * long axes, or the triple printer. to_dense and to_sparse map every name's list through
 * coo_to_dense or coo_from_dense, and only the dense direction can fail. Float lists compare
 * element by element, so a NaN never equals itself and -0.0 equals 0.0.
 */
#include "old_sample_set/record.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "old_sample_set/select.h"
#include "print/number_text.h"

namespace tarvolin::legacy {
namespace {

// Writes "[1, 2, 3]"; an empty list gives "[]".
std::string join_uints(const std::vector<std::uint64_t>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += uint_text(values[i]);
  }
  return out + "]";
}

// "()", "(x,)" or "(x, y)" of already written items.
std::string tuple_text(const std::vector<std::string>& items) {
  if (items.size() == 1) return "(" + items[0] + ",)";
  std::string out = "(";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  return out + ")";
}

// Elision limits: last two axes 11 items, others 6.
constexpr std::size_t kElideFrom = 500;

// Prints a dense array in nested brackets like numpy: one bracket level per axis, with items of
// outer axes split by newlines and indented by depth.
struct ArrayPrinter {
  const DenseArray& array;
  bool elide;
  // Row-major strides: for shape (2, 3, 4) they are 12, 4, 1, so item i of axis 0 starts at offset
  // 12 * i.
  std::vector<std::size_t> strides;  // elements per item of each axis

  std::size_t limit(std::size_t axis) const {
    // The last two axes allow 11 items and outer axes 6; for a 1-D array, axis 0 is already among
    // the last two.
    return axis + 2 >= array.shape.size() ? 11 : 6;
  }

  void print(std::size_t axis, std::size_t offset, std::string& out) const {
    const std::size_t axes = array.shape.size();
    const std::size_t length = static_cast<std::size_t>(array.shape[axis]);
    std::string separator = ", ";
    if (axis + 1 < axes) {
      // Between items of an outer axis, the comma is followed by one newline per deeper axis and
      // an indent of axis + 1 spaces. Shape (2, 3) gives "[[a, b, c],\n [d, e, f]]", and with
      // three axes the top level gets a blank line between blocks.
      separator = "," + std::string(axes - axis - 1, '\n') + std::string(axis + 1, ' ');
    }
    auto item = [&](std::size_t i) {
      if (axis + 1 == axes) {
        // At the last axis, offset + i is the element itself; elsewhere the recursion advances by
        // this axis's stride.
        out += float_display_text(array.data[offset + i]);
      } else {
        print(axis + 1, offset + i * strides[axis], out);
      }
    };
    out += "[";
    const std::size_t lim = limit(axis);
    if (elide && length > lim) {
      // Keeps lim / 2 items at each end around "...": 5 and 5 for a last-two axis longer than 11,
      // and 3 and 3 for an outer axis longer than 6.
      const std::size_t half = lim / 2;
      for (std::size_t i = 0; i < half; ++i) {
        item(i);
        out += separator;
      }
      out += "...";
      for (std::size_t i = length - half; i < length; ++i) {
        out += separator;
        item(i);
      }
    } else {
      for (std::size_t i = 0; i < length; ++i) {
        if (i > 0) out += separator;
        item(i);
      }
    }
    out += "]";
  }
};

// The shape as a Python tuple: (3,) for one axis, () for none.
std::string shape_text(const std::vector<std::uint64_t>& shape) {
  std::vector<std::string> items;
  items.reserve(shape.size());
  for (std::uint64_t n : shape) items.push_back(uint_text(n));
  return tuple_text(items);
}

template <class Sample, class Print>
std::string solution_text(const std::map<std::string, std::vector<Sample>>& map, Print print) {
  std::string out = "{";
  bool first = true;
  for (const auto& [name, samples] : map) {
    if (!first) out += ", ";
    first = false;
    out += "'" + name + "': [";
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (i > 0) out += ", ";
      out += print(samples[i]);
    }
    out += "]";
  }
  return out + "}";
}

bool same_floats(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Written as a negation of == so that a NaN on either side counts as a difference, while -0.0
    // and 0.0 count as equal.
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

// The element count of a shape; nullopt when it does not fit in 63 bits.
std::optional<std::uint64_t> element_count(const std::vector<std::uint64_t>& shape) {
  // Dividing the limit before multiplying keeps count within int64 range; any zero axis makes the
  // count 0, and it stays 0.
  std::uint64_t count = 1;
  for (std::uint64_t n : shape) {
    if (n != 0 && count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / n) {
      return std::nullopt;
    }
    count *= n;
  }
  return count;
}

}  // namespace

bool operator==(const DenseArray& a, const DenseArray& b) {
  return a.shape == b.shape && same_floats(a.data, b.data);
}

bool operator==(const COOFormat& a, const COOFormat& b) {
  return a.non_zero_indices == b.non_zero_indices &&
         same_floats(a.non_zero_values, b.non_zero_values) && a.shape == b.shape;
}

bool operator==(const Record& a, const Record& b) {
  // Variant comparison also requires both solutions to have the same form, so a dense and a sparse
  // record never compare equal even with the same values.
  return a.solution == b.solution && a.num_occurrences == b.num_occurrences;
}

std::string array_text(const DenseArray& array) {
  // No axes means a scalar: its one value, or "0" when no data is stored.
  if (array.shape.empty()) {
    return array.data.empty() ? std::string("0") : float_display_text(array.data[0]);
  }
  if (array.data.empty()) {
    // With no data, as with a zero-length axis, only the bracket levels are printed: "[[]]" for
    // two axes.
    return std::string(array.shape.size(), '[') + std::string(array.shape.size(), ']');
  }
  // Elision is decided once for the whole array from its element count, not per axis.
  ArrayPrinter printer{array, array.data.size() >= kElideFrom, {}};
  printer.strides.assign(array.shape.size(), 1);
  // Strides fill from the last axis inward, each being the next axis's stride times that axis's
  // length.
  for (std::size_t axis = array.shape.size() - 1; axis > 0; --axis) {
    printer.strides[axis - 1] =
        printer.strides[axis] * static_cast<std::size_t>(array.shape[axis]);
  }
  std::string out;
  printer.print(0, 0, out);
  return out;
}

std::string coo_text(const COOFormat& coo) {
  std::vector<std::string> index_lists;
  index_lists.reserve(coo.non_zero_indices.size());
  for (const auto& list : coo.non_zero_indices) index_lists.push_back(join_uints(list));
  std::string values = "[";
  for (std::size_t i = 0; i < coo.non_zero_values.size(); ++i) {
    if (i > 0) values += ", ";
    values += float_debug_text(coo.non_zero_values[i]);
  }
  values += "]";
  return "(" + tuple_text(index_lists) + ", " + values + ", " + shape_text(coo.shape) + ")";
}

std::string text(const Record& record) {
  std::string solution = std::visit(
      [](const auto& map) {
        using Map = std::decay_t<decltype(map)>;
        if constexpr (std::is_same_v<Map, SparseSolution>) {
          return solution_text(map, coo_text);
        } else {
          return solution_text(map, array_text);
        }
      },
      record.solution);
  return "Record(solution=" + solution + ", num_occurrences=" + join_uints(record.num_occurrences) +
         ")";
}

Result<DenseArray> coo_to_dense(const COOFormat& coo) {
  DenseArray out;
  out.shape = coo.shape;
  auto count = element_count(coo.shape);
  // A vector's max_size may be below the 63-bit count, so both bounds lead to the same error about
  // too many elements.
  if (!count || *count > out.data.max_size()) {
    return Error::value("the shape " + join_uints(coo.shape) + " has too many elements");
  }
  // No address space gives a process more than 2^47 bytes: refuse such an
  // array at once instead of asking the allocator.
  if (*count > (std::uint64_t{1} << 47) / sizeof(double)) throw std::bad_alloc();
  if (coo.shape.empty()) {
    // A shape with no axes is a scalar whose value is the first stored value, or 0.0 when none is
    // stored; the index lists are not looked at.
    out.data.push_back(coo.non_zero_values.empty() ? 0.0 : coo.non_zero_values[0]);
    return out;
  }
  const std::size_t values = coo.non_zero_values.size();
  for (std::size_t axis = 0; axis < coo.non_zero_indices.size(); ++axis) {
    // Index lists shorter than the value count are refused before allocating; entries beyond the
    // count are never read.
    if (coo.non_zero_indices[axis].size() < values) {
      return Error::value("the index list " + uint_text(axis) + " has " +
                          uint_text(coo.non_zero_indices[axis].size()) + " entries for " +
                          uint_text(values) + " values");
    }
  }
  out.data.assign(static_cast<std::size_t>(*count), 0.0);
  std::vector<std::uint64_t> position;
  for (std::size_t k = 0; k < values; ++k) {
    position.clear();
    for (const auto& list : coo.non_zero_indices) position.push_back(list[k]);
    // The number of index lists must equal the number of axes, otherwise the position does not
    // fit.
    bool fits = position.size() == coo.shape.size();
    std::size_t offset = 0;
    for (std::size_t axis = 0; fits && axis < position.size(); ++axis) {
      if (position[axis] >= coo.shape[axis]) {
        fits = false;
      } else {
        // Row-major offset: for shape (2, 3) and position (1, 2), the offset becomes 0 * 2 + 1 =
        // 1, then 1 * 3 + 2 = 5.
        offset = offset * static_cast<std::size_t>(coo.shape[axis]) +
                 static_cast<std::size_t>(position[axis]);
      }
    }
    if (!fits) {
      return Error::index("Failed to get a mutable reference to the array at " +
                          join_uints(position) +
                          ". This might be caused by the shape mismatch. shape: " +
                          join_uints(coo.shape));
    }
    // A repeated position keeps the last value written to it.
    out.data[offset] = coo.non_zero_values[k];
  }
  return out;
}

COOFormat coo_from_dense(const DenseArray& array) {
  COOFormat out;
  out.shape = array.shape;
  out.non_zero_indices.resize(array.shape.size());
  // Tracks the row-major position of element i, so no division is needed to recover its indices.
  std::vector<std::uint64_t> position(array.shape.size(), 0);
  for (std::size_t i = 0; i < array.data.size(); ++i) {
    const double v = array.data[i];
    if (v != 0.0) {  // NaN counts
      for (std::size_t axis = 0; axis < position.size(); ++axis) {
        out.non_zero_indices[axis].push_back(position[axis]);
      }
      out.non_zero_values.push_back(v);
    }
    // Next row-major position.
    for (std::size_t axis = position.size(); axis > 0; --axis) {
      // An odometer step: the last axis advances first, and a coordinate that reaches its axis
      // length wraps to 0 and carries into the axis before it. With no axes the loop does nothing,
      // so a non-zero scalar becomes one value with no index lists.
      if (++position[axis - 1] < array.shape[axis - 1]) break;
      position[axis - 1] = 0;
    }
  }
  return out;
}

Result<Record> to_dense(const Record& record) {
  if (record.is_dense()) return record.clone();
  DenseSolution dense;
  for (const auto& [name, samples] : std::get<SparseSolution>(record.solution)) {
    std::vector<DenseArray> arrays;
    arrays.reserve(samples.size());
    for (const COOFormat& coo : samples) {
      // The first triple that coo_to_dense refuses makes the whole conversion fail with that
      // error.
      TV_TRY(DenseArray array, coo_to_dense(coo));
      arrays.push_back(std::move(array));
    }
    // Names come out of the source map in order, so each hint at the end places the new entry
    // without a search.
    dense.emplace_hint(dense.end(), name, std::move(arrays));
  }
  return Record{std::move(dense), record.num_occurrences};
}

Record to_sparse(const Record& record) {
  if (record.is_sparse()) return record.clone();
  SparseSolution sparse;
  for (const auto& [name, arrays] : std::get<DenseSolution>(record.solution)) {
    std::vector<COOFormat> samples;
    samples.reserve(arrays.size());
    for (const DenseArray& array : arrays) samples.push_back(coo_from_dense(array));
    sparse.emplace_hint(sparse.end(), name, std::move(samples));
  }
  return Record{std::move(sparse), record.num_occurrences};
}

Result<Record> select(const Record& record, const std::vector<std::uint64_t>& positions) {
  Record out;
  // The occurrences and every name's list are picked with the same positions, each under its own
  // label for error messages.
  TV_TRY(out.num_occurrences, pick_samples(record.num_occurrences, positions, "num_occurrences"));
  // The visit keeps the solution's form: a sparse record stays sparse and a dense one stays dense.
  TV_TRY(out.solution, std::visit(
                           [&](const auto& map) -> Result<Solution> {
                             TV_TRY(auto picked, pick_named_samples(map, positions, "solution"));
                             return Solution(std::move(picked));
                           },
                           record.solution));
  return out;
}

}  // namespace tarvolin::legacy
