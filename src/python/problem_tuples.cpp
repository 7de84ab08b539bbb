// A new Problem object together with the instance data made for it, as the
// benchmark loaders return them.
#include "python/problem_tuples.h"

namespace tarvolin::py {

Result<Ref> problem_pair_into_py(Class<cls::Problem>::Value problem, Ref data) {
  // On failure `data` goes with this frame: released, not leaked.
  TV_TRY(Ref object, Class<cls::Problem>::into_py_object(std::move(problem)));
  return tuple_from_refs({std::move(object), std::move(data)});
}

Result<Ref> problem_triple_into_py(Class<cls::Problem>::Value problem, Ref data, Ref extra) {
  TV_TRY(Ref object, Class<cls::Problem>::into_py_object(std::move(problem)));
  return tuple_from_refs({std::move(object), std::move(data), std::move(extra)});
}

}  // namespace tarvolin::py
