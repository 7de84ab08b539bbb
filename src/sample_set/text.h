// The text forms of the experimental records (str and repr). Map entries are
// printed in key order: texts by their bytes, indices element by element.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sample_set/records.h"

namespace tarvolin::sample_set {

// "[2, 3]": the list form of a shape or an index.
std::string shape_list_text(const std::vector<std::uint64_t>& items);
// "(0, 1)", "(3,)" or "()".
std::string tuple_key_text(const TupleKey& key);

std::string var_type_text(VarType type);
std::string info_value_text(const InfoValue& value);
std::string violation_text(const Violation& violation, bool long_form);
std::string evaluation_text(const EvaluationResult& eval, bool long_form);
std::string solving_time_text(const SolvingTime& time);
std::string system_time_text(const SystemTime& time);
std::string measuring_time_text(const MeasuringTime& time);
std::string sparse_var_values_text(const SparseVarValues& values);
// The long form holds the long evaluation text.
std::string sample_text(const Sample& sample, bool long_form);
// The samples in their long or short form; the rest is the same.
std::string sample_set_text(const SampleSet& set, bool long_form);

}  // namespace tarvolin::sample_set
