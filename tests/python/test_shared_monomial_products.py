"""Products of three or more factors whose partial products repeat monomials
(polynomials in one variable, products of linear forms over shared
variables) give what an exact expansion gives, and cost what their merged
results cost: the large cases here would need 2^n pairs otherwise."""
import math
from fractions import Fraction

import numpy as np
import pytest

import tarvolin as tv

from helpers import named_terms, poly_add, poly_mul, raises


# ---------------------------------------------------------------- exact polynomials
# Polynomials as {sorted tuple of variable keys: exact coefficient}.

def exact_product(factors, start=None):
    out = {(): 1} if start is None else start
    for f in factors:
        out = poly_mul(out, f)
    return out


def linear(*pairs, constant=0):
    """{(key,): coefficient} plus a constant; the coefficients taken exactly."""
    out = {} if constant == 0 else {(): Fraction(constant)}
    for key, c in pairs:
        out = poly_add(out, {(key,): Fraction(c)})
    return out


def binomial_power(key_a, a, key_b, b, n):
    """(a * key_a + b * key_b)^n with key_b possibly the constant (None)."""
    out = {}
    for j in range(n + 1):
        key = tuple(sorted((key_a,) * (n - j) + ((key_b,) * j if key_b is not None else ())))
        out[key] = math.comb(n, j) * Fraction(a) ** (n - j) * Fraction(b) ** j
    return out


# ---------------------------------------------------------------- the table of shapes

N = tv.Placeholder("N", dtype=tv.DataType.INTEGER)
a = tv.Placeholder("a", ndim=2)
i = tv.Element("i", belong_to=(0, N))
x = tv.BinaryVar("x", shape=(N,))
y = tv.BinaryVar("y", shape=(N,))
z = tv.IntegerVar("z", lower_bound=-3, upper_bound=3)
Z, X0, X1, Y0 = ("z", ()), ("x", (0,)), ("x", (1,)), ("y", (0,))


def chain(factor, n):
    expr = factor
    for _ in range(n - 1):
        expr = expr * factor
    return expr


def nested(n):
    """(z + 1) * ((z + 2) * (... * (z + n)))."""
    expr = z + n
    for t in range(n - 1, 0, -1):
        expr = (z + t) * expr
    return expr


def forms(count, size, seed, plus=0, variable=x):
    """The product of `count` linear forms a[K, j] * v[j] (+ plus) over the same variables."""
    coefficients = np.random.default_rng(seed).integers(-9, 10, (count, size))
    K = tv.Element("K", belong_to=(0, count))
    j = tv.Element("j", belong_to=(0, size))
    body = tv.sum(j, a[K, j] * variable[j])
    expr = tv.prod(K, body + plus if plus else body)
    name = "x" if variable is x else "w"
    expected = exact_product(linear(*(((name, (t,)), int(coefficients[k, t])) for t in range(size)), constant=plus)
                             for k in range(count))
    return {"N": size, "a": coefficients.astype(float)}, expr, expected


