// A new Problem object paired with the Python objects made for it.
#pragma once

#include "python/classes.h"

namespace tarvolin::py {

// (problem, data); `data` is taken over and released if the problem object
// cannot be made.
Result<Ref> problem_pair_into_py(Class<cls::Problem>::Value problem, Ref data);
// (problem, data, extra), likewise.
Result<Ref> problem_triple_into_py(Class<cls::Problem>::Value problem, Ref data, Ref extra);

}  // namespace tarvolin::py
