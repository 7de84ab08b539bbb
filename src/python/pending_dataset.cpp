// Stand-ins for the benchmark dataset classes and loaders until their
// bindings are written.
#include "python/module_functions.h"
#include "python/pending_stubs.h"

namespace tarvolin::py {

namespace fn {

PyMethodDef load_mps = pending_function_def<"load_mps">(
    "load_mps(path)\n--\n\n"
    "Load a MPS file as a set of `Problem` and dictionary for instance data");

PyMethodDef load_qplib = pending_function_def<"load_qplib">(
    "load_qplib(path, load_extra_data=False)\n--\n\n"
    "Load a file in QPLIB format to generate a `Problem` object and a\n"
    "corresponding instance data dictionary.\n"
    "\n"
    "Note regarding the final sections of qplib files:\n"
    "- starting points of x, y (lagrange multipliers), z (dual variables)\n"
    "- variable names and constraint names\n"
    "\n"
    "These are not directly supported by tarvolin and not linked to the\n"
    "Problem object, and are thus not part of the instance data. With the\n"
    "optional argument `load_extra_data=True`, these final sections of the qplib\n"
    "file are parsed and returned alongisde the problem.\n"
    "\n"
    "The `extra_data` dictionary is provided effectively raw, just as it is in\n"
    "the file, with entries being dictionaries keyed by variable/constraint\n"
    "indices. These are provided as-is, and do not match the rest the indices\n"
    "seen in `instance_data`.\n"
    "\n"
    "Args\n"
    "-----\n"
    "- `load_extra_data`(`bool`)\n"
    "\n"
    "Returns\n"
    "----\n"
    "- (`problem`, `instance_data)`: a `Problem` and a dictionary generated from\n"
    "the parsed file.\n"
    "\n"
    "or\n"
    "\n"
    "- (`problem`, `instance_data`, `extra_data`): if `load_extra_data`; the\n"
    "additional dictionary holds information on starting points, variable names\n"
    "and constraint names, as defined in the file.");

}  // namespace fn

namespace {

constexpr char kAvailableNames[] = "List of available problem names.";
constexpr char kInstanceStatistics[] =
    "Dict of name to problem size, i.e. number of binary/integer/real variable and number of "
    "equality/inequality constraints";

template <class Tag, const char* LoadDoc>
struct Collection {
  static inline const SlotEntry slots[] = {pending_slot<Tag, Py_tp_new>()};
  static inline const MethodEntry methods[] = {
      pending_method_entry<Tag, "load">(LoadDoc),
      pending_getter_entry<Tag, "available_names">(kAvailableNames),
      pending_getter_entry<Tag, "instance_statistics">(kInstanceStatistics),
  };
  static inline const ItemTable table{slots, methods};
};

constexpr char kMiplibLoad[] = "load($self, name)\n--\n\nLoad a problem from the MIPLIB dataset.";
constexpr char kQplibLoad[] = "load($self, name)\n--\n\nLoad a problem from the QPLIB dataset.";

TV_REGISTER_TABLE(cls::dataset::Miplib, (Collection<cls::dataset::Miplib, kMiplibLoad>::table));
TV_REGISTER_TABLE(cls::dataset::Qplib, (Collection<cls::dataset::Qplib, kQplibLoad>::table));

}  // namespace
}  // namespace tarvolin::py
