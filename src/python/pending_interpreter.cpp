// Stand-ins for the Interpreter methods that evaluate into OMMX messages.
#include "python/pending_stubs.h"

namespace tarvolin::py {
namespace {

using InterpreterTag = cls::Interpreter;
// Only `eval_problem` has body text. The other two docstrings are bare signature headers, which
// still let `inspect.signature` report `expr` and `constraints`, with `$self` marking the bound
// instance.
const MethodEntry kInterpreterMethods[] = {
    pending_method_entry<InterpreterTag, "eval_expr">("eval_expr($self, expr)\n--\n\n"),
    pending_method_entry<InterpreterTag, "eval_constraints">(
        "eval_constraints($self, constraints)\n--\n\n"),
    pending_method_entry<InterpreterTag, "eval_problem">(
        "eval_problem($self, problem, hints=None)\n--\n\n"
        "Evaluate the problem and returns `ommx.v1.Instance`.\n"
        "\n"
        "Args\n"
        "----\n"
        "- `problem`: a `tarvolin.Problem` object to compile.\n"
        "- `hints` (optional): a list of constraint hints to be detected during evaluation. "
        "When omitted or given `None`, the default constraint hints are used. Pass empty list "
        "to disable hint detection entirely.\n"
        "\n"
        "Returns\n"
        "-------\n"
        "`instance`: an OMMX v1 instance object."),
};
// The empty braces mean this table adds methods only and no slots for the Interpreter tag.
const ItemTable kInterpreter{{}, kInterpreterMethods};
TV_REGISTER_TABLE(InterpreterTag, kInterpreter);

}  // namespace
}  // namespace tarvolin::py
