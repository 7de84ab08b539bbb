"""Interpreter.eval_expr, eval_constraints and eval_problem: the OMMX objects
they return, their ids, and their errors."""
import math

import pytest
from helpers import raises

import ommx.v1 as v1
import tarvolin as tv

INF = math.inf

N = tv.Placeholder("N")
a = tv.Placeholder("a")
b = tv.Placeholder("b")
A = tv.Placeholder("A", ndim=2)
R = tv.Placeholder("R", ndim=1)
x = tv.BinaryVar("x", shape=(3,))
y = tv.ContinuousVar("y", lower_bound=-1, upper_bound=5)
z = tv.IntegerVar("z", lower_bound=0, upper_bound=a)
m = tv.IntegerVar("m", shape=(2,), lower_bound=0, upper_bound=9)
i = tv.Element("i", belong_to=(0, 3))
j = tv.Element("j", belong_to=(0, N))

DATA = {"N": 3, "a": 2, "b": 3, "h": 0.5, "zero": 0, "A": [[1, 2], [3, 4]], "R": [1, 1, 2]}
zero = tv.Placeholder("zero")
# An element over an empty range (a literal empty range is refused when built).
empty = tv.Element("empty", belong_to=(0, zero))


def interpreter():
    return tv.Interpreter(dict(DATA))


def terms(function):
    return {k: v for k, v in function.terms.items() if v != 0.0}


FUNCTIONS = [
    # expression, terms (ids in order of first use)
    (lambda: tv.sum(i, 3 * x[i]), {(0,): 3.0, (1,): 3.0, (2,): 3.0}),
    (lambda: y**2, {(0, 0): 1.0}),
    (lambda: (y + 1) ** 3, {(): 1.0, (0,): 3.0, (0, 0): 3.0, (0, 0, 0): 1.0}),
    (lambda: 2 ** tv.Placeholder("h"), {(): 2**0.5}),
    (lambda: a * y * (b + y), {(0,): 6.0, (0, 0): 2.0}),
    (lambda: tv.abs(tv.max(a, b)), {(): 3.0}),
    (lambda: y - y, {}),
    (lambda: tv.sum(empty, y), {}),
]


@pytest.mark.parametrize("build, expected", FUNCTIONS)
def test_eval_expr_gives_the_polynomial(build, expected):
    f = interpreter().eval_expr(build())
    assert type(f) is v1.Function
    assert terms(f) == expected


def test_empty_sum_is_the_constant_zero():
    f = interpreter().eval_expr(tv.sum(empty, y))
    assert f.constant_term == 0.0 and not math.copysign(1.0, f.constant_term) < 0


EXPRESSION_ERRORS = [
    (lambda: y**2.5, "The exponent of the power operator must be a non-negative integer when the base "
     "contains decision variables, but got 2.5 on the base `y`"),
    (lambda: y ** (2.0**64), "The power of `y` to the exponent 18446744073709551615 is too large to expand"),
    (lambda: tv.max(a, b), "min and max operations are not supported for decision variables"),
    (lambda: x[3], "Subscript for decision variable 'x' out of range: Subscript([3]) not in Shape([3])"),
    (lambda: tv.Placeholder("missing") * y, "Instance data 'missing' not found"),
]


@pytest.mark.parametrize("build, message", EXPRESSION_ERRORS)
def test_eval_expr_errors(build, message):
    raises(tv.InterpreterError, message, lambda: interpreter().eval_expr(build()))


def test_non_finite_coefficient_is_refused():
    it = tv.Interpreter({"n": math.nan})
    raises(tv.InterpreterError, "The evaluated function has a coefficient that is not a finite number: NaN",
           lambda: it.eval_expr(tv.Placeholder("n") * y))


def test_eval_expr_registers_variables_in_order_of_use():
    it = interpreter()
    it.eval_expr(y + tv.sum(i, x[i]))
    assert it.num_decision_variables == 4
    d = it.get_decision_variable_by_id(3)
    assert (d.name, d.subscripts, d.kind, d.lower, d.upper) == ("x", [2], v1.DecisionVariable.BINARY, 0.0, 1.0)


