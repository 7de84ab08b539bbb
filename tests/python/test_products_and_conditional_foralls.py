"""Products of many factors and forall lists with conditions give what an
independent expansion gives. These shapes used to cost far more than their
results (a product of n binaries doubled its zero terms with every factor; a
forall list built every combination before testing a condition), so the large
cases here also guard against that: they would run out of memory."""
import itertools
import math

import pytest

import tarvolin as tv

from helpers import named_terms, poly_add, poly_mul, raises


# ---------------------------------------------------------------- an independent polynomial

def var(name, *subscripts):
    return {((name, subscripts),): 1.0}


def const(c):
    return {(): float(c)} if c != 0 else {}


def scaled(p, c):
    return {k: v * c for k, v in p.items() if v * c != 0.0}


def product(factors):
    out = const(1)
    for f in factors:
        out = poly_mul(out, f)
    return out


def with_constraint(constraint):
    problem = tv.Problem("p")
    problem += constraint
    return problem


def assert_same_polynomial(got, expected):
    assert sorted(got) == sorted(expected)
    for k, c in expected.items():
        assert got[k] == pytest.approx(c, rel=1e-12), k


# ---------------------------------------------------------------- products

N = tv.Placeholder("N", dtype=tv.DataType.INTEGER)
c = tv.Placeholder("c", ndim=1)
i = tv.Element("i", belong_to=(0, N))
k = tv.Element("k", belong_to=(0, 40))
x = tv.BinaryVar("x", shape=(N,))
y = tv.BinaryVar("y", shape=(N,))
z = tv.IntegerVar("z", lower_bound=-2, upper_bound=2)


def chain(n):
    expr = x[0]
    for t in range(1, n):
        expr = expr * x[t]
    return expr


def nested(n):
    expr = 1 + x[n - 1]
    for t in range(n - 2, 0, -1):
        expr = 1 + x[t] * expr
    return x[0] * expr


def nested_expected(n):
    return {tuple(("x", (t,)) for t in range(d)): 1.0 for d in range(1, n + 1)}


DATA_C = [0.5, 0.0, -2.0, 3.0, 0.0, 1.25]

PRODUCT_CASES = [
    # name, data, expression, independent expectation
    ("product over 64 binaries", {"N": 64}, tv.prod(i, x[i]), {tuple(("x", (t,)) for t in range(64)): 1.0}),
    ("chain of 40 products", {"N": 40}, chain(40), {tuple(("x", (t,)) for t in range(40)): 1.0}),
    ("nested form of 100 factors", {"N": 100}, nested(100), nested_expected(100)),
    ("product over 48 factors of 2z", {"N": 48}, tv.prod(i, 2 * z), {(("z", ()),) * 48: 2.0 ** 48}),
    ("product of pairs over 14 values", {"N": 14}, tv.prod(i, x[i] + y[i]),
     product(poly_add(var("x", t), var("y", t)) for t in range(14))),
    ("zero from the data vanishes", {"N": 6, "c": DATA_C}, tv.prod(i, c[i] * x[i]), {}),
    ("zeros from the data", {"N": 6, "c": DATA_C}, tv.prod(i, c[i] * x[i] + 1),
     product(poly_add(scaled(var("x", t), DATA_C[t]), const(1)) for t in range(6))),
    ("zero in a nested factor", {"N": 6, "c": DATA_C},
     x[0] * (c[1] * x[1] * x[2] - 3) * x[3] * (c[4] * x[4] + 0.5),
     scaled(poly_mul(var("x", 0), var("x", 3)), -1.5)),
    ("power of a sum", {"N": 2}, (x[0] + 2 * y[1] - 1) ** 5,
     product([poly_add(var("x", 0), scaled(var("y", 1), 2), const(-1))] * 5)),
    ("power of a sum with a zero term", {"N": 6, "c": DATA_C}, (c[1] * x[0] + y[1] + 0.5) ** 4,
     product([poly_add(var("y", 1), const(0.5))] * 4)),
    ("product of powers", {"N": 3, "c": DATA_C}, tv.prod(i, (x[i] - c[i]) ** 2),
     product(product([poly_add(var("x", t), const(-DATA_C[t]))] * 2) for t in range(3))),
]


