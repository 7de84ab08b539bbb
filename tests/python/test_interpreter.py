import math
import signal

import numpy as np
import pytest
from helpers import raises

import tarvolin as tv

IE = tv.InterpreterError

N = tv.Placeholder("N")
a = tv.Placeholder("a")
nan = tv.Placeholder("nan")
z = tv.Placeholder("z")
m7 = tv.Placeholder("m7")
big = tv.Placeholder("big")
A = tv.Placeholder("A", ndim=2)
V = tv.Placeholder("V", ndim=1)
J = tv.Placeholder("J", ndim=2)
J3 = tv.Placeholder("J3", ndim=3)
S1 = tv.Placeholder("S1", ndim=1)
i = tv.Element("i", belong_to=(0, N))
j = tv.Element("j", belong_to=(0, N))
r = tv.Element("r", belong_to=A)
q = tv.Element("q", belong_to=J)
c = tv.Element("c", belong_to=q)
k = tv.Element("k", belong_to=J[0])
t = tv.Element("t", belong_to=(2.7, 5.9))
e = tv.Element("e", belong_to=(N, 1))
neg = tv.Element("neg", belong_to=(m7, 3))
huge = tv.Element("huge", belong_to=(0, big))
x = tv.BinaryVar("x", shape=[3])

DATA = {
    "N": 4, "a": 2.5, "nan": math.nan, "z": 0, "m7": -7, "big": 1e30,
    "A": np.arange(6).reshape(2, 3), "V": [1, 2, 3],
    "J": [[1, 2], [3]], "J3": [[[1], [2, 3]], [[4]]], "S1": 5,
    "Z0": np.array(5.0), "J0": tv.JaggedArray(5),
}


@pytest.fixture
def interp():
    return tv.Interpreter(DATA)


VALUES = [
    (3, 3.0),
    (2.5, 2.5),
    (9007199254740992, 9007199254740992.0),
    (a, 2.5),
    (a * 2 + 1, 6.0),
    (A[1, 2], 5.0),
    (A[1.9, 2], 5.0),
    (A.len_at(1), 3.0),
    (A[1].len_at(0), 3.0),
    (J.len_at(0), 2.0),
    (J[0].len_at(0), 2.0),
    (J[1].len_at(0), 1.0),
    (J3[0, 1].len_at(0), 2.0),
    (tv.abs(m7), 7.0),
    (tv.ceil(a), 3.0),
    (tv.floor(a), 2.0),
    (tv.ln(a), math.log(2.5)),
    (tv.log10(a * 40), 2.0),
    (tv.log2(z), -math.inf),
    (tv.log10(m7), math.nan),
    (a ** 2, 6.25),
    (m7 % 3, -1.0),
    (a % z, math.nan),
    (tv.min(nan, 3), 3.0),
    (tv.max(nan, 3), 3.0),
    (tv.min(3, nan), 3.0),
    (tv.min(a, 1), 1.0),
    (tv.max(a, 1, m7), 2.5),
    (tv.sum(i, i), 6.0),
    (tv.prod(tv.Element("p", belong_to=(1, N)), tv.Element("p", belong_to=(1, N))), 6.0),
    (tv.sum(t, t), 9.0),
    (tv.sum((i, i != 1), i), 5.0),
    (tv.sum((i, (i >= 1) & (i <= 2)), i), 3.0),
    (tv.sum((i, (i == 0) | (i == 3)), i), 3.0),
    (tv.sum((i, (i >= 1) ^ (i >= 2) ^ (i >= 3)), 1), 2.0),
    (tv.sum((i, nan == nan), 1), 0.0),
    (tv.sum((i, nan != nan), 1), 4.0),
    (tv.sum((i, nan < 1), 1), 0.0),
    (tv.sum(i, tv.sum(j, i * j)), 36.0),
    (tv.sum(r, r[1]), 5.0),
    (tv.sum(q, tv.sum(c, c)), 6.0),
    (tv.sum(k, k), 3.0),
    (tv.prod(e, 5), 1.0),
    (tv.sum(tv.Element("s", belong_to=N), tv.Element("s", belong_to=N)), 6.0),
    (tv.sum(tv.Element("s", belong_to=a), 1), 2.0),
]


