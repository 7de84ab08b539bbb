// The Python side of the QPLIB road, shared by load_qplib and the dataset
// classes.
#pragma once

#include "dataset/src/qplib_format/instance_data.h"
#include "dataset/src/qplib_format/parser.h"
#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

// Every key always present, in a fixed order.
Result<Ref> qplib_instance_data_to_dict(const dataset::QplibInstanceData& data);

// (problem, instance data) of a parsed instance, its values taken as they are;
// the instance is dropped once its arrays are built.
Result<Ref> qplib_problem_pair(dataset::QplibInstance instance);

}  // namespace tarvolin::py
