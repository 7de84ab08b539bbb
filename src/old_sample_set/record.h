// The solutions of a legacy sample set: per variable one value per sample,
// either dense (an n-dimensional float array) or sparse (a coordinate
// triple), with how often each sample was observed. No invariant ties the
// sample counts together.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "util/error.h"

namespace tarvolin::legacy {

// An n-dimensional array of floats; `data` in row-major order, its length the
// product of `shape` (1 for no axes).
struct DenseArray {
  std::vector<std::uint64_t> shape;
  std::vector<double> data;
};

// One sample of one variable in coordinate form: entry k of every index list
// together is the position of value k.
struct COOFormat {
  std::vector<std::vector<std::uint64_t>> non_zero_indices;
  std::vector<double> non_zero_values;
  std::vector<std::uint64_t> shape;
};

// Maps ordered by name (UTF-8 bytes); one list entry per sample.
using SparseSolution = std::map<std::string, std::vector<COOFormat>>;
using DenseSolution = std::map<std::string, std::vector<DenseArray>>;
// Sparse first: the empty solution is sparse.
using Solution = std::variant<SparseSolution, DenseSolution>;

struct Record {
  Solution solution;
  std::vector<std::uint64_t> num_occurrences;

  Record clone() const { return *this; }
  bool is_sparse() const { return solution.index() == 0; }
  bool is_dense() const { return solution.index() == 1; }
};

// Dense samples equal when shapes are equal and values compare equal as
// floats; sparse samples when all three fields are equal.
bool operator==(const DenseArray& a, const DenseArray& b);
bool operator==(const COOFormat& a, const COOFormat& b);
bool operator==(const Record& a, const Record& b);

// "Record(solution={'x': [...]}, num_occurrences=[1, 2])".
std::string text(const Record& record);
// The text of one dense array, with elision of long axes from 500 elements.
std::string array_text(const DenseArray& array);
// "(([0, 1],), [1.0, 2.0], (3,))".
std::string coo_text(const COOFormat& coo);

// The dense array a triple stands for; IndexError when a position does not
// fit the shape, or the shape is too large to allocate.
Result<DenseArray> coo_to_dense(const COOFormat& coo);
// The non-zero elements (NaN included, -0.0 left out) in row-major order.
COOFormat coo_from_dense(const DenseArray& array);

// Each sparse triple converted (a copy when already dense).
Result<Record> to_dense(const Record& record);
// Each dense array converted (a copy when already sparse).
Record to_sparse(const Record& record);

// The samples at the positions, in order; ValueError naming the position
// when one is out of range of the occurrences or of some name's list.
Result<Record> select(const Record& record, const std::vector<std::uint64_t>& positions);

}  // namespace tarvolin::legacy
