// Stand-in for `from_old_sampleset` until the legacy sample set it reads is
// written.
#include "python/module_functions.h"
#include "python/pending_stubs.h"

namespace tarvolin::py {

namespace fn::experimental {
PyMethodDef from_old_sampleset = pending_function_def<"experimental.from_old_sampleset">(
    "from_old_sampleset(sampleset)\n--\n\n");
}  // namespace fn::experimental

}  // namespace tarvolin::py
