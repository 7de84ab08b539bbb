// The records of the experimental sample set: metadata values, sparse value
// maps, evaluation results, timings, samples and sets. Plain values; copies
// are deep. Maps are ordered (texts by byte order, tuple keys element-wise),
// so every walk over them is the same on every run.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sample_set/var_type.h"

namespace tarvolin::sample_set {

// ---------------------------------------------------------------- metadata

struct InfoValue;
using InfoMap = std::map<std::string, InfoValue>;
using InfoList = std::vector<InfoValue>;

// Null, text, integer, float, list or map; equal when the same variant holds
// equal payloads (floats by ==, so NaN equals nothing).
struct InfoValue {
  std::variant<std::monostate, std::string, std::int64_t, double, InfoList, InfoMap> value;

  friend bool operator==(const InfoValue&, const InfoValue&) = default;
};

// ---------------------------------------------------------------- sparse values

// An element index, one entry per axis; empty for a scalar.
using TupleKey = std::vector<std::uint64_t>;
// Index to value; ordered element by element, a prefix first.
using TupleMap = std::map<TupleKey, double>;

struct SparseVarValues {
  std::string name;
  std::vector<std::uint64_t> shape;
  TupleMap values;
  VarType var_type = VarType::Continuous;

  friend bool operator==(const SparseVarValues&, const SparseVarValues&) = default;
};

// ---------------------------------------------------------------- evaluation

struct Violation {
  std::string name;
  double total_violation = 0.0;
  TupleMap expr_values;

  friend bool operator==(const Violation&, const Violation&) = default;
};

using ViolationMap = std::map<std::string, Violation>;

struct EvaluationResult {
  double objective = 0.0;
  ViolationMap constraints;
  ViolationMap penalties;

  friend bool operator==(const EvaluationResult&, const EvaluationResult&) = default;
};

// ---------------------------------------------------------------- timing

struct SolvingTime {
  double compiling_time = 0.0;
  double transpiling_time = 0.0;
  double preprocess_time = 0.0;
  double solving_time = 0.0;
  double decoding_time = 0.0;
  double postprocess_time = 0.0;

  friend bool operator==(const SolvingTime&, const SolvingTime&) = default;
};

struct SystemTime {
  std::optional<double> posting_time;
  std::optional<double> request_queuing_time;
  std::optional<double> fetching_problem_time;
  std::optional<double> fetching_result_time;
  std::optional<double> deserialize_time;

  friend bool operator==(const SystemTime&, const SystemTime&) = default;
};

struct MeasuringTime {
  SolvingTime solving_time;
  SystemTime system_time;

  friend bool operator==(const MeasuringTime&, const MeasuringTime&) = default;
};

using MeasuringTimeMap = std::map<std::string, MeasuringTime>;

// The six solving times added left to right.
double total(const SolvingTime& time);
// The solving total, then each present system time in field order.
double total(const MeasuringTime& time);
// Field by field: solving times summed; system times summed when both are
// present, the present one kept otherwise.
void add_assign(MeasuringTime& into, const MeasuringTime& other);

// ---------------------------------------------------------------- samples

using VarValuesMap = std::map<std::string, SparseVarValues>;

struct Sample {
  std::string run_id;
  std::uint64_t num_occurrences = 1;
  InfoMap run_info;
  VarValuesMap var_values;
  EvaluationResult eval;

  friend bool operator==(const Sample&, const Sample&) = default;
};

struct SampleSet {
  std::vector<Sample> data;
  std::string set_id;
  InfoMap set_info;
  InfoMap run_info;
  MeasuringTime measuring_time;
  MeasuringTimeMap run_times;

  friend bool operator==(const SampleSet&, const SampleSet&) = default;
};

// The samples an iterator has not handed out yet, from `next` on.
struct SampleQueue {
  std::vector<Sample> samples;
  std::size_t next = 0;
};

}  // namespace tarvolin::sample_set
