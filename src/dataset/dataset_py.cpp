// The dataset submodule's Miplib and Qplib: each object holds the cache folder
// of its collection, made ready (downloaded on first use) by its constructor.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "dataset/src/download/download.h"
#include "dataset/src/statistics/statistics.h"
#include "mps/load_mps_py.h"
#include "python/classes.h"
#include "python/value_lists.h"
#include "qplib_format/load_qplib_py.h"

namespace tarvolin::py {
namespace {

// An error of the interrupt check (a captured exception such as
// KeyboardInterrupt), MemoryError and the depth error travel back unchanged;
// every other error is the collection's ValueError.
Error setup_error(const char* prefix, Error error) {
  // Errors that pass through keep their own type; any other error, for example a failed download
  // with message "timeout", becomes ValueError("Failed to setup MIPLIB dataset: timeout") when
  // given MiplibTraits::kPrefix.
  if (error.kind == ErrorKind::PythonException || is_fatal(error)) return error;
  return Error::value(prefix + error.message);
}

// An AttributeError (or, with `also_value`, a ValueError) pending is cleared
// and reported as true; anything else stays an error.
Result<bool> cleared_if(bool also_value) {
  // Callers use this only right after a Python API call returned null, so an exception is pending
  // here.
  if (PyErr_ExceptionMatches(PyExc_AttributeError) ||
      (also_value && PyErr_ExceptionMatches(PyExc_ValueError))) {
    PyErr_Clear();
    return true;
  }
  // Any other pending exception is captured and returned as the error, so the result is either
  // true or an error.
  return capture_python_error();
}

// sys.stdout.isatty(); a missing, None or closed stdout is no terminal.
Result<bool> stdout_is_terminal() {
  Ref sys = check_api(PyImport_ImportModule("sys"));
  Ref out = Ref::steal(PyObject_GetAttrString(sys.get(), "stdout"));
  // With no stdout attribute, cleared_if gives true for an AttributeError, so the answer is false
  // (no terminal).
  if (!out) {
    TV_TRY(bool missing, cleared_if(false));
    return !missing;
  }
  if (out.get() == Py_None) return false;
  Ref closed = Ref::steal(PyObject_GetAttrString(out.get(), "closed"));
  // A stdout without a closed attribute is taken as open and still asked isatty.
  if (!closed) {
    TV_TRY(bool ignored, cleared_if(false));
    (void)ignored;
  } else {
    // PyObject_IsTrue gives -1 on failure, 1 for true and 0 for false.
    const int is_closed = PyObject_IsTrue(closed.get());
    if (is_closed < 0) return capture_python_error();
    if (is_closed == 1) return false;
  }
  Ref answer = Ref::steal(PyObject_CallMethod(out.get(), "isatty", nullptr));
  // Here an AttributeError (no isatty method) or a ValueError both mean no terminal.
  if (!answer) {
    // A file closed under our feet answers ValueError.
    TV_TRY(bool gone, cleared_if(true));
    return !gone;
  }
  return extract_bool(answer.get());
}

// Builds a dict from each instance name to a dict of six counts, field i taking stat.counts[i], in
// the table's order.
Result<Ref> statistics_into_py(const dataset::StatTable& table,
                               const std::array<const char*, 6>& fields) {
  Ref dict = check_api(PyDict_New());
  for (const auto& [name, stat] : table) {
    Ref record = check_api(PyDict_New());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      TV_CHECK(set_dict_item(record.get(), fields[i], u64_into_py(stat.counts[i])));
    }
    Ref key = text_into_py_str(name);
    // PyDict_SetItem does not steal references, so key and record stay owned by their Refs and are
    // released at the end of the loop body.
    if (PyDict_SetItem(dict.get(), key.get(), record.get()) < 0) return capture_python_error();
  }
  return dict;
}

// What differs between the two classes.
struct MiplibTraits {
  using Tag = cls::dataset::Miplib;
  static constexpr const char* kName = "Miplib";
  static constexpr const char* kPrefix = "Failed to setup MIPLIB dataset: ";
  static constexpr const char* kLoadDoc =
      "load($self, name)\n--\n\nLoad a problem from the MIPLIB dataset.";
  static const dataset::Collection& collection() { return dataset::kMiplib; }
  static Result<Ref> load(const dataset::CacheFolder& folder, const std::string& name) {
    TV_TRY(dataset::MpsModel model,
           dataset::load_miplib_instance(folder.path, name, &check_python_signals));
    return mps_problem_pair(std::move(model));
  }
  static Result<dataset::StatTable> statistics() { return dataset::parse_miplib_statistics(); }
  static const std::array<const char*, 6>& fields() { return dataset::kMiplibStatFields; }
};

struct QplibTraits {
  using Tag = cls::dataset::Qplib;
  static constexpr const char* kName = "Qplib";
  static constexpr const char* kPrefix = "Failed to setup QPLIB dataset: ";
  static constexpr const char* kLoadDoc =
      "load($self, name)\n--\n\nLoad a problem from the QPLIB dataset.";
  static const dataset::Collection& collection() { return dataset::kQplib; }
  // Infinite bounds are converted as load_qplib converts them, so both roads
  // give the same problem.
  static Result<Ref> load(const dataset::CacheFolder& folder, const std::string& name) {
    TV_TRY(dataset::QplibInstance instance,
           dataset::load_qplib_instance(folder.path, name, &check_python_signals));
    // The instance is adjusted in place before it is moved into the Python problem pair.
    dataset::apply_infinity(instance);
    return qplib_problem_pair(std::move(instance));
  }
  static Result<dataset::StatTable> statistics() { return dataset::parse_qplib_statistics(); }
  static const std::array<const char*, 6>& fields() { return dataset::kQplibStatFields; }
};

// One template gives both Python classes the same constructor, load method and two getters; T
// supplies the name, error prefix, collection, loader and statistics.
template <class T>
struct CollectionClass {
  using C = Class<typename T::Tag>;