@pytest.mark.parametrize("expr, value", VALUES)
def test_eval_scalar(interp, expr, value):
    result = interp.eval_scalar(expr)
    assert type(result) is float
    if math.isnan(value):
        assert math.isnan(result)
    else:
        assert result == value


def test_empty_sum_is_negative_zero(interp):
    result = interp.eval_scalar(tv.sum(e, 1))
    assert result == 0.0 and math.copysign(1.0, result) == -1.0


def test_inner_reduction_over_the_same_name_restores_the_outer_binding(interp):
    outer = tv.Element("i", belong_to=(0, 3))
    inner = tv.Element("i", belong_to=(0, 2))
    assert interp.eval_scalar(tv.sum(outer, tv.sum(inner, inner) + outer)) == 6.0


ERRORS = [
    (9007199254740993, "ModelingError: Integer value '9007199254740993' cannot be represented as "
                       "a 64-bit floating point number"),
    (2**63 - 1, "ModelingError: Integer value '9223372036854775807' cannot be represented as "
                "a 64-bit floating point number"),
    (tv.Placeholder("b"), "Instance data 'b' not found"),
    (tv.Placeholder("a", ndim=1)[0], "Dimension mismatch for placeholder 'a': expected 1, got 0"),
    (tv.Placeholder("Z0") + 1, "Try to evaluate a non-scalar value 'Z0' as a scalar"),
    (tv.Placeholder("J0") + 1, "Try to evaluate a non-scalar value 'J0' as a scalar"),
    (i, "Unbound element 'i' is used"),
    (x[0], "Interpreter tried to evaluate the decision variable 'x' as a determined scalar."),
    (tv.BinaryVar("y") + 1,
     "Interpreter tried to evaluate the decision variable 'y' as a determined scalar."),
    (x[i], "Unbound element 'i' is used"),
    (A[-0.5, 0], "Subscript must be non-negative"),
    (A[nan, 0], "Subscript must be non-negative"),
    (tv.sum(neg, 1), "Subscript must be non-negative"),
    (tv.sum(tv.Element("s", belong_to=m7), 1), "Subscript must be non-negative"),
    (tv.sum(huge, 1),
     "Range bound 1000000000000000000000000000000 exceeds 2^53 and cannot be enumerated"),
    (tv.sum(tv.Element("s", belong_to=big), 1),
     "Range bound 1000000000000000000000000000000 exceeds 2^53 and cannot be enumerated"),
    (A[2, 0], "Index [2, 0] is out of range for shape [2, 3]"),
    (A[0, 3], "Index [0, 3] is out of range for shape [2, 3]"),
    (A.len_at(1) + tv.sum(r, r[3]), "Index [3] is out of range for shape [3]"),
    (A[7].len_at(0), "Index 7 is out of range for axis 0 of shape [2, 3]"),
    (tv.sum(tv.Element("w", belong_to=A[2]), 1),
     "Index 2 is out of range for axis 0 of shape [2, 3]"),
    (J[2, 0], "Index [2, 0] is out of range for jagged array"),
    (J[1, 1], "Index [1, 1] is out of range for jagged array"),
    (J.len_at(1), "JaggedArray only supports axis 0, but got 1"),
    (J3[1, 1].len_at(0), "index [1, 1] is out of range"),
    (tv.sum(tv.Element("w", belong_to=J[5]), 1), "Index [5] is out of range for jagged array"),
    (S1[0], "Dimension mismatch for placeholder 'S1': expected 1, got 0"),
    (tv.sum((i, (i < 0) & (j > 0)), 1), "Unbound element 'j' is used"),
    (tv.sum(i, i + tv.Placeholder("missing")), "Instance data 'missing' not found"),
]


@pytest.mark.parametrize("expr, message", ERRORS)
def test_eval_scalar_errors(interp, expr, message):
    raises(IE, message, lambda: interp.eval_scalar(expr))
    # No binding outlives a failed evaluation.
    raises(IE, "Unbound element 'i' is used", lambda: interp.eval_scalar(i))


def test_scalar_data_as_subscripted_array():
    interp = tv.Interpreter({"V": 5})
    raises(IE, "Dimension mismatch for placeholder 'V': expected 1, got 0",
           lambda: interp.eval_scalar(V[0]))