@pytest.mark.parametrize("name,data,expr,expected", PRODUCT_CASES, ids=[case[0] for case in PRODUCT_CASES])
def test_product_matches_an_independent_expansion(name, data, expr, expected):
    problem = tv.Problem("p")
    problem += expr
    instance = tv.Interpreter(dict(data)).eval_problem(problem, hints=[])
    assert_same_polynomial(named_terms(instance.objective, instance), expected)
    # eval_expr gives the same function.
    assert tv.Interpreter(dict(data)).eval_expr(expr).terms.keys() == instance.objective.terms.keys()


def test_product_inside_a_forall_constraint():
    body = tv.prod(k, x[k + i])
    instance = tv.Interpreter({"N": 44}).eval_problem(
        with_constraint(tv.Constraint("c", body <= 1, forall=[(i, i < 4)])), hints=[])
    assert [con.subscripts for con in instance.constraints] == [[0], [1], [2], [3]]
    for t, con in enumerate(instance.constraints):
        expected = poly_add({tuple(("x", (s,)) for s in range(t, t + 40)): 1.0}, const(-1))
        assert_same_polynomial(named_terms(con.function, instance), expected)


@pytest.mark.parametrize("values,expr,message", [
    ([1.0, math.inf, 0.0, 2.0], tv.prod(i, c[i] * x[i] + 1), "inf"),
    ([1.0, math.inf, 0.0, 2.0], tv.prod(i, c[i] * x[i]), "NaN"),
    ([0.0, 1.0, math.nan, 2.0], tv.prod(i, c[i] * x[i] + 1), "NaN"),
    ([1e200, 1e200, 1.0, 1.0], tv.prod(i, c[i] * x[i] + 1), "inf"),
    ([0.0, math.inf, 1.0, 1.0], (c[1] * x[0] + y[1] + c[0] * x[2]) ** 3, "NaN"),
])
def test_non_finite_coefficients_are_refused(values, expr, message):
    raises(tv.InterpreterError, f"The evaluated function has a coefficient that is not a finite number: {message}",
           lambda: tv.Interpreter({"N": 4, "c": values}).eval_expr(expr))


def test_non_finite_coefficient_named_as_by_every_pair():
    # The inner products overflow to infinities; times the zeros of the outer
    # product's pairs (left out when formed) they are NaN, and NaN is named.
    over = tv.Placeholder("over", ndim=1)
    k = tv.Element("k", belong_to=(0, 3))
    kk = tv.Element("kk", belong_to=(0, 3))
    z5 = tv.IntegerVar("z5", lower_bound=-3, upper_bound=3)
    expr = tv.prod(k, x[1] + z5 + x[3] + tv.prod(kk, over[kk + 4] * x[kk] + x[1]) + over[k + 4] * x[k] + 1.5)
    data = {"N": 4, "over": [1e200, 0.0, -2.0, -0.0, -1e200, -0.0, 0.0, 0.0]}
    raises(tv.InterpreterError, "The evaluated function has a coefficient that is not a finite number: NaN",
           lambda: tv.Interpreter(data).eval_expr(expr))


def test_non_finite_coefficient_in_a_product_of_many_factors():
    # Every pair of this product is too many to form: the error still comes.
    values = [1.0] * 63 + [math.inf]
    raises(tv.InterpreterError, "The evaluated function has a coefficient that is not a finite number: NaN",
           lambda: tv.Interpreter({"N": 64, "c": values}).eval_expr(tv.prod(i, c[i] * x[i])))


def test_underflow_to_zero_vanishes():
    got = tv.Interpreter({"N": 2, "c": [1e-200, 1e-200]}).eval_expr(tv.prod(i, c[i] * x[i]))
    assert got.terms == {(): 0.0} or got.terms == {}


# ---------------------------------------------------------------- forall lists with conditions

A_ROWS = [[1, 0, 1, 0, 0, 1], [0, 0, 1, 1, 0, 0], [1, 1, 0, 0, 1, 0],
          [0, 1, 0, 0, 0, 0], [1, 0, 1, 0, 0, 0], [0, 0, 0, 0, 1, 0]]
L_VALUES = [2, 0, 3, 1, 2, 0]
FORALL_DATA = {"N": 6, "A": A_ROWS, "L": L_VALUES, "K": [1, 2, 0, 3]}

A = tv.Placeholder("A", ndim=2)
L = tv.Placeholder("L", ndim=1)
K = tv.Placeholder("K", ndim=1)
j = tv.Element("j", belong_to=(0, N))
h = tv.Element("h", belong_to=(0, 3))
m = tv.Element("m", belong_to=(0, L[i]))
n = tv.Element("n", belong_to=(0, K[i]))
w = tv.ContinuousVar("w", shape=(N, N, 3), lower_bound=0, upper_bound=1)