  static PyObject* create(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return boundary_object([&]() -> Result<Ref> {
      // Function-local static: the argument spec is built once on the first call and shared by
      // later calls.
      static const ArgSpec spec(T::kName, "__new__", "(verbose=True)");
      TV_TRY(Args a, spec.parse(args, kwargs));
      bool verbose = true;
      if (a.given(0)) {
        TV_TRY(verbose, argument("verbose", extract_bool(a[0])));
      }
      // Progress output is shown only when it was asked for and stdout is a terminal;
      // verbose=False skips the terminal check entirely.
      if (verbose) {
        TV_TRY(verbose, stdout_is_terminal());
      }
      dataset::DownloadOptions options;
      options.verbose = verbose;
      options.interrupt = &check_python_signals;
      auto folder = dataset::setup_dataset(T::collection(), options);
      // A failed setup creates no object; its error is mapped through setup_error with this
      // collection's prefix.
      if (!folder.ok()) return setup_error(T::kPrefix, std::move(folder).error());
      // The object is made of `type`, the type passed to tp_new, and holds the folder that
      // setup_dataset returned.
      return C::new_object_of_type(dataset::CacheFolder{std::move(folder).value()}, type);
    });
  }

  static PyObject* load(PyObject* self, PyObject* args, PyObject* kwargs) {
    return boundary_object([&]() -> Result<Ref> {
      static const ArgSpec spec(T::kName, T::kLoadDoc);
      TV_TRY(Args a, spec.parse(args, kwargs));
      TV_TRY(std::string name, argument("name", extract_text(a[0])));
      TV_TRY(auto me, C::extract_ref(self));
      return T::load(*me, name);
    });
  }

  static PyObject* available_names(PyObject* self, void*) {
    return boundary_object([&]() -> Result<Ref> {
      TV_TRY(auto me, C::extract_ref(self));
      TV_TRY(std::vector<std::string> names,
             dataset::list_instance_names(me->path, T::collection().suffix));
      std::vector<Ref> items;
      items.reserve(names.size());
      for (const std::string& name : names) items.push_back(text_into_py_str(name));
      return list_from_refs(std::move(items));
    });
  }

  static PyObject* instance_statistics(PyObject* self, void*) {
    return boundary_object([&]() -> Result<Ref> {
      TV_TRY(auto me, C::extract_ref(self));
      (void)me;
      TV_TRY(dataset::StatTable table, T::statistics());
      return statistics_into_py(table, T::fields());
    });
  }

  // create is installed as tp_new, so construction from Python always runs the dataset setup.
  static inline const SlotEntry slots[] = {slot(Py_tp_new, &create)};
  static inline const MethodEntry methods[] = {
      method("load", &load, T::kLoadDoc),
      getter("available_names", &available_names, "List of available problem names."),
      getter("instance_statistics", &instance_statistics,
             "Dict of name to problem size, i.e. number of binary/integer/real variable and "
             "number of equality/inequality constraints"),
  };
  static inline const ItemTable table{slots, methods};
};

// Each class tag is bound to the method and slot table of its own instantiation.
TV_REGISTER_TABLE(cls::dataset::Miplib, CollectionClass<MiplibTraits>::table);
TV_REGISTER_TABLE(cls::dataset::Qplib, CollectionClass<QplibTraits>::table);

}  // namespace
}  // namespace tarvolin::py
