"""Leak checks of the Interpreter and JaggedArray classes, with the shared
measuring loop of test_leaks."""

import numpy as np
import pytest

import tarvolin as tv
from test_leaks import _inputs, _raises, check_no_growth


def _interpreter_inputs():
    m = _inputs()
    m.data = {"N": 3, "a": 2.5, "x": np.arange(3.0), "p": [[1, 2], [3, 4]],
              "jag": tv.JaggedArray([[1], [2, 3]]), "big": np.arange(6).reshape(2, 3).T}
    m.interp = tv.Interpreter(m.data)
    m.interp.insert_instance_data("ragged", [[1.0], [2.0, 3.0]])
    m.jagged = tv.JaggedArray([[[1, 2], [3, 4, 5]], [[6]]])
    m.conv.variable_id(m.interp, m.xs[1])
    return m


CASES = [
    ("Interpreter", lambda m: str(tv.Interpreter(m.data))),
    ("Interpreter errors", lambda m: [
        _raises(exc, call) for exc, call in [
            (TypeError, lambda: tv.Interpreter([1])),
            (TypeError, lambda: tv.Interpreter({"a": "text"})),
            (TypeError, lambda: tv.Interpreter({"a": [1, [2, None]]})),
            (TypeError, lambda: tv.Interpreter({1: 2})),
            (tv.InterpreterError, lambda: tv.Interpreter({"a": [1, [2]]})),
            (MemoryError, lambda: tv.Interpreter({"a": m.fatal})),
            (TypeError, lambda: tv.Interpreter({"a": m.bad_float}))]]),
    ("instance data out", lambda m: [
        m.interp.instance_data(), m.interp.get_instance_data("big"),
        m.interp.get_instance_data("ragged"),
        _raises(tv.InterpreterError, lambda: m.interp.get_instance_data("missing"))]),
    ("insert instance data", lambda m: [
        m.interp.insert_instance_data("tmp", np.ones((2, 2))),
        _raises(TypeError, lambda: m.interp.insert_instance_data("tmp", None))]),
    ("eval_scalar", lambda m: [
        m.interp.eval_scalar(m.total), m.interp.eval_scalar(tv.sum(m.row, m.row[1])),
        _raises(tv.InterpreterError, lambda: m.interp.eval_scalar(m.i)),
        _raises(tv.InterpreterError, lambda: m.interp.eval_scalar(tv.sum(m.i, m.x[m.i + 5]))),
        _raises(TypeError, lambda: m.interp.eval_scalar(m.cond))]),
    ("decision variables", lambda m: [
        m.interp.num_decision_variables, str(m.interp),
        m.interp.get_decision_variable_by_id(1),
        m.interp.get_decision_variable_by_name("xs", [2]),
        _raises(tv.InterpreterError, lambda: m.interp.get_decision_variable_by_id(99)),
        _raises(TypeError, lambda: m.interp.get_decision_variable_by_name("xs", "1"))]),
    ("JaggedArray", lambda m: [
        str(m.jagged), m.jagged.dim, m.jagged[0, 1, 2], m.jagged.size_at([0]),
        m.jagged == tv.JaggedArray([[[1, 2], [3, 4, 5]], [[6]]]), m.jagged != 1,
        _raises(IndexError, lambda: m.jagged[0, 0]),
        _raises(TypeError, lambda: m.jagged[0]),
        _raises(RuntimeError, lambda: tv.JaggedArray([None])),
        _raises(tv.InterpreterError, lambda: tv.JaggedArray([1, [2]]))]),
]


@pytest.fixture(scope="module")
def inputs():
    return _interpreter_inputs()


@pytest.mark.parametrize("label,operation", CASES, ids=[c[0] for c in CASES])
def test_no_growth(inputs, label, operation):
    check_no_growth(operation, inputs)
