// Stand-ins for the Problem methods of the input schema and random data, and
// the functions of the `range` submodules, until their bindings are written.
#include "python/module_functions.h"
#include "python/pending_stubs.h"

namespace tarvolin::py {

namespace fn {

// The docstring bodies are the same in `range`, `range.value` and `range.size`.
#define TV_AT_LEAST_BODY \
  R"(`at_least(lb)` returns a closed interval $[\mathtt{lb}, \infty)$; that is, $x \in \mathtt{at\_least(lb)} \iff x \geq \mathtt{lb}$.)"
// These bodies are raw literals, R"( ... )", so LaTeX backslashes such as `\mathtt` and `\infty`
// need no doubling. A body cannot contain the sequence `)"` without ending early.
#define TV_AT_MOST_BODY \
  R"(`at_most(ub)` returns a closed interval $(-\infty, \mathtt{ub}]$; that is, $x \in \mathtt{at\_most(ub)} \iff x \leq \mathtt{ub}$.)"
#define TV_OPEN_BODY \
  R"(`open(lb, ub)` returns an open interval $(\mathtt{lb}, \mathtt{ub})$; that is, $x \in \mathtt{open(lb, ub)} \iff \mathtt{lb} < x < \mathtt{ub}$)"
#define TV_OPEN_CLOSED_BODY \
  R"(`open_closed(lb, ub)` returns a lower half-open interval $(\mathtt{lb}, \mathtt{ub}]$; that is, $x \in \mathtt{open\_closed(lb, ub)} \iff \mathtt{lb} < x \leq \mathtt{ub}$.)"
// Only this body and TV_LESS_THAN_BODY mention Python's `range`. With integer sizes,
// `closed_open(0, 3)` holds 0, 1 and 2, the same as `range(0, 3)`.
#define TV_CLOSED_OPEN_BODY \
  R"(`closed_open(lb, ub)` returns a upper half-open interval $[\mathtt{lb}, \mathtt{ub})$; that is, $x \in \mathtt{closed\_open(lb, ub)} \iff \mathtt{lb} \leq x < \mathtt{ub}$. For size range, it is same as the python's standard `range(lb, ub)` function.)"
#define TV_CLOSED_BODY \
  R"(`closed(lb, ub)` returns a closed interval $[\mathtt{lb}, \mathtt{ub}]$; that is, $x \in \mathtt{closed(lb, ub)} \iff \mathtt{lb} \leq x \leq \mathtt{ub}$)"
#define TV_GREATER_THAN_BODY \
  R"(`greater_than(lb)` returns an open interval $(\mathtt{lb}, \infty)$; that is, $x \in \mathtt{greater\_than(lb)} \iff x > \mathtt{lb}$.)"
#define TV_LESS_THAN_BODY \
  R"(`less_than(ub)` returns an open interval $(-\infty, \mathtt{ub})$; that is, $x \in \mathtt{less\_than(ub)} \iff x < \mathtt{ub}$. For size range, it is same as the python's standard `range(ub)` function.)"

// Each use defines eight `PyMethodDef` variables with fixed identifiers, so every expansion needs
// its own namespace. `prefix` joins each name by literal concatenation, so "range.value."
// "at_least" becomes "range.value.at_least". `lower_param` reaches only the `at_least` and
// `greater_than` headers; `at_most` and `less_than` always show `bd`, and the two-bound forms show
// `lb, ub`.
#define TV_RANGE_FUNCTIONS(prefix, lower_param)                                              \
  PyMethodDef at_least = pending_function_def<prefix "at_least">(                           \
      "at_least(" lower_param ")\n--\n\n" TV_AT_LEAST_BODY);                                \
  PyMethodDef at_most =                                                                     \
      pending_function_def<prefix "at_most">("at_most(bd)\n--\n\n" TV_AT_MOST_BODY);        \
  PyMethodDef open =                                                                        \
      pending_function_def<prefix "open">("open(lb, ub)\n--\n\n" TV_OPEN_BODY);             \
  PyMethodDef open_closed = pending_function_def<prefix "open_closed">(                     \
      "open_closed(lb, ub)\n--\n\n" TV_OPEN_CLOSED_BODY);                                   \
  PyMethodDef closed_open = pending_function_def<prefix "closed_open">(                     \
      "closed_open(lb, ub)\n--\n\n" TV_CLOSED_OPEN_BODY);                                   \
  PyMethodDef closed =                                                                      \
      pending_function_def<prefix "closed">("closed(lb, ub)\n--\n\n" TV_CLOSED_BODY);       \
  PyMethodDef greater_than = pending_function_def<prefix "greater_than">(                   \
      "greater_than(" lower_param ")\n--\n\n" TV_GREATER_THAN_BODY);                        \
  PyMethodDef less_than =                                                                   \
      pending_function_def<prefix "less_than">("less_than(bd)\n--\n\n" TV_LESS_THAN_BODY);

namespace range {
// In `range` the lower-bound functions show `bd`. In `range.value` and `range.size` below they
// show `arg`, so the signature of `range.value.at_least` reads `at_least(arg)`.
TV_RANGE_FUNCTIONS("range.", "bd")
}
namespace range_value {
TV_RANGE_FUNCTIONS("range.value.", "arg")
}
namespace range_size {
TV_RANGE_FUNCTIONS("range.size.", "arg")
}

#undef TV_RANGE_FUNCTIONS

}  // namespace fn

namespace {

// ---------------------------------------------------------------- Problem
const MethodEntry kProblemMethods[] = {
    pending_noargs_entry<cls::Problem, "get_problem_schema">(
        "get_problem_schema($self)\n--\n\n"
        "Returns the schema of the problem.\n"
        "\n"
        "Returns\n"
        "--------\n"
        "- `schema`: The schema of the problem.\n"),
    pending_method_entry<cls::Problem, "generate_random_dataset">(
        "generate_random_dataset(seed, default, options)\n--\n\n"
        "Generate random instance data for the placeholders of the problem.\n"),
    pending_method_entry<cls::Problem, "generate_random_instance">(
        "generate_random_instance(seed, default, options, hints)\n--\n\n"
        "Generate random instance data and evaluate the problem into an "
        "`ommx.v1.Instance`.\n"),
};
// Problem gets methods only. `get_problem_schema` goes through the no-argument entry, and the two
// random generators go through the entry that takes arguments. Both generators take `seed`,
// `default` and `options`, and only the instance variant takes `hints`.
const ItemTable kProblem{{}, kProblemMethods};
TV_REGISTER_TABLE(cls::Problem, kProblem);

}  // namespace
}  // namespace tarvolin::py
