// The generic MPS problem: one problem for every MPS model, written with
// placeholders whose values come from the model's instance data.
#pragma once

#include "dataset/src/mps/instance_data.h"
#include "model/problem.h"
#include "util/error.h"

namespace tarvolin {

// Families without columns, and objective arrays that are empty, contribute
// nothing; a constraint exists when some family does.
Result<Problem> build_mps_problem(const dataset::MpsInstanceData& data);

}  // namespace tarvolin
