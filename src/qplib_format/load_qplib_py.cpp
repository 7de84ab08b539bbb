// load_qplib(path, load_extra_data=False): a QPLIB file as the generic QPLIB
// problem, the dict of instance data that fills its placeholders and, on
// request, the file's starting points and names.
#include <utility>

#include "dataset/src/qplib_format/instance_data.h"
#include "dataset/src/qplib_format/parser.h"
#include "python/args.h"
#include "python/boundary.h"
#include "python/classes.h"
#include "python/module_functions.h"
#include "python/problem_tuples.h"
#include "python/value_lists.h"
#include "qplib_format/convert.h"
#include "qplib_format/load_qplib_py.h"
#include "util/interrupt.h"

namespace tarvolin::py {
namespace {

using dataset::ColumnPair;
using dataset::QplibPair;

constexpr char kLoadQplibDoc[] =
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
    "and constraint names, as defined in the file.";

Ref column_pair_into_py(const ColumnPair& pair) {
  return tuple_from_refs({u64_into_py(pair.first), u64_into_py(pair.second)});
}

// Builds a dict key by plain concatenation; with an empty prefix the key is the bare pair or
// family name.
std::string key(std::string_view prefix, std::string_view name) {
  return std::string(prefix) + std::string(name);
}

}  // namespace

// Keys go in a fixed order: the counts, the bounds, the objective's quadratic values and then its
// columns, the linear objective, the constraints' quadratic values and columns, their linear
// values and columns, and the index lists. The first failed insertion returns its error, and the
// partly built dict is dropped.
Result<Ref> qplib_instance_data_to_dict(const dataset::QplibInstanceData& d) {
  // The pause's status is checked before any Python object is made, so a failure here creates
  // nothing.
  GcPause pause;
  TV_CHECK(pause.status());
  Ref dict = check_api(PyDict_New());
  PyObject* out = dict.get();
  TV_CHECK(set_dict_item(out, "ni", u64_into_py(d.ni)));
  TV_CHECK(set_dict_item(out, "nb", u64_into_py(d.nb)));
  TV_CHECK(set_dict_item(out, "nr", u64_into_py(d.nr)));
  TV_CHECK(set_dict_item(out, "ui", floats_into_py(d.ui)));
  TV_CHECK(set_dict_item(out, "ur", floats_into_py(d.ur)));
  TV_CHECK(set_dict_item(out, "li", floats_into_py(d.li)));
  TV_CHECK(set_dict_item(out, "lr", floats_into_py(d.lr)));
  // The objective's pairs go by name; the constraints' in the pair order.
  constexpr QplibPair kByName[] = {QplibPair::BB, QplibPair::BI, QplibPair::BR,
                                   QplibPair::II, QplibPair::IR, QplibPair::RR};
  // The objective's values are all inserted before its columns, so every q0_ value key comes
  // before any q0_col_ key in the dict's order.
  for (QplibPair p : kByName)
    TV_CHECK(set_dict_item(out, key("q0_", pair_name(p)).c_str(), floats_into_py(d.q0.of(p))));
  for (QplibPair p : kByName)
    TV_CHECK(set_dict_item(out, key("q0_col_", pair_name(p)).c_str(),
                           list_into_py(d.q0.columns_of(p), column_pair_into_py)));
  TV_CHECK(set_dict_item(out, "b0_b", floats_into_py(d.b0_b)));
  TV_CHECK(set_dict_item(out, "b0_i", floats_into_py(d.b0_i)));
  TV_CHECK(set_dict_item(out, "b0_r", floats_into_py(d.b0_r)));
  // Each key maps to a list with one entry per constraint, in the order of constraint_quadratic;
  // that entry holds the constraint's values for pair p.
  for (QplibPair p : dataset::kQplibPairs) {
    Ref rows = list_into_py(d.constraint_quadratic,
                            [&](const dataset::QplibQuadraticTerms& t) { return floats_into_py(t.of(p)); });
    TV_CHECK(set_dict_item(out, key("", pair_name(p)).c_str(), std::move(rows)));
  }
  // Same shape as the values above, but each constraint's entry is a list of (first, second)
  // column tuples.
  for (QplibPair p : dataset::kQplibPairs) {
    Ref rows = list_into_py(d.constraint_quadratic, [&](const dataset::QplibQuadraticTerms& t) {
      return list_into_py(t.columns_of(p), column_pair_into_py);
    });
    TV_CHECK(set_dict_item(out, key("col_", pair_name(p)).c_str(), std::move(rows)));
  }
  // Index f selects the same slot in values and columns, so the keys b, i and r (and col_b, col_i,
  // col_r) name slots 0, 1 and 2 of each constraint's linear terms.
  constexpr const char* kFamilies[] = {"b", "i", "r"};
  for (int f = 0; f < 3; ++f) {
    Ref rows = list_into_py(d.constraint_linear,
                            [&](const dataset::QplibLinearTerms& t) { return floats_into_py(t.values[f]); });
    TV_CHECK(set_dict_item(out, kFamilies[f], std::move(rows)));
  }
  for (int f = 0; f < 3; ++f) {
    Ref rows = list_into_py(d.constraint_linear,
                            [&](const dataset::QplibLinearTerms& t) { return u64s_into_py(t.columns[f]); });
    TV_CHECK(set_dict_item(out, key("col_", kFamilies[f]).c_str(), std::move(rows)));
  }
  TV_CHECK(set_dict_item(out, "gte_idx", u64s_into_py(d.gte_idx)));
  TV_CHECK(set_dict_item(out, "constr_c_l", floats_into_py(d.constr_c_l)));
  TV_CHECK(set_dict_item(out, "lte_idx", u64s_into_py(d.lte_idx)));
  TV_CHECK(set_dict_item(out, "constr_c_u", floats_into_py(d.constr_c_u)));
  return dict;
}

namespace {

// Keys are the map's own indices as Python ints, in the map's iteration order; the first failed
// insertion returns the pending Python error.
template <class Map, class Convert>
Result<Ref> map_into_py(const Map& map, Convert&& convert) {
  Ref dict = check_api(PyDict_New());
  for (const auto& [index, value] : map) {
    Ref k = u64_into_py(index);
    Ref v = convert(value);
    if (PyDict_SetItem(dict.get(), k.get(), v.get()) != 0) return capture_python_error();
  }
  return dict;
}

// The file's last sections as read, keyed by zero-based file indices.
Result<Ref> qplib_extra_data_to_dict(const dataset::QplibInstance& q) {
  // Each default starting value is inserted just before its per-index map, followed by the
  // variable and constraint names as str.
  Ref dict = check_api(PyDict_New());
  PyObject* out = dict.get();
  auto text = [](const std::string& s) { return text_into_py_str(s); };
  TV_CHECK(set_dict_item(out, "default_starting_x", f64_into_py(q.default_starting_x)));
  TV_TRY(Ref x, map_into_py(q.starting_x, f64_into_py));
  TV_CHECK(set_dict_item(out, "starting_x", std::move(x)));
  TV_CHECK(set_dict_item(out, "default_starting_y", f64_into_py(q.default_starting_y)));
  TV_TRY(Ref y, map_into_py(q.starting_y, f64_into_py));
  TV_CHECK(set_dict_item(out, "starting_y", std::move(y)));
  TV_CHECK(set_dict_item(out, "default_starting_z", f64_into_py(q.default_starting_z)));
  TV_TRY(Ref z, map_into_py(q.starting_z, f64_into_py));
  TV_CHECK(set_dict_item(out, "starting_z", std::move(z)));
  TV_TRY(Ref var_names, map_into_py(q.var_names, text));
  TV_CHECK(set_dict_item(out, "var_names", std::move(var_names)));
  TV_TRY(Ref constr_names, map_into_py(q.constr_names, text));
  TV_CHECK(set_dict_item(out, "constr_names", std::move(constr_names)));
  return dict;
}

// The generic problem and its dict.
Result<std::pair<Problem, Ref>> qplib_problem_and_dict(const dataset::QplibInstanceData& data) {
  // The problem is built before the dict, and either failure ends the call with no result.
  TV_TRY(Problem problem, build_qplib_problem(data));
  TV_TRY(Ref dict, qplib_instance_data_to_dict(data));
  return std::pair<Problem, Ref>(std::move(problem), std::move(dict));
}

PyObject* load_qplib_entry(PyObject*, PyObject* args, PyObject* kwargs) {
  // Built once on the first call and shared by all later calls; the doc string also feeds the
  // method table below.
  static const ArgSpec spec("", kLoadQplibDoc);
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(Args a, spec.parse(args, kwargs));
    // The type of both arguments is checked before the path's text is read.
    if (!PyUnicode_Check(a[0])) {
      return wrap_argument_error("path", type_check_error("PyString", a[0]));
    }
    // Stays false when the argument is not given.
    bool load_extra_data = false;
    if (a.given(1)) {
      TV_TRY(load_extra_data, argument("load_extra_data", extract_bool(a[1])));
    }
    // Read only after both argument checks, so a bad load_extra_data is reported before the path's
    // text is touched.
    TV_TRY(std::string path, extract_text(a[0]));
    // check_interrupt is passed to the reader, so a long read can stop on an interrupt.
    TV_TRY(dataset::QplibInstance instance, dataset::read_qplib_file(path, &check_interrupt));
    // Applied before either branch, so both the pair and the triple see the adjusted instance.
    dataset::apply_infinity(instance);
    // Without extra data the instance is moved in and dropped early; with extra data it has to
    // survive until its last sections are read below.
    if (!load_extra_data) return qplib_problem_pair(std::move(instance));
    // The instance is only read here, so it is still whole for qplib_extra_data_to_dict.
    TV_TRY(dataset::QplibInstanceData data, dataset::build_qplib_instance_data(instance));
    TV_TRY(auto converted, qplib_problem_and_dict(data));
    TV_TRY(Ref extra, qplib_extra_data_to_dict(instance));
    return problem_triple_into_py(std::move(converted.first), std::move(converted.second),
                                  std::move(extra));
  });
}

}  // namespace

// Takes the instance by value, so the caller's copy can be moved in and released here.
Result<Ref> qplib_problem_pair(dataset::QplibInstance instance) {
  TV_TRY(dataset::QplibInstanceData data, dataset::build_qplib_instance_data(instance));
  // Assigning an empty instance frees the parsed arrays once the instance data exists, before the
  // problem and dict are built.
  instance = dataset::QplibInstance();
  TV_TRY(auto converted, qplib_problem_and_dict(data));
  return problem_pair_into_py(std::move(converted.first), std::move(converted.second));
}

// METH_VARARGS | METH_KEYWORDS matches the three-argument entry, which as_cfunction casts to the
// table's function type.
PyMethodDef fn::load_qplib{"load_qplib", as_cfunction(&load_qplib_entry),
                           METH_VARARGS | METH_KEYWORDS, kLoadQplibDoc};

}  // namespace tarvolin::py
