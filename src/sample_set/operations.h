// Operations on the experimental records: fresh identifiers, the empty set,
// feasibility, selection, separation by run, concatenation and the
// conversions between dense arrays and sparse values.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sample_set/records.h"
#include "util/error.h"
#include "util/interrupt.h"

namespace tarvolin::sample_set {

// A new random version-4 UUID, 36 lower-case characters in groups 8-4-4-4-12.
std::string new_uuid();

// No samples, a fresh set id, empty maps, the default measuring time.
SampleSet empty_sample_set();

// Whether epsilon >= the sum of the sample's constraint violations (penalties
// are not counted). The sum runs in name order, so it is the same on every run.
bool is_feasible(const Sample& sample, double epsilon);

// A copy of the set holding only its feasible samples; identifiers, maps and
// timing are kept.
SampleSet feasible_subset(const SampleSet& set, double epsilon);

// The positions of the feasible samples whose objective o has o - epsilon <= m,
// m being the least non-NaN feasible objective; in data order.
std::vector<std::size_t> lowest_positions(const SampleSet& set, double epsilon);

// One set per distinct run id, each with copies of its samples in order, a
// fresh set id, the set info, and only its own run's entries of run_info and
// run_times. Keyed by run id.
Result<std::map<std::string, SampleSet>> separate_by_run_id(const SampleSet& set,
                                                            InterruptPoll& poll);

// The samples of every set in order; run_info entries of later sets replace
// earlier ones; run times of one run are added up. A fresh set id, empty set
// info and the default measuring time.
Result<SampleSet> concat(std::vector<SampleSet> family, InterruptPoll& poll);

// ---------------------------------------------------------------- dense arrays

// An owned n-dimensional float array in row-major order; the empty shape
// holds one element.
struct DenseArray {
  std::vector<std::uint64_t> shape;
  std::vector<double> data;
};

// The number of elements of a shape, or nullopt when it does not fit a size.
std::optional<std::size_t> element_count(const std::vector<std::uint64_t>& shape);

// Every element unequal to 0.0 (NaN included) under its index; the array's
// shape.
Result<SparseVarValues> sparse_from_dense(std::string name, const DenseArray& array,
                                          VarType var_type, InterruptPoll& poll);

// A zero array of the shape with the stored values put in; IndexError for a
// key that does not fit the shape, ValueError for a shape whose size
// overflows, std::bad_alloc for one beyond any address space.
Result<DenseArray> dense_from_sparse(const SparseVarValues& values);

// A sample of one variable per array (types from `var_types`, CONTINUOUS by
// default), run id and run info as given, one occurrence, the default
// evaluation.
Result<Sample> sample_from_dense_arrays(const std::map<std::string, DenseArray>& arrays,
                                        std::string run_id,
                                        const std::map<std::string, VarType>* var_types,
                                        InfoMap run_info, InterruptPoll& poll);

}  // namespace tarvolin::sample_set