R6, R3 = range(6), range(3)
FORALL_CASES = [
    ("condition on the first item", w[i, j, h] <= 1, [(i, L[i] > 1), j, h],
     [(a, b, d) for a in R6 if L_VALUES[a] > 1 for b in R6 for d in R3]),
    ("condition on a middle item", w[i, j, h] <= 1, [i, (j, A[i, j] == 1), h],
     [(a, b, d) for a in R6 for b in R6 if A_ROWS[a][b] == 1 for d in R3]),
    ("condition on the last item", w[i, j, h] <= 1, [i, j, (h, h == (i + j) % 3)],
     [(a, b, (a + b) % 3) for a in R6 for b in R6]),
    ("conditions on every item", w[i, j, h] <= 1, [(i, i > 1), (j, j < i), (h, h != j % 3)],
     [(a, b, d) for a in R6 if a > 1 for b in R6 if b < a for d in R3 if d != b % 3]),
    ("conditions that keep nothing", w[i, j, h] <= 1, [i, (j, j > N), h], []),
    ("a condition that keeps nothing late", w[i, j, h] <= 1, [(i, i < 2), j, (h, h > 5)], []),
    ("a set that depends on an earlier element", w[i, m, 0] <= 1, [(i, i != 3), (m, m + i > 2)],
     [(a, b) for a in R6 if a != 3 for b in range(L_VALUES[a]) if b + a > 2]),
    ("a condition on a dependent set", w[m, i, 1] <= 1, [i, (m, A[i, m] == 0)],
     [(a, b) for a in R6 for b in range(L_VALUES[a]) if A_ROWS[a][b] == 0]),
]


@pytest.mark.parametrize("name,body,forall,expected", FORALL_CASES, ids=[case[0] for case in FORALL_CASES])
def test_forall_keeps_the_accepted_points_in_order(name, body, forall, expected):
    constraints = tv.Interpreter(dict(FORALL_DATA)).eval_constraints(tv.Constraint("c", body, forall=forall))
    assert [tuple(con.subscripts) for con in constraints] == expected
    assert [con.id for con in constraints] == list(range(len(expected)))


@pytest.mark.parametrize("name,body,forall,message", [
    # The first failing condition in the expansion's order, when no set fails.
    ("a failing condition", w[i, j, 0] <= 1, [i, (j, A[i, j + i] == 1)], "Index [1, 6] is out of range for shape [6, 6]"),
    ("two failing conditions", w[i, j, 0] <= 1, [(i, L[i + 4] > 0), (j, A[j + 4, i] > 0)],
     "Index [6, 0] is out of range for shape [6, 6]"),
    # Every set is evaluated before any condition counts: a later set's error wins.
    ("a failing condition and a later failing set", w[i, n, 0] <= 1, [(i, L[i + 3] > 0), (n, n >= 0)],
     "Index [4] is out of range for shape [4]"),
    ("a failing later condition and a failing set", w[i, n, 0] <= 1, [(i, i != 1), (n, L[n + i + 3] > 0)],
     "Index [4] is out of range for shape [4]"),
])
def test_forall_reports_the_same_error_as_the_full_expansion(name, body, forall, message):
    constraint = tv.Constraint("c", body, forall=forall)
    raises(tv.InterpreterError, message, lambda: tv.Interpreter(dict(FORALL_DATA)).eval_constraints(constraint))
    raises(tv.InterpreterError, message,
           lambda: tv.Interpreter(dict(FORALL_DATA)).eval_problem(with_constraint(constraint), hints=[]))


def test_sparse_graph_edges_are_found_among_many_combinations():
    # 10^6 combinations, 4n edges kept.
    size = 1000
    adjacency = [[0] * size for _ in range(size)]
    edges = sorted({(a, (7 * a + b * 13) % size) for a in range(size) for b in range(4)})
    for a, b in edges:
        adjacency[a][b] = 1
    node = tv.BinaryVar("node", shape=(N,))
    constraint = tv.Constraint("e", node[i] + node[j] <= 1, forall=[i, (j, A[i, j] == 1)])
    constraints = tv.Interpreter({"N": size, "A": adjacency}).eval_constraints(constraint)
    assert [tuple(con.subscripts) for con in constraints] == edges