def test_eval_scalar_argument_errors(interp):
    raises(TypeError, "argument 'expr': failed to convert into expression.",
           lambda: interp.eval_scalar("a"))
    raises(TypeError, "argument 'expr': failed to convert into expression.",
           lambda: interp.eval_scalar(a == 1))
    with pytest.raises(tv.ModelingError):
        interp.eval_scalar(tv.BinaryVar("d", shape=[2])[:])


# ---------------------------------------------------------------- the class


def test_constructor_and_data_methods():
    raises(TypeError, "argument 'instance_data': 'list' object cannot be converted to 'PyDict'",
           lambda: tv.Interpreter([1, 2]))
    assert tv.Interpreter({}).instance_data() == {}
    assert tv.Interpreter(instance_data={"a": 1}).get_instance_data(key="a") == 1.0

    class MyDict(dict):
        pass

    interp = tv.Interpreter(MyDict(b=[1, 2], a=1))
    data = interp.instance_data()
    assert list(data) == ["a", "b"]
    assert data["a"] == 1.0 and list(data["b"]) == [1.0, 2.0]
    raises(IE, "Unknown instance data name 'c'", lambda: interp.get_instance_data("c"))
    raises(TypeError, "argument 'key': 'int' object cannot be converted to 'PyString'",
           lambda: interp.get_instance_data(1))
    assert interp.insert_instance_data("a", 5) is None
    assert interp.get_instance_data("a") == 5.0
    interp.insert_instance_data(key="c", value=[[1], [2, 3]])
    assert interp.get_instance_data("c") == tv.JaggedArray([[1], [2, 3]])
    raises(TypeError, "argument 'key': 'int' object cannot be converted to 'PyString'",
           lambda: interp.insert_instance_data(1, 2))
    with pytest.raises(TypeError):
        type("Sub", (tv.Interpreter,), {})


def test_fresh_text():
    assert str(tv.Interpreter({"a": 1})) == (
        'Interpreter { dvar_namespace: Namespace { last_id: 0, id_ranges: {}, bounds: {} }, '
        'constraint_namespaces: {}, instance_data: {"a": Scalar(1.0)}, element_stack: {} }')


# ---------------------------------------------------------------- decision-variable namespace


@pytest.fixture
def registered(conv):
    interp = tv.Interpreter({"U": [1, 2, 3, 4]})
    w = tv.BinaryVar("w", shape=[2, 3])
    y = tv.BinaryVar("y")
    u = tv.IntegerVar("u", shape=[4], lower_bound=-1, upper_bound=tv.Placeholder("U", ndim=1))
    assert conv.variable_id(interp, w[1, 2]) == 5
    assert conv.variable_id(interp, y) == 6
    assert conv.variable_id(interp, u[3]) == 10
    return interp


def test_namespace_text(registered):
    assert registered.num_decision_variables == 11
    assert str(registered) == (
        'Interpreter { dvar_namespace: Namespace { last_id: 11, id_ranges: {'
        '"w": IdRange { range: 0..6, kind: Binary, shape: [2, 3] }, '
        '"y": IdRange { range: 6..7, kind: Binary, shape: [] }, '
        '"u": IdRange { range: 7..11, kind: Integer, shape: [4] }}, '
        'bounds: {DecisionVarId(10): Bound { lower: -1.0, upper: 4.0 }} }, '
        'constraint_namespaces: {}, instance_data: {"U": Array([1.0, 2.0, 3.0, 4.0])}, '
        'element_stack: {} }')


@pytest.mark.parametrize("lookup, fields", [
    (lambda n: n.get_decision_variable_by_id(4), (4, 1, "w", [1, 1], 0.0, 1.0)),
    (lambda n: n.get_decision_variable_by_id(6), (6, 1, "y", [], 0.0, 1.0)),
    (lambda n: n.get_decision_variable_by_id(10), (10, 2, "u", [3], -1.0, 4.0)),
    (lambda n: n.get_decision_variable_by_id(7), (7, 2, "u", [0], -math.inf, math.inf)),
    (lambda n: n.get_decision_variable_by_name("w", [1, 2]), (5, 1, "w", [1, 2], 0.0, 1.0)),
    (lambda n: n.get_decision_variable_by_name("y"), (6, 1, "y", [], 0.0, 1.0)),
    (lambda n: n.get_decision_variable_by_name(name="y", subscript=None),
     (6, 1, "y", [], 0.0, 1.0)),
])
def test_decision_variable_lookups(registered, lookup, fields):
    from ommx.v1 import decision_variables_pb2

    v = lookup(registered)
    raw = decision_variables_pb2.DecisionVariable.FromString(v.to_bytes())
    assert (raw.id, raw.kind, raw.name, list(raw.subscripts), raw.bound.lower,
            raw.bound.upper) == fields
    assert not raw.HasField("description") and not raw.HasField("substituted_value")
    assert len(raw.parameters) == 0