def constraint_rows(constraints):
    return [(c.id, c.name, c.equality, c.subscripts, c.parameters, terms(c.function)) for c in constraints]


LE = v1.Constraint.LESS_THAN_OR_EQUAL_TO_ZERO
EQ = v1.Constraint.EQUAL_TO_ZERO
e_row = tv.Element("e", belong_to=A)
k_in_e = tv.Element("k", belong_to=e_row)
r = tv.Element("r", belong_to=R)

CONSTRAINTS = [
    # constraint, rows (ids of x: 0..2, y: 3 in a fresh interpreter)
    (lambda: tv.Constraint("c", x[i] + y <= 3, forall=[i]),
     [(k, "c", LE, [k], {"forall.i": str(k)}, {(k,): 1.0, (3,): 1.0, (): -3.0}) for k in range(3)]),
    (lambda: tv.Constraint("g", 2 * y >= 4, forall=[]), [(0, "g", LE, [], {}, {(0,): -2.0, (): 4.0})]),
    (lambda: tv.Constraint("e", y == 1, forall=[]), [(0, "e", EQ, [], {}, {(0,): 1.0, (): -1.0})]),
    (lambda: tv.Constraint("c", x[i] <= 0, forall=[(i, i != 1)]),
     [(0, "c", LE, [0], {"forall.i": "0"}, {(0,): 1.0}), (1, "c", LE, [2], {"forall.i": "2"}, {(2,): 1.0})]),
    (lambda: tv.Constraint("c", y + empty <= 0, forall=[empty]), []),
    # A repeated point gives one constraint.
    (lambda: tv.Constraint("c", r * y <= 3, forall=[r]),
     [(0, "c", LE, [1], {"forall.r": "1"}, {(0,): 1.0, (): -3.0}),
      (1, "c", LE, [2], {"forall.r": "2"}, {(0,): 2.0, (): -3.0})]),
    # forall [k in e, e in A]: rows of A, numbers of the row; array values give no subscripts.
    (lambda: tv.Constraint("d", k_in_e * y <= 0, forall=[k_in_e, e_row]),
     [(n, "d", LE, [], {"forall.e": row, "forall.k": str(kv)}, {(0,): float(kv)})
      for n, (row, kv) in enumerate([("[1,2]", 1), ("[1,2]", 2), ("[3,4]", 3), ("[3,4]", 4)])]),
]


@pytest.mark.parametrize("build, rows", CONSTRAINTS)
def test_eval_constraints(build, rows):
    got = interpreter().eval_constraints(build())
    assert all(type(c) is v1.Constraint for c in got)
    assert constraint_rows(got) == rows


def test_eval_constraints_twice_gives_the_same_ids():
    it = interpreter()
    c = tv.Constraint("c", x[i] + y <= 3, forall=[i])
    first = constraint_rows(it.eval_constraints(c))
    assert constraint_rows(it.eval_constraints(c)) == first
    changed = tv.Constraint("c", x[i] + y <= 4, forall=[i])
    with pytest.raises(tv.InterpreterError, match="^Constraint 'c' already has subscript"):
        it.eval_constraints(changed)


def test_eval_constraints_takes_one_constraint():
    p = tv.Problem("p")
    raises(TypeError, "argument 'constraints': 'Problem' object cannot be converted to 'Constraint'",
           lambda: interpreter().eval_constraints(p))


# Errors met after other points or terms evaluated fine: the message, then
# how many decision-variable ids were handed out up to the error.
LATE_ERRORS = [
    (lambda: tv.Constraint("c", R[i + 1] * x[i] <= 1, forall=[i]), "Index [3] is out of range for shape [3]", 3),
    (lambda: tv.Constraint("c", x[i] + m[i] <= 1, forall=[i]),
     "Subscript for decision variable 'm' out of range: Subscript([2]) not in Shape([2])", 5),
    (lambda: tv.Constraint("c", x[1 - i] <= 1, forall=[i]), "Subscript must be non-negative", 3),
    (lambda: tv.Constraint("c", tv.sum(j, A[i, j] * x[j]) <= 1, forall=[i]),
     "Index [0, 2] is out of range for shape [2, 2]", 3),
    # A sum's condition is tested at every value before the first term.
    (lambda: tv.Constraint("c", y + tv.sum((i, A[i, 0] > 1), x[i]) <= 1, forall=[]),
     "Index [2, 0] is out of range for shape [2, 2]", 1),
    (lambda: tv.Constraint("c", tv.sum(j, x[j] * x[j]) + m[i] <= 1, forall=[i]),
     "Subscript for decision variable 'm' out of range: Subscript([2]) not in Shape([2])", 5),
]


