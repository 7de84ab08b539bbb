/*
 * Makes random identifiers, judges and selects samples by feasibility, splits and joins sample
 * sets by run, and converts between dense row-major arrays and sparse per-index values. Fresh ids
 * come from new_uuid, which reads the operating system's random source through getrandom. Loops
 * that can run long step an InterruptPoll per sample or per element and stop with its error when
 * it reports one. element_count guards both dense conversions against shapes whose element count
 * overflows a size.
 */
#include "sample_set/operations.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <utility>

#include "sample_set/text.h"

namespace tarvolin::sample_set {

namespace {

// getrandom may return fewer bytes than asked, or fail with EINTR when a signal arrives; the loop
// resumes where it stopped, and any other failure throws InternalFault.
void fill_random(unsigned char* bytes, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t got = getrandom(bytes + filled, size - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw InternalFault("the operating system's random source failed");
    }
    filled += static_cast<std::size_t>(got);
  }
}

}  // namespace

std::string new_uuid() {
  std::array<unsigned char, 16> bytes{};
  fill_random(bytes.data(), bytes.size());
  // Sets the high nibble of byte 6 to 0100 and the top two bits of byte 8 to 10; the other 122
  // bits stay random.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 4, 2, 2, 2 and 6 bytes, i.e. 8-4-4-4-12
    // hex digits: 32 digits and 4 hyphens, the 36 reserved.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0F]);
  }
  return text;
}

SampleSet empty_sample_set() {
  SampleSet set;
  set.set_id = new_uuid();
  return set;
}

bool is_feasible(const Sample& sample, double epsilon) {
  double sum = -0.0;
  // A NaN violation makes the sum NaN, and the comparison is then false, so the sample is
  // infeasible for any epsilon.
  for (const auto& [name, violation] : sample.eval.constraints) sum += violation.total_violation;
  return epsilon >= sum;
}

// Feasible samples are copied in data order.
SampleSet feasible_subset(const SampleSet& set, double epsilon) {
  SampleSet result;
  for (const Sample& sample : set.data) {
    if (is_feasible(sample, epsilon)) result.data.push_back(sample);
  }
  result.set_id = set.set_id;
  result.set_info = set.set_info;
  result.run_info = set.run_info;
  result.measuring_time = set.measuring_time;
  result.run_times = set.run_times;
  return result;
}

std::vector<std::size_t> lowest_positions(const SampleSet& set, double epsilon) {
  std::vector<std::size_t> feasible;
  for (std::size_t i = 0; i < set.data.size(); ++i) {
    if (is_feasible(set.data[i], epsilon)) feasible.push_back(i);
  }
  if (feasible.empty()) return {};
  double least = set.data[feasible.front()].eval.objective;
  for (std::size_t i : feasible) {
    double objective = set.data[i].eval.objective;
    // least starts at the first feasible objective and is replaced while it is NaN, and NaN
    // objectives never compare less; objectives [NaN, 3, 1] give 1. If all are NaN, least stays
    // NaN and the next loop selects none.
    if (std::isnan(least) || objective < least) least = objective;
  }
  std::vector<std::size_t> lowest;
  for (std::size_t i : feasible) {
    // epsilon is a tolerance above the least: with least 1 and epsilon 0.5, an objective of 1.4 is
    // kept (0.9 <= 1) and 1.6 is not (1.1 > 1).
    if (set.data[i].eval.objective - epsilon <= least) lowest.push_back(i);
  }
  return lowest;
}

Result<std::map<std::string, SampleSet>> separate_by_run_id(const SampleSet& set,
                                                            InterruptPoll& poll) {
  std::map<std::string, SampleSet> parts;
  for (const Sample& sample : set.data) {
    TV_CHECK(poll.step());
    // The first sample of a run creates its part with the run's info; later samples of that run
    // are only appended.
    auto found = parts.find(sample.run_id);
    if (found != parts.end()) {
      found->second.data.push_back(sample);
      continue;
    }
    SampleSet part;
    part.data.push_back(sample);
    part.set_id = new_uuid();
    part.set_info = set.set_info;
    if (auto info = set.run_info.find(sample.run_id); info != set.run_info.end()) {
      part.run_info.insert(*info);
    }
    if (auto time = set.run_times.find(sample.run_id); time != set.run_times.end()) {
      part.run_times.insert(*time);
    }
    parts.emplace(sample.run_id, std::move(part));
  }
  return parts;
}

