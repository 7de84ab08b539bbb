// Problem.generate_random_dataset and Problem.generate_random_instance: the
// readers of the range parameter and the options, and the generated data
// handed to Python (or evaluated into an OMMX instance).
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "generation/generate.h"
#include "generation/range_py.h"
#include "interpreter/evaluate.h"
#include "interpreter/evaluate_py.h"
#include "interpreter/instance_data_py.h"
#include "python/classes.h"
#include "python/convert.h"

namespace tarvolin::py {
namespace {

// The argument text shared by both docstrings; it is undefined again after them, so the name ends
// there.
#define TV_RANGE_PARAMETER_DOC                                                                  \
  "- `default` (optional): the range parameter of every placeholder without an option of its " \
  "own: a dict with the optional keys \"size\" (the lengths of the array axes and jagged rows " \
  "that the shape leaves open) and \"value\" (the element values). Each is an integer or "     \
  "number (exactly that one), a `range` object, a pair `(start, end)` with the end excluded "   \
  "and `None` for no limit, or a dict written by the functions of `tarvolin.range`, "          \
  "`tarvolin.range.size` and `tarvolin.range.value`. A key left out or set to `None` takes "   \
  "the built-in range: sizes 1 to 5, values in [-1.0, 1.0].\n"                                 \
  "- `options` (optional): a dict from placeholder name to its own range parameter.\n"          \
  "- `seed` (optional): a non-negative integer that makes the data reproducible; without it "   \
  "the generator is seeded from the operating system.\n"

// The first line and the "--" line form the text signature that CPython reads for introspection,
// with $self marking the bound object.
constexpr char kDatasetDoc[] =
    "generate_random_dataset($self, default=..., options=..., seed=None)\n--\n\n"
    "Generate random instance data for every placeholder the problem uses.\n"
    "\n"
    "Shapes computed from other placeholders (`(N,)`, `(x.len_at(0),)`) are evaluated against "
    "the data generated before them; placeholders of type INTEGER get integral values.\n"
    "\n"
    "Args\n"
    "----\n" TV_RANGE_PARAMETER_DOC
    "\n"
    "Returns\n"
    "-------\n"
    "`dict`: placeholder name to a `float`, a `numpy.ndarray` or a `JaggedArray`.\n"
    "\n"
    "Example\n"
    "-------\n"
    "    data = problem.generate_random_dataset(\n"
    "        options={\"N\": {\"value\": tarvolin.range.closed(2, 4)}}, seed=1)\n";

constexpr char kInstanceDoc[] =
    "generate_random_instance($self, default=..., options=..., seed=None, hints=None)\n--\n\n"
    "Generate random instance data and evaluate the problem on it into an "
    "`ommx.v1.Instance`.\n"
    "\n"
    "Args\n"
    "----\n" TV_RANGE_PARAMETER_DOC
    "- `hints` (optional): the constraint hints to detect, as for "
    "`Interpreter.eval_problem`; `None` detects every kind.\n"
    "\n"
    "Returns\n"
    "-------\n"
    "`ommx.v1.Instance`: the evaluated instance.\n";

#undef TV_RANGE_PARAMETER_DOC

// The item under `key`, or nothing when the lookup fails (a missing key
// included); only an error that must end the call is returned.
Result<Ref> lookup_item(PyObject* object, const char* key) {
  Ref name = text_into_py_str(key);
  Ref item = Ref::steal(PyObject_GetItem(object, name.get()));
  // A failed lookup, such as the KeyError for a missing key, leaves a Python error that is
  // captured here; only errors that is_fatal accepts end the call, and the rest read as absent.
  if (item) return item;
  Error error = capture_python_error();
  if (is_fatal(error)) return error;
  return Ref();
}

Result<RangeParameter> range_parameter_from_py(PyObject* object) {
  // Anything other than a dict or dict subclass is a TypeError that quotes its repr; a failing
  // repr passes its own error on.
  if (!PyDict_Check(object)) {
    Ref repr = Ref::steal(PyObject_Repr(object));
    if (!repr) return capture_python_error();
    TV_TRY(std::string text, extract_text(repr.get()));
    return Error::type("Unsupported type for instance data hint: " + text);
  }
  RangeParameter parameter;
  TV_TRY(Ref size, lookup_item(object, "size"));
  // A reader that gives nothing leaves the built-in range in place.
  if (size) {
    TV_TRY(std::optional<PySizeRange> range, size_range_from_py(size.get()));
    if (range) parameter.size = *range;
  }
  TV_TRY(Ref value, lookup_item(object, "value"));
  if (value) {
    TV_TRY(std::optional<PyValueRange> range, value_range_from_py(value.get()));
    if (range) parameter.value = *range;
  }
  return parameter;
}

// Walks the live dict as Python iterates one: code run by a reader that
// changes it stops the walk with the error Python gives.
Result<GenerationOptions> options_from_py(PyObject* object) {
  TV_TRY(PyObject * dict, downcast_dict(object));
  // The size is taken once, because Python code run by a reader may change the dict, and each step
  // compares against it.
  const Py_ssize_t size = PyDict_Size(dict);
  GenerationOptions options;
  Py_ssize_t position = 0;
  Py_ssize_t seen = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (true) {
    // Mirrors the messages of Python's own dict iteration, and is checked before each PyDict_Next
    // so that a changed dict is never walked further.
    if (PyDict_Size(dict) != size) return Error::runtime("dictionary changed size during iteration");
    if (!PyDict_Next(dict, &position, &key, &value)) break;
    // Catches a dict whose size is unchanged but whose entries were replaced, which yields more
    // items than the size.
    if (++seen > size) return Error::runtime("dictionary keys changed during iteration");
    Ref key_ref = Ref::borrow(key);
    Ref value_ref = Ref::borrow(value);
    // A key that extract_text rejects ends the whole call, as does a value that is not a dict.
    TV_TRY(std::string name, extract_text(key_ref.get()));
    TV_TRY(RangeParameter parameter, range_parameter_from_py(value_ref.get()));
    options.insert_or_assign(std::move(name), parameter);
  }
  return options;
}

struct GenerationArgs {
  RangeParameter default_parameter;
  GenerationOptions options;
  std::optional<std::uint64_t> seed;
};

// Positions follow the signatures: 0 is default, 1 is options, 2 is seed. A seed of None means
// entropy from the operating system.
Result<GenerationArgs> generation_args_from_py(const Args& a) {
  GenerationArgs parsed;
  if (a.given(0)) {
    TV_TRY(parsed.default_parameter, argument("default", range_parameter_from_py(a[0])));
  }
  if (a.given(1)) {
    TV_TRY(parsed.options, argument("options", options_from_py(a[1])));
  }
  if (a.given(2) && a[2] != Py_None) {
    TV_TRY(parsed.seed, argument("seed", extract_u64(a[2])));
  }
  return parsed;
}

// The generated data as a dict, names in ascending byte order.
Result<Ref> dataset_to_py(const InstanceDataMap& data) {
  // Sorting views into data by bytes makes the dict's key order independent of the map's own
  // order; the views stay valid because data outlives the loop.
  std::map<std::string_view, const InstanceDataValue*> ordered;
  for (const auto& [name, value] : data) ordered.emplace(name, &value);
  Ref dict = check_api(PyDict_New());
  for (const auto& [name, value] : ordered) {
    TV_TRY(Ref object, instance_data_to_py(*value));
    Ref key = text_into_py_str(name);
    // PyDict_SetItem takes its own references, so key and object are released with their Refs; on
    // failure the partly filled dict is dropped.
    if (PyDict_SetItem(dict.get(), key.get(), object.get()) < 0) return capture_python_error();
  }
  return dict;
}

// Both entry points share this path, so a seed gives the same data whether a dataset or an
// instance is asked for.
Result<Ref> generate_dataset(const Problem& problem, const GenerationArgs& parsed) {
  // The schema is rebuilt from the problem on every call.
  TV_TRY(ProblemSchema schema, ProblemSchema::from_problem(problem));
  TV_TRY(InstanceDataMap data, generate_instance_data(schema, parsed.seed,
                                                      parsed.default_parameter, parsed.options));
  return dataset_to_py(data);
}

PyObject* generate_random_dataset(PyObject* self, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    // Built on the first call and kept for later ones.
    static const ArgSpec spec(Class<cls::Problem>::name(), kDatasetDoc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(auto problem, Class<cls::Problem>::extract_ref(self));
    TV_TRY(GenerationArgs parsed, generation_args_from_py(a));
    return generate_dataset(*problem, parsed);
  });
}

PyObject* generate_random_instance(PyObject* self, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec(Class<cls::Problem>::name(), kInstanceDoc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(auto problem, Class<cls::Problem>::extract_ref(self));
    TV_TRY(GenerationArgs parsed, generation_args_from_py(a));
    std::optional<std::vector<HintName>> hints;
    // Position 3 is hints; None and absent both mean every kind is detected.
    if (a.given(3) && a[3] != Py_None) {
    TV_TRY(hints, argument("hints", hint_names_from_py(a[3])));
  }
    // The generated data takes the road of user data: through its Python form.
    TV_TRY(Ref dataset, generate_dataset(*problem, parsed));
    // instance_data_map_from_py reads back the dict just built, so any check it makes on user data
    // also applies to generated data.
    TV_TRY(InstanceDataMap data, instance_data_map_from_py(dataset.get()));
    // The interpreter owns the data from here; eval_problem_to_py evaluates the problem against it
    // with the optional hints.
    Interpreter interpreter(std::move(data));
    return eval_problem_to_py(interpreter, *problem, hints);
  });
}

// Registers both methods on the Problem class, each with the docstring that its argument parser
// also uses.
const MethodEntry kMethods[] = {
    method("generate_random_dataset", &generate_random_dataset, kDatasetDoc),
    method("generate_random_instance", &generate_random_instance, kInstanceDoc),
};
const ItemTable kTable{{}, kMethods};
TV_REGISTER_TABLE(cls::Problem, kTable);

}  // namespace
}  // namespace tarvolin::py
