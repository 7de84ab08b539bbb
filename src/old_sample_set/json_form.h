// The compact JSON texts of the legacy records, written and read by hand so
// that every character written and every message of the reader is fixed.
// Reader failures are ValueErrors ending in " at line L column C".
#pragma once

#include <string>
#include <string_view>

#include "old_sample_set/evaluation.h"
#include "old_sample_set/record.h"
#include "old_sample_set/timing.h"
#include "util/error.h"

namespace tarvolin::legacy {

std::string to_json(const Evaluation& evaluation);
std::string to_json(const Record& record);
std::string to_json(const SolvingTime& time);
std::string to_json(const SystemTime& time);
std::string to_json(const MeasuringTime& time);

Result<Evaluation> evaluation_from_json(std::string_view text);
Result<Record> record_from_json(std::string_view text);
Result<SolvingTime> solving_time_from_json(std::string_view text);
Result<SystemTime> system_time_from_json(std::string_view text);
Result<MeasuringTime> measuring_time_from_json(std::string_view text);

}  // namespace tarvolin::legacy
