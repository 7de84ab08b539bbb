"""The experimental evaluation and timing records: Violation, EvaluationResult,
SolvingTime, SystemTime and MeasuringTime."""
import math

import pytest
from helpers import cause_chain, raises

import tarvolin

e = tarvolin.experimental

DEFAULT_SOLVING = ("SolvingTime(compiling_time=0, transpiling_time=0, preprocess_time=0, "
                   "solving_time=0, decoding_time=0, postprocess_time=0)")
DEFAULT_SYSTEM = ("SystemTime(posting_time=None, request_queuing_time=None, "
                  "fetching_problem_time=None, fetching_result_time=None, deserialize_time=None)")


# ---------------------------------------------------------------- Violation

def test_violation_fields_and_texts():
    v = e.Violation("c", 1, {(1, 2): 0.5, (0,): 2, (): 3})
    assert v.name == "c"
    assert v.total_violation == 1.0 and type(v.total_violation) is float
    assert v.expr_values == {(1, 2): 0.5, (0,): 2.0, (): 3.0}
    assert repr(v) == 'Violation(name="c", total_violation=1, expr_values={(): 3, (0,): 2, (1, 2): 0.5})'
    assert str(v) == 'Violation(name="c", total_violation=1, ... )'
    assert v.expr_values is not v.expr_values


@pytest.mark.parametrize("keys,text", [
    ([(2,), (1, 10)], "(1, 10): 1, (2,): 1"),
    ([(1, 0), (1,)], "(1,): 1, (1, 0): 1"),
])
def test_violation_key_order(keys, text):
    v = e.Violation("c", 0, {k: 1 for k in keys})
    assert repr(v) == f'Violation(name="c", total_violation=0, expr_values={{{text}}})'


@pytest.mark.parametrize("total,text", [
    (0.1 + 0.2, "0.30000000000000004"), (math.nan, "NaN"), (1e16, "10000000000000000"),
    (1e-7, "0.0000001"), (-0.0, "-0"),
])
def test_violation_float_texts(total, text):
    assert str(e.Violation('a"b', total, {})) == f'Violation(name="a"b", total_violation={text}, ... )'


def test_violation_keys_of_any_int_sequence_come_back_as_tuples():
    class Key(tuple):
        pass

    v = e.Violation("c", 0, {Key((1, 2)): 1.0, range(3): 2.0})
    assert [type(k) for k in v.expr_values] == [tuple, tuple]
    assert set(v.expr_values) == {(1, 2), (0, 1, 2)}


@pytest.mark.parametrize("args,message,chain", [
    (("c", 0.0, {"ab": 1.0}), "argument 'expr_values': failed to extract field TupleMap.0",
     [(TypeError, "failed to extract field TupleKey.0"),
      (TypeError, "Can't extract `str` to `Vec`")]),
    (("c", 0.0, {(-1,): 1.0}), "argument 'expr_values': failed to extract field TupleMap.0",
     [(TypeError, "failed to extract field TupleKey.0"),
      (OverflowError, "can't convert negative int to unsigned")]),
    (("c", 0.0, [((0,), 1.0)]), "argument 'expr_values': failed to extract field TupleMap.0",
     [(TypeError, "'list' object cannot be converted to 'PyDict'")]),
    (("c", 0.0, {(0,): "x"}), "argument 'expr_values': failed to extract field TupleMap.0",
     [(TypeError, "must be real number, not str")]),
    ((1, 0.0, {}), "argument 'name': 'int' object cannot be converted to 'PyString'", []),
    (("c", None, {}), "argument 'total_violation': must be real number, not NoneType", []),
])
def test_violation_refusals(args, message, chain):
    with pytest.raises(TypeError) as info:
        e.Violation(*args)
    assert str(info.value) == message
    assert cause_chain(info.value) == chain


def test_violation_argument_binding():
    raises(TypeError, "Violation.__new__() missing 1 required positional argument: 'expr_values'",
           lambda: e.Violation("c", 0.0))
    assert e.Violation(expr_values={}, name="n", total_violation=2).total_violation == 2.0


# ---------------------------------------------------------------- EvaluationResult

def test_evaluation_defaults():
    r = e.EvaluationResult()
    assert (r.objective, r.constraints, r.penalties) == (0.0, {}, {})
    assert str(r) == repr(r) == "EvaluationResult(objective=0, constraints={}, penalties={})"
    assert str(e.EvaluationResult(1)) == "EvaluationResult(objective=1, constraints={}, penalties={})"


