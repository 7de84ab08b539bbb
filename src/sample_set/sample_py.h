// What the Sample and SampleSet bindings share: building a sample from dense
// inputs and the constructor arguments both classes read alike.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "python/args.h"
#include "sample_set/dense_array_py.h"
#include "sample_set/records.h"

namespace tarvolin::py {

// Each input made dense (in name order), then the sample of those arrays.
Result<sample_set::Sample> build_sample_from_arrays(
    std::map<std::string, ArrayUnion> inputs, std::string run_id,
    const std::map<std::string, VarType>* var_types, sample_set::InfoMap run_info);

// num_occurrences: 1 when not given; None is refused.
Result<std::uint64_t> occurrences_argument(const Args& a, std::size_t i);
// A str, or a fresh UUID when None or not given.
Result<std::string> id_argument(const Args& a, std::size_t i, const char* name);
// An info dict, or an empty map when None or not given.
Result<sample_set::InfoMap> info_map_argument(const Args& a, std::size_t i, const char* name);

}  // namespace tarvolin::py
