// Stand-ins for Interpreter and JaggedArray until their bindings are written.
#include "python/pending_stubs.h"

namespace tarvolin::py {
namespace {

using InterpreterTag = cls::Interpreter;
const SlotEntry kInterpreterSlots[] = {
    pending_slot<InterpreterTag, Py_tp_new>(),
    pending_slot<InterpreterTag, Py_tp_str>(),
};
const MethodEntry kInterpreterMethods[] = {
    pending_method_entry<InterpreterTag, "insert_instance_data">(
        "insert_instance_data($self, key, value)\n--\n\n"),
    pending_method_entry<InterpreterTag, "get_instance_data">(
        "get_instance_data($self, key)\n--\n\n"),
    pending_noargs_entry<InterpreterTag, "instance_data">("instance_data($self)\n--\n\n"),
    pending_getter_entry<InterpreterTag, "num_decision_variables">(),
    pending_method_entry<InterpreterTag, "get_decision_variable_by_id">(
        "get_decision_variable_by_id($self, id)\n--\n\n"),
    pending_method_entry<InterpreterTag, "get_decision_variable_by_name">(
        "get_decision_variable_by_name($self, name, subscript=None)\n--\n\n"),
    pending_method_entry<InterpreterTag, "eval_scalar">("eval_scalar($self, expr)\n--\n\n"),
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
const ItemTable kInterpreter{kInterpreterSlots, kInterpreterMethods};
TV_REGISTER_TABLE(InterpreterTag, kInterpreter);

using JaggedTag = cls::JaggedArray;
const SlotEntry kJaggedSlots[] = {
    pending_slot<JaggedTag, Py_tp_new>(),
    pending_slot<JaggedTag, Py_tp_str>(),
    pending_slot<JaggedTag, Py_mp_subscript>(),
    pending_slot<JaggedTag, Py_tp_richcompare>(),
};
const MethodEntry kJaggedMethods[] = {
    pending_getter_entry<JaggedTag, "dim">(),
    pending_method_entry<JaggedTag, "get">("get($self, index)\n--\n\n"),
    pending_method_entry<JaggedTag, "size_at">("size_at($self, index)\n--\n\n"),
};
const ItemTable kJagged{kJaggedSlots, kJaggedMethods};
TV_REGISTER_TABLE(JaggedTag, kJagged);

}  // namespace
}  // namespace tarvolin::py