@pytest.mark.parametrize("build, message, ids", LATE_ERRORS)
def test_late_errors_after_points_that_evaluated(build, message, ids):
    it = interpreter()
    raises(tv.InterpreterError, message, lambda: it.eval_constraints(build()))
    assert it.num_decision_variables == ids


def knapsack():
    p = tv.Problem("knap", sense=tv.ProblemSense.MAXIMIZE)
    p += tv.sum(i, (i + 1) * x[i]) + z
    p += tv.Constraint("weight", tv.sum(i, x[i]) + z <= 2, forall=[])
    p += tv.Constraint("each", x[i] + m[0] <= 1, forall=[i])
    return p


def test_eval_problem_assembles_the_instance():
    inst = interpreter().eval_problem(knapsack())
    assert type(inst) is v1.Instance
    assert inst.sense == v1.Instance.MAXIMIZE
    assert inst.description.name == "knap"
    assert inst.description.created_by == "tarvolin-1.12.0"
    assert inst.description.description is None
    # Objective variables first (x, then z), then those of the constraints.
    assert [(d.id, d.name, d.subscripts, d.kind, d.lower, d.upper) for d in inst.decision_variables] == [
        (0, "x", [0], v1.DecisionVariable.BINARY, 0.0, 1.0),
        (1, "x", [1], v1.DecisionVariable.BINARY, 0.0, 1.0),
        (2, "x", [2], v1.DecisionVariable.BINARY, 0.0, 1.0),
        (3, "z", [], v1.DecisionVariable.INTEGER, 0.0, 2.0),
        (4, "m", [0], v1.DecisionVariable.INTEGER, 0.0, 9.0),
        # never used: no stored bound
        (5, "m", [1], v1.DecisionVariable.INTEGER, -INF, INF),
    ]
    assert terms(inst.objective) == {(0,): 1.0, (1,): 2.0, (2,): 3.0, (3,): 1.0}
    # Constraints in name order, ids in registration order.
    assert [(c.id, c.name, c.subscripts) for c in inst.constraints] == [
        (0, "each", [0]), (1, "each", [1]), (2, "each", [2]), (3, "weight", [])]
    assert inst.constraint_hints.one_hot_constraints == []


def test_eval_problem_twice_gives_the_same_bytes():
    it = interpreter()
    first = it.eval_problem(knapsack()).to_bytes()
    assert it.eval_problem(knapsack()).to_bytes() == first


def test_problems_of_other_names_count_constraints_apart():
    it = interpreter()
    p, q = tv.Problem("p"), tv.Problem("q")
    p += y
    q += y
    p += tv.Constraint("c", y <= 1, forall=[])
    q += tv.Constraint("d", x[0] <= 1, forall=[])
    assert [c.id for c in it.eval_problem(p).constraints] == [0]
    inst = it.eval_problem(q)
    assert [c.id for c in inst.constraints] == [0]
    assert [d.name for d in inst.decision_variables] == ["y", "x", "x", "x"]


def test_empty_problem_name_and_no_constraints():
    inst = interpreter().eval_problem(tv.Problem(""))
    assert inst.description.name in ("", None)
    assert inst.constraints == []
    assert inst.constraint_hints.one_hot_constraints == [] and inst.constraint_hints.sos1_constraints == []


