// The Python side of the MPS road, shared by load_mps and the dataset classes.
#pragma once

#include "dataset/src/mps/instance_data.h"
#include "dataset/src/mps/parser.h"
#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

// Keyed by the names of the placeholders the generic problem declares for the
// same data (and the three sizes always), in a fixed order.
// The data is consumed: its per-row lists are released as they are converted.
Result<Ref> mps_instance_data_to_dict(dataset::MpsInstanceData data);

// (problem, instance data) of a parsed model, which is dropped once its
// arrays are built, before the dict's objects are made.
Result<Ref> mps_problem_pair(dataset::MpsModel model);

}  // namespace tarvolin::py