def test_evaluation_texts_sort_names_and_show_the_violation_names():
    x = e.Violation("y", 0.5, {(0,): 1})
    r = e.EvaluationResult(2.5, {"b": e.Violation("b", 1, {}), "x": x, "B": x}, {"p": x})
    assert str(r) == (
        'EvaluationResult(objective=2.5, constraints={"B": Violation(name="y", total_violation=0.5, '
        '... ), "b": Violation(name="b", total_violation=1, ... ), "x": Violation(name="y", '
        'total_violation=0.5, ... )}, penalties={"p": Violation(name="y", total_violation=0.5, ... )})')
    assert repr(r).endswith(
        'penalties={"p": Violation(name="y", total_violation=0.5, expr_values={(0,): 1})})')
    constraints = r.constraints
    assert set(constraints) == {"b", "x", "B"}
    assert repr(constraints["x"]) == repr(x) and constraints["x"] is not x
    assert r.constraints is not r.constraints


@pytest.mark.parametrize("kwargs,message", [
    ({"objective": None}, "argument 'objective': must be real number, not NoneType"),
    ({"constraints": None}, "argument 'constraints': 'NoneType' object cannot be converted to 'PyDict'"),
    ({"constraints": {"c": 1.0}}, "argument 'constraints': 'float' object cannot be converted to 'Violation'"),
    ({"penalties": {1: e.Violation("c", 0, {})}},
     "argument 'penalties': 'int' object cannot be converted to 'PyString'"),
])
def test_evaluation_refusals(kwargs, message):
    raises(TypeError, message, lambda: e.EvaluationResult(**kwargs))


def test_records_compare_and_hash_by_identity():
    for make in [lambda: e.Violation("c", 0, {}), e.EvaluationResult, e.SolvingTime,
                 e.SystemTime, e.MeasuringTime]:
        a, b = make(), make()
        assert a != b and a == a
        hash(a)
    with pytest.raises(AttributeError):
        e.EvaluationResult().objective = 1.0


# ---------------------------------------------------------------- timing

def test_solving_time():
    t = e.SolvingTime(1, 2.5, True)
    assert (t.compiling_time, t.transpiling_time, t.preprocess_time) == (1.0, 2.5, 1.0)
    assert t.total() == 4.5
    assert str(e.SolvingTime()) == repr(e.SolvingTime()) == DEFAULT_SOLVING
    assert e.SolvingTime().total() == 0.0
    raises(TypeError, "argument 'compiling_time': must be real number, not NoneType",
           lambda: e.SolvingTime(None))
    raises(TypeError, "argument 'postprocess_time': must be real number, not str",
           lambda: e.SolvingTime(postprocess_time="1"))
    with pytest.raises(OverflowError):
        e.SolvingTime(10 ** 400)


def test_system_time():
    assert str(e.SystemTime(posting_time=None)) == DEFAULT_SYSTEM
    t = e.SystemTime(1.5)
    assert t.posting_time == 1.5 and t.deserialize_time is None
    assert str(t) == ("SystemTime(posting_time=1.5, request_queuing_time=None, "
                      "fetching_problem_time=None, fetching_result_time=None, deserialize_time=None)")
    raises(TypeError, "argument 'deserialize_time': must be real number, not list",
           lambda: e.SystemTime(deserialize_time=[]))


def test_measuring_time():
    m = e.MeasuringTime()
    assert m.total() == 0.0
    assert str(m) == f"MeasuringTime(solving_time={DEFAULT_SOLVING}, system_time={DEFAULT_SYSTEM})"
    m = e.MeasuringTime(solving_time=e.SolvingTime(1, 2), system_time=e.SystemTime(0.5))
    assert m.total() == 3.5
    view = m.view_solving_time()
    assert view is not m.view_solving_time() and str(view) == str(m.view_solving_time())
    assert view.transpiling_time == 2.0
    assert m.view_system_time().posting_time == 0.5
    assert str(e.MeasuringTime(None, None)) == str(e.MeasuringTime())


@pytest.mark.parametrize("kwargs,message", [
    ({"solving_time": tarvolin.SolvingTime()},
     "argument 'solving_time': 'SolvingTime' object cannot be converted to 'SolvingTime'"),
    ({"system_time": tarvolin.SystemTime()},
     "argument 'system_time': 'SystemTime' object cannot be converted to 'SystemTime'"),
    ({"solving_time": e.SystemTime()},
     "argument 'solving_time': 'SystemTime' object cannot be converted to 'SolvingTime'"),
    ({"system_time": 1}, "argument 'system_time': 'int' object cannot be converted to 'SystemTime'"),
])
def test_measuring_time_refusals(kwargs, message):
    raises(TypeError, message, lambda: e.MeasuringTime(**kwargs))