def test_evaluation_errors_come_before_the_penalty_term_refusal():
    p = tv.Problem("p")
    p += y
    p += tv.CustomPenaltyTerm("pen", y * y, forall=[])
    p += tv.Constraint("c", y <= tv.Placeholder("missing"), forall=[])
    raises(tv.InterpreterError, "Instance data 'missing' not found", lambda: interpreter().eval_problem(p))
    q = tv.Problem("q")
    q += y
    q += tv.CustomPenaltyTerm("pen", y * y, forall=[])
    raises(tv.InterpreterError, "Custom penalty term is not supported yet", lambda: interpreter().eval_problem(q))


def test_bounds_without_a_value_of_the_kind_are_refused():
    p = tv.Problem("p")
    p += tv.IntegerVar("n", lower_bound=0.5, upper_bound=0.7)
    raises(tv.InterpreterError, "Decision variable 'n' [] has bounds [0.5, 0.7] that hold no value of its kind",
           lambda: interpreter().eval_problem(p))



def test_variables_too_many_to_write_fail_at_once():
    # One element used of 10^12: the records could not fit in memory, so the
    # call fails before walking them.
    n = tv.Placeholder("N")
    x = tv.BinaryVar("x", shape=(n,))
    p = tv.Problem("p")
    p += x[0]
    with pytest.raises(MemoryError):
        tv.Interpreter({"N": 10**12}).eval_problem(p, hints=[])
    assert len(tv.Interpreter({"N": 5}).eval_problem(p, hints=[]).decision_variables) == 5


HINTS_ACCEPTED = [None, [], ["OneHot"], ["OneHot", "OneHot"], ("OneHot",), ["SOS1", "OneHot", "SOS1"],
                  [{"SOS1": None}]]


@pytest.mark.parametrize("hints", HINTS_ACCEPTED)
def test_hints_accepted(hints):
    inst = interpreter().eval_problem(knapsack(), hints=hints)
    assert len(inst.constraints) == 4


HINTS_REFUSED = [
    ("OneHot", TypeError, "argument 'hints': Can't extract `str` to `Vec`"),
    (5, TypeError, "argument 'hints': 'int' object cannot be converted to 'Sequence'"),
    (["onehot"], RuntimeError, "unknown variant `onehot`, expected `OneHot` or `SOS1`"),
    ([{"SOS1": 1, "OneHot": 2}], RuntimeError, "invalid type: map, expected enum HintName"),
    ([{1: 2}], RuntimeError, "invalid type: map, expected enum HintName"),
    ([["OneHot"]], RuntimeError, "invalid type: sequence, expected enum HintName"),
    ([1], RuntimeError, "invalid type: integer `1`, expected enum HintName"),
    ([True], RuntimeError, "invalid type: boolean `true`, expected enum HintName"),
    ([1.5], RuntimeError, "invalid type: floating point `1.5`, expected enum HintName"),
    ([2.0], RuntimeError, "invalid type: floating point `2.0`, expected enum HintName"),
    ([None], RuntimeError, "invalid type: Option value, expected enum HintName"),
    ([{1}], RuntimeError, "invalid type: 'set' object, expected enum HintName"),
]


@pytest.mark.parametrize("hints, exception, message", HINTS_REFUSED)
def test_hints_refused(hints, exception, message):
    raises(exception, message, lambda: interpreter().eval_problem(knapsack(), hints=hints))


def test_hint_integer_out_of_range():
    with pytest.raises(OverflowError):
        interpreter().eval_problem(knapsack(), hints=[2**64])


def test_eval_problem_takes_a_problem():
    raises(TypeError, "argument 'problem': 'int' object cannot be converted to 'Problem'",
           lambda: interpreter().eval_problem(1))


def test_quickstart_model_solves_with_highs():
    adapter = pytest.importorskip("ommx_highs_adapter")
    v = tv.Placeholder("v", ndim=1)
    w = tv.Placeholder("w", ndim=1)
    W = tv.Placeholder("W")
    n = v.len_at(0)
    xs = tv.BinaryVar("x", shape=(n,))
    k = tv.Element("k", belong_to=(0, n))
    p = tv.Problem("knapsack", sense=tv.ProblemSense.MAXIMIZE)
    p += tv.sum(k, v[k] * xs[k])
    p += tv.Constraint("capacity", tv.sum(k, w[k] * xs[k]) <= W, forall=[])
    inst = tv.Interpreter({"v": [10, 13, 18, 31, 7, 15], "w": [11, 15, 20, 35, 10, 33], "W": 47}).eval_problem(p)
    assert adapter.OMMXHighsAdapter.solve(inst).objective == pytest.approx(41.0)


