// Stand-ins for the serialisation functions until their bindings are written.
#include "python/module_functions.h"
#include "python/pending.h"

namespace tarvolin::py::fn {

PyMethodDef to_protobuf = pending_function_def<"to_protobuf">("to_protobuf(obj)\n--\n\n");
PyMethodDef from_protobuf = pending_function_def<"from_protobuf">("from_protobuf(buf)\n--\n\n");

}  // namespace tarvolin::py::fn