@pytest.mark.parametrize("lookup, exception, message", [
    (lambda n: n.get_decision_variable_by_id(11), IE, "Unknown decision variable ID 11"),
    (lambda n: n.get_decision_variable_by_name("w"), IE,
     "Subscript for decision variable 'w' out of range: Subscript([]) not in Shape([2, 3])"),
    (lambda n: n.get_decision_variable_by_name("w", [2, 0]), IE,
     "Subscript for decision variable 'w' out of range: Subscript([2, 0]) not in Shape([2, 3])"),
    (lambda n: n.get_decision_variable_by_name("y", [0]), IE,
     "Subscript for decision variable 'y' out of range: Subscript([0]) not in Shape([])"),
    (lambda n: n.get_decision_variable_by_name("v"), IE, "Unknown decision variable name 'v'"),
    (lambda n: n.get_decision_variable_by_name("w", "1"), TypeError,
     "argument 'subscript': Can't extract `str` to `Vec`"),
    (lambda n: n.get_decision_variable_by_name(1), TypeError,
     "argument 'name': 'int' object cannot be converted to 'PyString'"),
    (lambda n: n.get_decision_variable_by_id("1"), TypeError,
     "argument 'id': 'str' object cannot be interpreted as an integer"),
])
def test_decision_variable_lookup_errors(registered, lookup, exception, message):
    raises(exception, message, lambda: lookup(registered))


def test_negative_id_overflows(registered):
    with pytest.raises(OverflowError):
        registered.get_decision_variable_by_id(-1)


def test_registration_rules(conv):
    interp = tv.Interpreter({"n": -1})
    assert interp.num_decision_variables == 0
    assert conv.variable_id(interp, tv.BinaryVar("h", shape=[2**63])[2**62]) == 2**62
    raises(IE, "Decision variable 'g' of Shape([9223372036854775808]) does not fit the 64-bit "
               "id space", lambda: conv.variable_id(interp, tv.BinaryVar("g", shape=[2**63])[0]))
    raises(IE, "Decision variable 'h' is already registered as BinaryVar and cannot be used as "
               "IntegerVar",
           lambda: conv.variable_id(interp, tv.IntegerVar("h", shape=[2**63], lower_bound=0,
                                                          upper_bound=1)[0]))
    raises(IE, "Subscript must be non-negative",
           lambda: conv.variable_id(interp, tv.BinaryVar("s", shape=[tv.Placeholder("n")])[0]))
    empty = tv.BinaryVar("e", shape=[0])
    raises(IE, "Subscript for decision variable 'e' out of range: Subscript([0]) not in Shape([0])",
           lambda: conv.variable_id(interp, empty[0]))
    assert interp.num_decision_variables == 2**63


def test_a_long_evaluation_stops_at_ctrl_c():
    # The evaluation holds the interpreter lock throughout, so the interrupt
    # comes from a real signal, whose handler the evaluation's polling runs.
    count = tv.Placeholder("count")
    n = tv.Element("n", belong_to=(0, count))
    interp = tv.Interpreter({"count": 2**53})

    def interrupt(signum, frame):
        raise KeyboardInterrupt

    previous = signal.signal(signal.SIGALRM, interrupt)
    signal.setitimer(signal.ITIMER_REAL, 0.2)
    try:
        with pytest.raises(KeyboardInterrupt):
            interp.eval_scalar(tv.sum(n, n))
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    raises(IE, "Unbound element 'n' is used", lambda: interp.eval_scalar(n))


@pytest.mark.parametrize("cls", [tv.Interpreter, tv.JaggedArray])
def test_docstring_examples_hold(cls):
    import doctest

    test = doctest.DocTestParser().get_doctest(cls.__doc__, {}, cls.__name__, None, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    runner.run(test)
    assert runner.summarize(verbose=False).failed == 0
