// Stand-ins for the benchmark dataset classes until their bindings are
// written.
#include "python/pending_stubs.h"

namespace tarvolin::py {
namespace {

constexpr char kAvailableNames[] = "List of available problem names.";
constexpr char kInstanceStatistics[] =
    "Dict of name to problem size, i.e. number of binary/integer/real variable and number of "
    "equality/inequality constraints";

// `LoadDoc` is a pointer non-type template parameter, so each load docstring array yields a
// distinct instantiation. `kMiplibLoad` and `kQplibLoad` must be declared before they are named as
// arguments below.
template <class Tag, const char* LoadDoc>
struct Collection {
  static inline const SlotEntry slots[] = {pending_slot<Tag, Py_tp_new>()};
  // The two getter docstrings carry no signature header. `load` does, and its "$self, name" header
  // lets `inspect` show `name` as its one parameter.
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