// family is taken by value so samples and run info can be moved out rather than copied.
Result<SampleSet> concat(std::vector<SampleSet> family, InterruptPoll& poll) {
  SampleSet result = empty_sample_set();
  for (SampleSet& set : family) {
    for (Sample& sample : set.data) {
      TV_CHECK(poll.step());
      result.data.push_back(std::move(sample));
    }
    for (auto& [run_id, info] : set.run_info) {
      result.run_info.insert_or_assign(run_id, std::move(info));
    }
    for (auto& [run_id, time] : set.run_times) {
      // A run seen for the first time copies its time; a repeat adds field by field, so solving
      // times 1 and 2 for one run give 3.
      auto [place, inserted] = result.run_times.try_emplace(run_id, time);
      if (!inserted) add_assign(place->second, time);
    }
  }
  return result;
}

// ---------------------------------------------------------------- dense arrays

std::optional<std::size_t> element_count(const std::vector<std::uint64_t>& shape) {
  std::size_t count = 1;
  for (std::uint64_t length : shape) {
    // Any zero length gives 0 before multiplying, so [0, huge, huge] is not reported as overflow;
    // the empty shape gives 1.
    if (length == 0) return 0;
  }
  for (std::uint64_t length : shape) {
    // count is never zero here, so dividing the maximum by it is defined and detects overflow
    // before the multiply happens.
    if (length > std::numeric_limits<std::size_t>::max() / count) return std::nullopt;
    count *= static_cast<std::size_t>(length);
  }
  return count;
}

Result<SparseVarValues> sparse_from_dense(std::string name, const DenseArray& array,
                                          VarType var_type, InterruptPoll& poll) {
  SparseVarValues result;
  result.name = std::move(name);
  result.shape = array.shape;
  result.var_type = var_type;
  // The index starts at all zeros; for the empty shape it is the empty key and the carry loop does
  // nothing, giving the single element.
  TupleKey index(array.shape.size(), 0);
  for (double value : array.data) {
    TV_CHECK(poll.step());
    // -0.0 compares equal to 0.0 and is dropped; NaN is kept. The end hint matches row-major
    // order, in which each index follows the one before.
    if (value != 0.0) result.values.emplace_hint(result.values.end(), index, value);
    // Next row-major index: the last axis moves fastest.
    for (std::size_t axis = index.size(); axis-- > 0;) {
      // Carry like an odometer: with shape [2, 3], (0, 2) moves to (0, 3), which resets to (1, 0).
      if (++index[axis] < array.shape[axis]) break;
      index[axis] = 0;
    }
  }
  return result;
}

Result<DenseArray> dense_from_sparse(const SparseVarValues& values) {
  std::optional<std::size_t> count = element_count(values.shape);
  // The second bound keeps count times sizeof(double) bytes within a size.
  if (!count || *count > std::numeric_limits<std::size_t>::max() / sizeof(double)) {
    return Error::value("array of shape " + shape_list_text(values.shape) +
                        " is too large to be made dense");
  }
  // No address space gives a process more than 2^47 bytes: refuse such an
  // array at once instead of asking the allocator.
  if (*count > (std::size_t{1} << 47) / sizeof(double)) throw std::bad_alloc();
  DenseArray dense{values.shape, std::vector<double>(*count, 0.0)};
  for (const auto& [key, value] : values.values) {
    // A key must have one entry per axis, each below that axis's length; the offset is row-major,
    // so key (1, 2) in shape [2, 3] lands at 1 * 3 + 2 = 5.
    bool fits = key.size() == values.shape.size();
    std::size_t offset = 0;
    for (std::size_t axis = 0; fits && axis < key.size(); ++axis) {
      fits = key[axis] < values.shape[axis];
      offset = offset * static_cast<std::size_t>(values.shape[axis]) +
               static_cast<std::size_t>(key[axis]);
    }
    if (!fits) {
      return Error::index("Failed to index dense array by sparse index TupleKey(" +
                          shape_list_text(key) +
                          "). This is likely due to a shape mismatch. Array shape was: " +
                          shape_list_text(values.shape));
    }
    dense.data[offset] = value;
  }
  return dense;
}

// var_types may be null; names missing from it, or every name when it is null, are CONTINUOUS.
Result<Sample> sample_from_dense_arrays(const std::map<std::string, DenseArray>& arrays,
                                        std::string run_id,
                                        const std::map<std::string, VarType>* var_types,
                                        InfoMap run_info, InterruptPoll& poll) {
  Sample sample;
  for (const auto& [name, array] : arrays) {
    VarType var_type = VarType::Continuous;
    if (var_types != nullptr) {
      if (auto found = var_types->find(name); found != var_types->end()) var_type = found->second;
    }
    TV_TRY(SparseVarValues values, sparse_from_dense(name, array, var_type, poll));
    sample.var_values.emplace(name, std::move(values));
  }
  sample.run_id = std::move(run_id);
  // Each array sample counts once; eval keeps its default value.
  sample.num_occurrences = 1;
  sample.run_info = std::move(run_info);
  return sample;
}

}  // namespace tarvolin::sample_set