SHAPES = [
    # name, data, expression, exact expectation
    ("polynomial over 30 values", {"N": 30}, tv.prod(i, 2 * z + 1), binomial_power(Z, 2, None, 1, 30)),
    ("two binaries over 22 values", {"N": 22}, tv.prod(i, x[0] + x[1]), binomial_power(X0, 1, X1, 1, 22)),
    ("chain of 30 factors", {}, chain(z + 1, 30), binomial_power(Z, 1, None, 1, 30)),
    ("nested product of 20 factors", {}, nested(20),
     exact_product(linear((Z, 1), constant=t) for t in range(1, 21))),
    ("a factor whose terms cancel, over 40 values", {"N": 40}, tv.prod(i, x[0] - 0.5 * x[0]),
     {(X0,) * 40: Fraction(1, 2 ** 40)}),
    ("a factor whose terms all cancel, then more", {"N": 2},
     (x[0] - x[0]) * (z + 1) * (z + 1) * (z - 1) + 3, {(): 3}),
    ("a partial product that cancels", {"N": 2},
     (x[0] + y[0]) * (x[0] - y[0]) * (x[0] + y[0]) * (z + 1),
     exact_product([linear((X0, 1), (Y0, 1)), linear((X0, 1), (Y0, -1)), linear((X0, 1), (Y0, 1)),
                    linear((Z, 1), constant=1)])),
    ("products inside a sum", {"N": 6}, tv.sum(i, tv.prod(tv.Element("k", belong_to=(0, 5)), z + i) + i * z),
     poly_add(*(poly_add(binomial_power(Z, 1, None, t, 5), {(Z,): t}) for t in range(6)))),
    ("a power of a merged product", {"N": 4}, (tv.prod(i, z + 1) * x[1]) ** 3,
     poly_mul(binomial_power(Z, 1, None, 1, 12), {(X1,) * 3: 1})),
    ("a chain of a sum and products", {"N": 2},
     (x[0] + x[1]) * (x[0] + x[1] + 1) * (2 * x[0] - x[1]) * (x[0] + x[1]),
     exact_product([linear((X0, 1), (X1, 1)), linear((X0, 1), (X1, 1), constant=1), linear((X0, 2), (X1, -1)),
                    linear((X0, 1), (X1, 1))])),
    ("5 linear forms over 12 binaries", *forms(5, 12, seed=1)),
    ("4 linear forms over 20 binaries", *forms(4, 20, seed=2)),
]


@pytest.mark.parametrize("name,data,expr,expected", SHAPES, ids=[s[0] for s in SHAPES])
def test_product_matches_the_exact_expansion(name, data, expr, expected):
    problem = tv.Problem("p")
    problem += expr
    instance = tv.Interpreter(dict(data)).eval_problem(problem, hints=[])
    got = named_terms(instance.objective, instance)
    # The data are integers or binary fractions: every coefficient is exact.
    assert got == {k: float(c) for k, c in expected.items()}
    # eval_expr gives the same function.
    names = {v.id: (v.name, tuple(v.subscripts)) for v in instance.decision_variables}
    assert named_terms(tv.Interpreter(dict(data)).eval_expr(expr), names=names) == got


def test_product_of_forms_plus_one_as_an_objective():
    w = tv.IntegerVar("w", shape=(N,), lower_bound=0, upper_bound=5)
    data, expr, expected = forms(6, 8, seed=3, plus=1, variable=w)
    problem = tv.Problem("p")
    problem += expr
    problem += tv.Constraint("c", expr <= 10)
    instance = tv.Interpreter(data).eval_problem(problem, hints=[])
    assert named_terms(instance.objective, instance) == {k: float(c) for k, c in expected.items()}
    expected_constraint = poly_add(expected, {(): -10})
    assert named_terms(instance.constraints[0].function, instance) == {
        k: float(c) for k, c in expected_constraint.items()}


def test_product_inside_a_forall_constraint():
    k = tv.Element("k", belong_to=(0, 12))
    body = tv.prod(k, x[0] + x[1] + i)
    problem = tv.Problem("p")
    problem += tv.Constraint("c", body <= 1, forall=[i])
    instance = tv.Interpreter({"N": 4}).eval_problem(problem, hints=[])
    assert [con.subscripts for con in instance.constraints] == [[0], [1], [2], [3]]
    for t, con in enumerate(instance.constraints):
        expected = poly_add(exact_product([linear((X0, 1), (X1, 1), constant=t)] * 12), {(): -1})
        assert named_terms(con.function, instance) == {key: float(c) for key, c in expected.items()}