# A sum over a range of data times one binary variable runs as one loop; a
# condition that keeps every value sends the same sum term by term. Both give
# the same bytes, or the same error after the same number of ids.
V = tv.Placeholder("V", ndim=1)
W = tv.Placeholder("W", ndim=1)
C = tv.Placeholder("C", ndim=2)
xs = tv.BinaryVar("xs", shape=(4,))
xx = tv.BinaryVar("xx", shape=(2, 4))
yb = tv.BinaryVar("yb")
k = tv.Element("k", belong_to=(tv.Placeholder("K0"), tv.Placeholder("K")))
row = tv.Element("row", belong_to=(0, 2))
col = tv.Element("col", belong_to=(0, 4))
rr = tv.Element("rr", belong_to=R)
NAN = math.nan

es = tv.Element("es", belong_to=tv.Placeholder("RS", ndim=1))
ek = tv.Element("ek", belong_to=tv.Placeholder("K"))
erow = tv.Element("erow", belong_to=C)
SUM_DATA = {"K0": 0, "K": 4, "V": [1.5, -2.0, 3.0, 0.25], "W": [0.1, 0.2, 0.3, 1e308],
            "C": [[1.0, 2.0, 3.0, 4.0], [-5.0, 6.0, 0.1, 8.0]], "R": [1, 0], "RS": [2, 0, 2, 3.7]}

SUMS = [
    # name, data changed, the body over the sum's element spec
    ("data times variable", {}, lambda s: tv.sum(s, V[k] * xs[k])),
    ("variable alone", {}, lambda s: tv.sum(s, xs[k])),
    ("signed zeros", {"V": [-0.0, 0.0, -0.0, 1.0]}, lambda s: tv.sum(s, V[k] * xs[k]) - 0.0),
    ("factors in any order", {}, lambda s: tv.sum(s, xs[k] * 3 * V[k] * W[k])),
    ("overflow to inf", {}, lambda s: tv.sum(s, 10 * W[k] * xs[k])),
    ("nan data", {"V": [1.0, NAN, 2.0, 3.0]}, lambda s: tv.sum(s, V[k] * xs[k])),
    ("inf data", {"V": [1.0, 2.0, -INF, 3.0]}, lambda s: 1 + tv.sum(s, V[k] * xs[k])),
    ("data shorter than the range", {"V": [1.0, 2.0]}, lambda s: tv.sum(s, V[k] * xs[k])),
    ("variable shorter than the range", {"K": 6, "V": [1.0] * 6}, lambda s: tv.sum(s, V[k] * xs[k])),
    ("repeated scalar variable", {}, lambda s: tv.sum(s, V[k] * yb)),
    ("repeated subscripted variable", {}, lambda s: tv.sum(s, V[k] * xs[1]) + tv.sum(s, xs[k])),
    ("variables met before", {}, lambda s: xs[3] + yb + tv.sum(s, V[k] * xs[k])),
    ("cancelling sums", {}, lambda s: tv.sum(s, V[k] * xs[k]) - tv.sum(s, V[k] * xs[k])),
    ("element twice", {"K": 2}, lambda s: tv.sum(s, C[k, k] * xx[k, k])),
    ("nested sums", {"K": 4}, lambda s: tv.sum(row, tv.sum(s, C[row, k] * xx[row, k]))),
    ("range from a fraction", {"K0": 1.5, "K": 3.9}, lambda s: tv.sum(s, V[k] * xs[k])),
    ("empty range", {"K": 0}, lambda s: yb + tv.sum(s, V[k] * xs[k])),
    ("range past 2^53", {"K0": 2.0**53, "K": 2.0**54}, lambda s: yb + tv.sum(s, V[k] * xs[k])),
    # sums over sets: repeated and fractional values, values no subscript takes
    ("set of values", {}, lambda s: tv.sum(s, V[es] * xs[es]), es),
    ("set with a negative value", {"RS": [1, -1, 0]}, lambda s: tv.sum(s, V[es] * xs[es]), es),
    ("set past the variable", {"RS": [1, 4]}, lambda s: tv.sum(s, xs[es]), es),
    ("set of a number", {}, lambda s: tv.sum(s, W[ek] * xs[ek]), ek),
    ("set of rows, unread", {}, lambda s: tv.sum(s, V[0] * yb), erow),
    ("set past the data", {"RS": [0, 3.7, 9]}, lambda s: tv.sum(s, V[es] * xs[0]), es),
]


