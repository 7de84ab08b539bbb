// The definitions of the module functions, in the order the initialiser adds
// them. Each is defined once, by the binding file that implements it.
#pragma once

#include <Python.h>

namespace tarvolin::py::fn {

extern PyMethodDef is_linear;
extern PyMethodDef is_quadratic;
extern PyMethodDef is_higher_order;
extern PyMethodDef is_dynamic_degree;
extern PyMethodDef extract_nodes;
extern PyMethodDef extract_variables;
extern PyMethodDef is_same;
extern PyMethodDef abs;
extern PyMethodDef ceil;
extern PyMethodDef floor;
extern PyMethodDef log2;
extern PyMethodDef log10;
extern PyMethodDef ln;
extern PyMethodDef min;
extern PyMethodDef max;
extern PyMethodDef sum;
extern PyMethodDef prod;
extern PyMethodDef to_protobuf;
extern PyMethodDef from_protobuf;
extern PyMethodDef replace;
extern PyMethodDef concatenate;
extern PyMethodDef load_mps;
extern PyMethodDef load_qplib;

namespace experimental {
extern PyMethodDef from_old_sampleset;
}

// The functions of `range`, `range.value` and `range.size`, each module with
// its own function objects.
#define TV_RANGE_FUNCTIONS          \
  extern PyMethodDef at_least;      \
  extern PyMethodDef at_most;       \
  extern PyMethodDef open;          \
  extern PyMethodDef open_closed;   \
  extern PyMethodDef closed_open;   \
  extern PyMethodDef closed;        \
  extern PyMethodDef greater_than;  \
  extern PyMethodDef less_than;

namespace range {
TV_RANGE_FUNCTIONS
}
namespace range_value {
TV_RANGE_FUNCTIONS
}
namespace range_size {
TV_RANGE_FUNCTIONS
}

#undef TV_RANGE_FUNCTIONS

}  // namespace tarvolin::py::fn
