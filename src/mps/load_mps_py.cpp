// load_mps(path): a gzip-compressed MPS file as the generic MPS problem and
// the dict of instance data that fills its placeholders.
#include "dataset/src/mps/instance_data.h"
#include "dataset/src/mps/parser.h"
#include "mps/convert.h"
#include "python/args.h"
#include "python/boundary.h"
#include "python/classes.h"
#include "python/module_functions.h"
#include "python/problem_tuples.h"
#include "python/value_lists.h"
#include "util/interrupt.h"

namespace tarvolin::py {
namespace {

constexpr char kLoadMpsDoc[] =
    "load_mps(path)\n--\n\n"
    "Load a MPS file as a set of `Problem` and dictionary for instance data";

// Keyed by the names of the placeholders the problem declares for the same
// data, in a fixed order.
Result<Ref> mps_instance_data_to_dict(const dataset::MpsInstanceData& d) {
  Ref dict = check_api(PyDict_New());
  PyObject* out = dict.get();
  auto array = [&](const char* key, const std::vector<double>& values) -> Status {
    if (values.empty()) return Status();
    TV_TRY(Ref value, float64_array_into_py(values));
    return set_dict_item(out, key, std::move(value));
  };
  TV_CHECK(set_dict_item(out, "ni", u64_into_py(d.ni)));
  TV_CHECK(set_dict_item(out, "nb", u64_into_py(d.nb)));
  TV_CHECK(set_dict_item(out, "nr", u64_into_py(d.nr)));
  TV_CHECK(set_dict_item(out, "b", floats_into_py(d.b)));
  if (d.ni > 0) {
    TV_CHECK(array("ui", d.ui));
    TV_CHECK(array("li", d.li));
    TV_CHECK(array("ci", d.ci));
    TV_CHECK(set_dict_item(out, "ei", rows_into_py(d.ei, f64_into_py)));
    TV_CHECK(set_dict_item(out, "coli", rows_into_py(d.coli, u64_into_py)));
  }
  if (d.nb > 0) {
    TV_CHECK(array("cb", d.cb));
    TV_CHECK(set_dict_item(out, "eb", rows_into_py(d.eb, f64_into_py)));
    TV_CHECK(set_dict_item(out, "colb", rows_into_py(d.colb, u64_into_py)));
  }
  if (d.nr > 0) {
    TV_CHECK(array("ur", d.ur));
    TV_CHECK(array("lr", d.lr));
    TV_CHECK(array("cr", d.cr));
    TV_CHECK(set_dict_item(out, "er", rows_into_py(d.er, f64_into_py)));
    TV_CHECK(set_dict_item(out, "colr", rows_into_py(d.colr, u64_into_py)));
  }
  TV_CHECK(set_dict_item(out, "eq_idx", u64s_into_py(d.eq_idx)));
  TV_CHECK(set_dict_item(out, "lte_idx", u64s_into_py(d.lte_idx)));
  TV_CHECK(set_dict_item(out, "gte_idx", u64s_into_py(d.gte_idx)));
  return dict;
}

PyObject* load_mps_entry(PyObject*, PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", kLoadMpsDoc);
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(std::string path, argument("path", extract_text(a[0])));
    TV_TRY(dataset::MpsModel model, dataset::read_mps_file(path, &check_interrupt));
    dataset::MpsInstanceData data = dataset::build_mps_instance_data(model);
    TV_TRY(Problem problem, build_mps_problem(data));
    TV_TRY(Ref dict, mps_instance_data_to_dict(data));
    return problem_pair_into_py(std::move(problem), std::move(dict));
  });
}

}  // namespace

PyMethodDef fn::load_mps{"load_mps", as_cfunction(&load_mps_entry), METH_VARARGS | METH_KEYWORDS,
                         kLoadMpsDoc};

}  // namespace tarvolin::py
