"""A forall list's points give the same records, ids and errors whether they
are counted through (every item over a set no other item reads, no
condition) or expanded one by one (forced here by a condition that holds at
every point)."""
import os
import sys

import pytest

import tarvolin as tv

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden_eval"))
import corpus  # noqa: E402

N = tv.Placeholder("N")
A = tv.Placeholder("A", ndim=2)
R = tv.Placeholder("R", ndim=1)
F = tv.Placeholder("F", ndim=1)
J = tv.Placeholder("J", ndim=2)
zero = tv.Placeholder("zero")
missing = tv.Placeholder("missing")
x = tv.BinaryVar("x", shape=(3,))
y = tv.ContinuousVar("y", lower_bound=-1, upper_bound=5)

DATA = {
    "N": 3, "zero": 0, "A": [[1, 2], [3, 4]], "R": [1, 1, 2],
    # negative, fractional, -0.0, beyond 2^53 and beyond the int64 range
    "F": [-2.5, 0.1, -0.0, -7, 2.0**60, 1e300, -1e300],
    "J": [[1], [2, 3]],
}

i = tv.Element("i", belong_to=(0, 3))
j = tv.Element("j", belong_to=(0, N))
one = tv.Element("one", belong_to=(0, 1))
b = tv.Element("b", belong_to=(2, 3))
empty = tv.Element("empty", belong_to=(0, zero))
r = tv.Element("r", belong_to=R)
f = tv.Element("f", belong_to=F)
e = tv.Element("e", belong_to=A)
k = tv.Element("k", belong_to=e)
row = tv.Element("row", belong_to=J)
upto = tv.Element("upto", belong_to=(0, i + 1))
far = tv.Element("far", belong_to=(0, missing))

CASES = [
    # name, forall items, constraint body
    ("one range", [i], lambda: x[i] + y <= 3),
    ("two ranges", [i, j], lambda: x[i] + j * y <= N),
    ("keys in name order", [j, i], lambda: x[i] - j * y == 0),
    ("one point", [one], lambda: y <= one),
    ("one point of three items", [one, b, i], lambda: (one + b) * y + x[i] <= 1),
    ("empty last", [i, empty], lambda: x[i] + empty * y <= 0),
    ("empty first", [empty, i], lambda: x[i] + empty * y <= 0),
    ("empty before an unknown set", [empty, far], lambda: (empty + far) * y <= 0),
    ("numbers", [f, i], lambda: x[i] + 1e-300 * f * y <= 1),
    ("repeated values", [r, i], lambda: r * y + x[i] <= 0),
    ("array values", [i, e], lambda: tv.sum(k, k * y) + x[i] <= 0),
    ("jagged rows", [row], lambda: tv.sum(tv.Element("c", belong_to=row), y) <= 1),
    ("set read from another item", [k, e], lambda: k * y <= 0),
    ("range read from another item", [i, upto], lambda: upto * y + x[i] <= 2),
    ("error at a later point", [i, j], lambda: R[i + j] * y <= 1),
    ("unknown set", [i, far], lambda: far * y + x[i] <= 0),
]


def variants(items, body):
    """The list as given, and with a condition that holds everywhere on its first item."""
    name = "c"
    counted = tv.Constraint(name, body(), forall=items)
    expanded = tv.Constraint(name, body(), forall=[(items[0], N >= 0)] + items[1:])
    return counted, expanded


def outcomes(constraint):
    it = tv.Interpreter(dict(DATA))
    first = corpus.outcome(lambda: it.eval_constraints(constraint))
    # A second call finds every point registered.
    again = corpus.outcome(lambda: it.eval_constraints(constraint))
    p = tv.Problem("p")
    p += y
    p += constraint
    problem = corpus.outcome(lambda: tv.Interpreter(dict(DATA)).eval_problem(p, hints=[]))
    return first, again, problem, it.num_decision_variables


@pytest.mark.parametrize("name, items, body", CASES, ids=[c[0] for c in CASES])
def test_counted_points_match_expanded_points(name, items, body):
    counted, expanded = variants(items, body)
    assert outcomes(counted) == outcomes(expanded)


def test_parameters_and_subscripts_of_counted_points():
    got = tv.Interpreter(dict(DATA)).eval_constraints(tv.Constraint("c", x[i] - j * y <= 0, forall=[j, i]))
    assert [(c.id, c.subscripts, c.parameters) for c in got] == [
        (3 * jv + iv, [jv, iv], {"forall.i": str(iv), "forall.j": str(jv)}) for jv in range(3) for iv in range(3)]
    got = tv.Interpreter(dict(DATA)).eval_constraints(tv.Constraint("c", f * y <= 0, forall=[f]))
    assert [c.parameters["forall.f"] for c in got] == [
        "-2.5", "0.1", "0", "-7", "1152921504606846976", "1e300", "-1e300"]
