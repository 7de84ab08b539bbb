// load_mps(path): a gzip-compressed MPS file as the generic MPS problem and
// the dict of instance data that fills its placeholders.
#include <type_traits>
#include <utility>

#include "dataset/src/mps/instance_data.h"
#include "dataset/src/mps/parser.h"
#include "mps/convert.h"
#include "mps/load_mps_py.h"
#include "python/args.h"
#include "python/boundary.h"
#include "python/classes.h"
#include "python/module_functions.h"
#include "python/problem_tuples.h"
#include "python/value_lists.h"
#include "util/interrupt.h"

namespace tarvolin::py {
namespace {

// The first line is the text signature, and "--" separates it from the docstring; the same text
// serves ArgSpec and the PyMethodDef.
constexpr char kLoadMpsDoc[] =
    "load_mps(path)\n--\n\n"
    "Load a MPS file as a set of `Problem` and dictionary for instance data";

}  // namespace

Result<Ref> mps_instance_data_to_dict(dataset::MpsInstanceData d) {
  // The pause is held for the whole conversion; if it fails to start, nothing is built.
  GcPause pause;
  TV_CHECK(pause.status());
  // Each per-row list is released once converted (and those of absent
  // families at once): a row's vectors cost about as much as its lists.
  auto release = [](auto& rows) { std::decay_t<decltype(rows)>().swap(rows); };
  Ref dict = check_api(PyDict_New());
  PyObject* out = dict.get();
  auto array = [&](const char* key, const std::vector<double>& values) -> Status {
    // An empty array adds no key; this matches build_mps_problem, which declares no cost
    // placeholder when the costs are empty.
    if (values.empty()) return Status();
    TV_TRY(Ref value, float64_array_into_py(values));
    return set_dict_item(out, key, std::move(value));
  };
  // The three sizes are written even when they are zero.
  TV_CHECK(set_dict_item(out, "ni", u64_into_py(d.ni)));
  TV_CHECK(set_dict_item(out, "nb", u64_into_py(d.nb)));
  TV_CHECK(set_dict_item(out, "nr", u64_into_py(d.nr)));
  TV_CHECK(set_dict_item(out, "b", floats_into_py(d.b)));
  release(d.b);
  // Integer, binary, continuous; binary columns have no bound arrays.
  struct Family {
    std::uint64_t count;
    const char *upper_key, *lower_key, *cost_key, *coefficients_key, *positions_key;
    const std::vector<double>*upper, *lower, *costs;
    std::vector<std::vector<double>>* coefficients;
    std::vector<std::vector<std::uint64_t>>* positions;
  };
  // The order is integer, binary, continuous, and this is the order the keys appear in the dict.
  const Family families[] = {
      {d.ni, "ui", "li", "ci", "ei", "coli", &d.ui, &d.li, &d.ci, &d.ei, &d.coli},
      {d.nb, nullptr, nullptr, "cb", "eb", "colb", nullptr, nullptr, &d.cb, &d.eb, &d.colb},
      {d.nr, "ur", "lr", "cr", "er", "colr", &d.ur, &d.lr, &d.cr, &d.er, &d.colr},
  };
  for (const Family& f : families) {
    // Rows of absent families are freed first, before the large conversions start.
    if (f.count > 0) continue;
    release(*f.coefficients);
    release(*f.positions);
  }
  for (const Family& f : families) {
    // A family with no columns adds no keys, as the generic problem declares no placeholders for
    // it.
    if (f.count == 0) continue;
    // Binary has null bound pointers, so it gets no ui/li-style keys.
    if (f.upper != nullptr) {
      TV_CHECK(array(f.upper_key, *f.upper));
      TV_CHECK(array(f.lower_key, *f.lower));
    }
    TV_CHECK(array(f.cost_key, *f.costs));
    TV_CHECK(set_dict_item(out, f.coefficients_key, rows_into_py(*f.coefficients, f64_into_py)));
    release(*f.coefficients);
    TV_CHECK(set_dict_item(out, f.positions_key, rows_into_py(*f.positions, u64_into_py)));
    release(*f.positions);
  }
  TV_CHECK(set_dict_item(out, "eq_idx", u64s_into_py(d.eq_idx)));
  TV_CHECK(set_dict_item(out, "lte_idx", u64s_into_py(d.lte_idx)));
  TV_CHECK(set_dict_item(out, "gte_idx", u64s_into_py(d.gte_idx)));
  // c0 is present only when the problem declares the c0 placeholder.
  if (d.objective_constant) {
    TV_CHECK(set_dict_item(out, "c0", f64_into_py(*d.objective_constant)));
  }
  return dict;
}

Result<Ref> mps_problem_pair(dataset::MpsModel model) {
  // The model is replaced with an empty one once the data is built, so its memory is released
  // before the dict is made.
  dataset::MpsInstanceData data = dataset::build_mps_instance_data(model);
  model = dataset::MpsModel();
  // The problem is built before the data is moved into the dict conversion.
  TV_TRY(Problem problem, build_mps_problem(data));
  TV_TRY(Ref dict, mps_instance_data_to_dict(std::move(data)));
  return problem_pair_into_py(std::move(problem), std::move(dict));
}

namespace {

PyObject* load_mps_entry(PyObject*, PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", kLoadMpsDoc);
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(std::string path, argument("path", extract_text(a[0])));
    // check_interrupt is passed for the reader to call while it reads.
    TV_TRY(dataset::MpsModel model, dataset::read_mps_file(path, &check_interrupt));
    return mps_problem_pair(std::move(model));
  });
}

}  // namespace

// Registered under the name that the doc's signature line gives.
PyMethodDef fn::load_mps{"load_mps", as_cfunction(&load_mps_entry), METH_VARARGS | METH_KEYWORDS,
                         kLoadMpsDoc};

}  // namespace tarvolin::py