def function_or_error(it, build):
    try:
        return it.eval_expr(build()).to_bytes(), it.num_decision_variables
    except tv.InterpreterError as e:
        return str(e), it.num_decision_variables


@pytest.mark.parametrize("case", SUMS, ids=[c[0] for c in SUMS])
def test_sum_loop_matches_term_by_term(case):
    name, changed, body, element = (*case, k)[:4]
    data = {**SUM_DATA, **changed}
    fused = function_or_error(tv.Interpreter(dict(data)), lambda: body(element))
    always = tv.Placeholder("K") >= 0
    assert fused == function_or_error(tv.Interpreter(dict(data)), lambda: body((element, always)))
    # Again in the same interpreter, with the variables registered when compiled.
    it = tv.Interpreter(dict(data))
    function_or_error(it, lambda: body(element))
    assert function_or_error(it, lambda: body(element)) == fused


def test_sum_loop_values():
    f = tv.Interpreter(dict(SUM_DATA, V=[-0.0, 2.0, 0.0, -1.5])).eval_expr(tv.sum(k, V[k] * xs[k]))
    assert f.terms == {(1,): 2.0, (3,): -1.5}
    it = tv.Interpreter(dict(SUM_DATA))
    assert it.eval_expr(tv.sum(k, V[k] * yb)).terms == {(0,): 2.75}
    raises(tv.InterpreterError, "Index [2] is out of range for shape [2]",
           lambda: tv.Interpreter(dict(SUM_DATA, V=[1.0, 2.0])).eval_expr(tv.sum(k, V[k] * xs[k])))


CONSTRAINT_SUMS = [
    # rows of a 2-D variable, its columns, and rows picked by a data element
    ("rows", {}, lambda s: tv.Constraint("c", tv.sum(s, C[row, k] * xx[row, k]) <= 1, forall=[row])),
    ("columns", {"K": 2}, lambda s: tv.Constraint("c", tv.sum(s, C[k, col] * xx[k, col]) == 1, forall=[col])),
    ("rows by data", {}, lambda s: tv.Constraint("c", tv.sum(s, C[rr, k] * xx[rr, k]) >= 1, forall=[rr])),
    ("negative row", {"R": [1, -1]}, lambda s: tv.Constraint("c", tv.sum(s, xx[rr, k]) >= 1, forall=[rr])),
    ("row past the data", {"R": [0, 5]}, lambda s: tv.Constraint("c", tv.sum(s, C[rr, k] * xs[k]) >= 1,
                                                                   forall=[rr])),
    ("fractional row", {"R": [1.5, 0]}, lambda s: tv.Constraint("c", tv.sum(s, xx[rr, k]) >= 1, forall=[rr])),
]


def constraints_or_error(it, build):
    try:
        return [c.to_bytes() for c in it.eval_constraints(build())], it.num_decision_variables
    except tv.InterpreterError as e:
        return str(e), it.num_decision_variables


@pytest.mark.parametrize("name, changed, body", CONSTRAINT_SUMS, ids=[c[0] for c in CONSTRAINT_SUMS])
def test_sum_loop_in_constraints_matches_term_by_term(name, changed, body):
    data = {**SUM_DATA, **changed}
    fused = constraints_or_error(tv.Interpreter(dict(data)), lambda: body(k))
    assert fused == constraints_or_error(tv.Interpreter(dict(data)), lambda: body((k, k >= 0)))