def test_large_products_cost_their_merged_size():
    # Each needs 2^n pairs or more without merging between the factors.
    cases = [
        ({"N": 200}, tv.prod(i, x[0] + x[1]), binomial_power(X0, 1, X1, 1, 200)),
        ({}, chain(z + 1, 150), binomial_power(Z, 1, None, 1, 150)),
        ({"N": 300}, tv.prod(i, x[0] - 0.5 * x[0] - 0.25 * x[0]), {(X0,) * 300: Fraction(1, 4) ** 300}),
    ]
    for data, expr, expected in cases:
        names = {0: X0, 1: X1} if "N" in data else {0: Z}
        got = named_terms(tv.Interpreter(dict(data)).eval_expr(expr), names=names)
        assert set(got) == set(expected)
        # Binomials above 2^53 are rounded as they are summed.
        for key, c in expected.items():
            assert math.isclose(got[key], c, rel_tol=1e-13), key


def test_inexact_data_within_the_rounding_bound():
    # Coefficients not exact in binary: summed in another order, a
    # coefficient may differ from the every-pair road in its last bits, and
    # from the exact product of the data by less than the rounding bound.
    n = 12
    c = tv.Placeholder("c", ndim=1)
    d = tv.Placeholder("d", ndim=1)
    cs = [0.1 * (t + 1) for t in range(n)]
    ds = [0.3 - 0.07 * t for t in range(n)]
    problem = tv.Problem("p")
    problem += tv.prod(i, c[i] * z + d[i] * x[0] + 0.7) * (x[0] + z)
    instance = tv.Interpreter({"N": n, "c": cs, "d": ds}).eval_problem(problem, hints=[])
    got = named_terms(instance.objective, instance)
    factors = [linear((Z, cs[t]), (X0, ds[t]), constant=0.7) for t in range(n)] + [linear((X0, 1), (Z, 1))]
    exact = exact_product(factors)
    magnitude = exact_product([{key: abs(v) for key, v in f.items()} for f in factors])
    # Each coefficient is formed in fewer than 4 (n + 1) roundings of terms
    # no larger than the product of the magnitudes.
    bound = 4 * (n + 1) * Fraction(2) ** -53
    assert set(got) == set(exact)
    for key, value in exact.items():
        assert abs(Fraction(got[key]) - value) <= bound * magnitude[key], key


@pytest.mark.parametrize("name,values,expr,expected", [
    # The same outcomes as products formed without merging: an infinity, a
    # NaN, infinities of both signs, and overflow where the merged sums
    # would not (or would) overflow.
    ("inf", [1.0, math.inf, 0.0, 2.0], lambda c: tv.prod(i, c[i] * z + 1), "inf"),
    ("inf with signs", [1.0, math.inf, 0.0, 2.0], lambda c: tv.prod(i, c[i] * z - 1), "-inf"),
    ("NaN", [0.0, 1.0, math.nan, 2.0], lambda c: tv.prod(i, c[i] * z + z - 1), "NaN"),
    ("inf after a cancelling factor", [1.0, math.inf, 0.0, 2.0],
     lambda c: (x[0] - x[0] + y[0]) * z * (c[1] * x[0] + 1), "NaN"),
    ("overflow after a cancelling factor", [1e200, 1e200, 1.0, 1.0],
     lambda c: (c[0] * x[0] - c[1] * x[0] + y[0]) * z * (c[0] * x[2] + 1), "NaN"),
    ("a merged sum that would overflow", [1e308, 1e308, 0.5, 1.0],
     lambda c: (x[0] + x[1]) * (c[0] * x[0] + c[1] * x[1]) * (c[2] * x[2]),
     {(X0, X0, ("x", (2,))): 5e307, (X0, X1, ("x", (2,))): 1e308, (X1, X1, ("x", (2,))): 5e307}),
])
def test_non_finite_and_overflowing_data_give_the_same_outcome(name, values, expr, expected):
    c = tv.Placeholder("c", ndim=1)
    call = lambda: tv.Interpreter({"N": 4, "c": values}).eval_expr(expr(c))  # noqa: E731
    if isinstance(expected, str):
        raises(tv.InterpreterError, f"The evaluated function has a coefficient that is not a finite number: {expected}",
               call)
    else:
        assert named_terms(call(), names={0: X0, 1: X1, 2: ("x", (2,))}) == expected
