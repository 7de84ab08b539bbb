"""Problems whose constraint hints are kept as reference data: the models of
the benchmarks and of the hint tests, and generated one-hot and big-M
constraints with their near misses (other coefficients, senses, variable
kinds, repeated variables, constants on either side, forall lists).

Every problem is built the same way on every run, so the hints recorded for
it must come back unchanged. `generate.py` writes them; the test compares.
"""
import math
import random

import numpy as np

import tarvolin as tv

C = tv.Constraint
L = tv.NumberLit

N = tv.Placeholder("N")
P = tv.Placeholder("P", ndim=1)
W = tv.Placeholder("W", ndim=1)
i = tv.Element("i", belong_to=(0, 3))
j = tv.Element("j", belong_to=(0, 2))
k = tv.Element("k", belong_to=(0, N))
DATA = {"N": 3, "P": [0, 0, 1], "W": [1.0, 2.0, 1.0]}
INF = math.inf


def _families(tag):
    """Variables of one group of generated constraints."""
    return {
        "x": tv.BinaryVar(f"x{tag}", shape=(3,)),
        "x2": tv.BinaryVar(f"x2{tag}", shape=(3, 2)),
        "n": tv.IntegerVar(f"n{tag}", shape=(3,), lower_bound=0, upper_bound=1),
        "c": tv.ContinuousVar(f"c{tag}", shape=(3,), lower_bound=0, upper_bound=1),
    }


# Sum bodies over the index `e` of a one-hot-like sum; each gives the body
# and the forall list the constraint needs.
def _bodies(v, e):
    x, x2, n, c = v["x"], v["x2"], v["n"], v["c"]
    return [
        ("x[e]", x[e], []),
        ("2*x[e]", 2 * x[e], []),
        ("x[e]*0.5", x[e] * 0.5, []),
        ("-x[e]", -x[e], []),
        ("n[e]", n[e], []),
        ("c[e]", c[e], []),
        ("x[P[e]]", x[P[e]], []),
        ("x[e]+x[e]", x[e] + x[e], []),
        ("x[e]*x[e]", x[e] * x[e], []),
        ("W[e]*x[e]", W[e] * x[e], []),
        ("x[e]+1", x[e] + 1, []),
        ("x2[e,j]", x2[e, j], [j]),
        ("x[e]+n[e]", x[e] + n[e], []),
    ]


def _indices():
    # Non-finite constants reach detection only where evaluation allows
    # them: in a condition.
    return [("i", i, i), ("i!=1", (i, i != 1), i), ("k", k, k), ("i<inf", (i, i < INF), i),
            ("i!=-inf", (i, i != -INF), i)]


_SENSES = ["==", "<=", ">="]


def _compare(lhs, sense, rhs):
    if sense == "==":
        return lhs == rhs
    if sense == "<=":
        return lhs <= rhs
    return lhs >= rhs


def one_hot_like(rng, v, number):
    """One generated constraint near the one-hot form: description and constraint."""
    index_name, index, e = rng.choice(_indices())
    body_name, body, forall = rng.choice(_bodies(v, e))
    if rng.random() < 0.1:
        index_name, index = "[i,j]", [i, j]
        body_name, body, forall = "x2[i,j]", v["x2"][i, j], []
    total = tv.sum(index, body)
    a = rng.choice([1, 1, 1, 2, -1, 0.5])
    b = rng.choice([0, 0, 0, 1, -1])
    r = rng.choice([1, 1, 1, 2, 0, -1, 3, 0.5])
    sense = rng.choice(_SENSES + ["=="] * 2)
    lhs = total if a == 1 else a * total
    lhs = lhs if b == 0 else lhs + b
    swapped = rng.random() < 0.3
    rhs = r
    if swapped:
        flipped = {"==": "==", "<=": ">=", ">=": "<="}[sense]
        comparison = _compare(L(rhs), flipped, lhs)
    elif rng.random() < 0.2:
        # The constant moved over: lhs - r (op) 0.
        comparison = _compare(lhs - r, sense, 0)
    else:
        comparison = _compare(lhs, sense, rhs)
    what = f"{a}*sum({index_name}, {body_name})+{b} {sense} {r}{' swapped' if swapped else ''}"
    return what, C(f"c{number:04d}", comparison, forall=forall)


def _big_m_families(tag):
    return {
        "x": tv.BinaryVar(f"xb{tag}", shape=(3,)),
        "y": tv.ContinuousVar(f"y{tag}", shape=(3,), lower_bound=0, upper_bound=10),
        "yneg": tv.ContinuousVar(f"yn{tag}", shape=(3,), lower_bound=-1, upper_bound=10),
        "yb": tv.BinaryVar(f"yb{tag}", shape=(3,)),
        "yi": tv.IntegerVar(f"yi{tag}", shape=(3,), lower_bound=0, upper_bound=10),
        "y5": tv.ContinuousVar(f"y5{tag}", shape=(3,), lower_bound=0, upper_bound=5),
    }


def big_m_group(rng, tag):
    """An at-most-one constraint and one or two big-M-like constraints on its
    variable: descriptions and constraints."""
    v = _big_m_families(tag)
    x = v["x"]
    with_condition = rng.random() < 0.25
    index = (i, i != 1) if with_condition else i
    binary_form = rng.choice(["sum <= 1"] * 6 + ["sum == 1", "sum >= 1", "2*sum <= 2", "1 >= sum", "sum <= 2"])
    total = tv.sum(index, x[i])
    binary = {
        "sum <= 1": lambda: total <= 1, "sum == 1": lambda: total == 1, "sum >= 1": lambda: total >= 1,
        "2*sum <= 2": lambda: 2 * total <= 2, "1 >= sum": lambda: L(1) >= total, "sum <= 2": lambda: total <= 2,
    }[binary_form]()
    out = [(f"binary {binary_form}{' cond' if with_condition else ''}", C(f"b{tag}", binary, forall=[]))]
    for m in range(rng.choice([1, 1, 1, 2])):
        yname = rng.choice(["y"] * 5 + ["yneg", "yb", "yi", "y5"])
        y = v[yname]
        big = rng.choice([10, 10, 10, 5, 1, 20, -10])
        form = rng.choice(["y<=M*x", "y<=x*M", "M*x>=y", "y-M*x<=0", "-M*x+y<=0", "0>=y-M*x", "0<=M*x-y",
                           "y==M*x", "y>=M*x", "y<=M*x+1", "y+0<=M*x"])
        forall_name = rng.choice(["i"] * 4 + ["i!=1", "none", "k"])
        e = k if forall_name == "k" else i
        ye, xe = (y[0], x[0]) if forall_name == "none" else (y[e], x[e])
        comparison = {
            "y<=M*x": lambda: ye <= big * xe, "y<=x*M": lambda: ye <= xe * big, "M*x>=y": lambda: big * xe >= ye,
            "y-M*x<=0": lambda: ye - big * xe <= 0, "-M*x+y<=0": lambda: -big * xe + ye <= 0,
            "0>=y-M*x": lambda: L(0) >= ye - big * xe, "0<=M*x-y": lambda: L(0) <= big * xe - ye,
            "y==M*x": lambda: ye == big * xe, "y>=M*x": lambda: ye >= big * xe,
            "y<=M*x+1": lambda: ye <= big * xe + 1, "y+0<=M*x": lambda: ye + 0 <= big * xe,
        }[form]()
        forall = {"i": [i], "i!=1": [(i, i != 1)], "none": [], "k": [k]}[forall_name]
        out.append((f"big-M {form} {yname} M={big} forall {forall_name}", C(f"m{tag}_{m}", comparison, forall=forall)))
    return out


def _problem(name, constraints):
    p = tv.Problem(name)
    for c in constraints:
        p += c
    return p


def generated_groups(seed=30, one_hot_count=800, big_m_groups=200, group_size=25):
    """(name, problem, data, descriptions) of the generated constraints."""
    rng = random.Random(seed)
    groups = []
    number = 0
    for g in range(0, one_hot_count, group_size):
        v = _families(f"g{g}")
        made = [one_hot_like(rng, v, number + t) for t in range(min(group_size, one_hot_count - g))]
        number += len(made)
        p = _problem(f"one_hot_{g}", [c for _, c in made])
        p += tv.sum(i, v["x"][i])
        groups.append((f"one_hot_{g}", p, DATA, [w for w, _ in made]))
    per_problem = 10
    for g in range(0, big_m_groups, per_problem):
        made = []
        for t in range(g, min(big_m_groups, g + per_problem)):
            made += big_m_group(rng, f"{t:03d}")
        p = _problem(f"big_m_{g}", [c for _, c in made])
        groups.append((f"big_m_{g}", p, DATA, [w for w, _ in made]))
    return groups


def _bench_models():
    import importlib.util
    import os

    bench = os.path.join(os.path.dirname(__file__), "..", "..", "..", "bench")
    models = []

    def load(name):
        spec = importlib.util.spec_from_file_location(f"bench_{name}", os.path.join(bench, f"{name}.py"))
        module = importlib.util.module_from_spec(spec)
        import sys

        sys.path.insert(0, bench)
        try:
            spec.loader.exec_module(module)
        finally:
            sys.path.remove(bench)
        return module

    rng = np.random.default_rng(0)
    hints = load("hints")
    models.append(("bench_hints", hints.model(2), {"n": 6, "m": 3, "w": rng.uniform(1, 5, 6), "cap": [10.0, 12.0, 8.0]}))
    assignment = load("assignment")
    models.append(("bench_assignment", assignment.model(), {"c": rng.uniform(0, 1, (5, 5))}))
    fac = load("fac")
    models.append(("bench_fac", fac.model(), {"G": 3, "F": 3, "M": 2 * 2**0.5}))
    knapsack = load("knapsack")
    models.append(("bench_knapsack", knapsack.model(), {"v": rng.uniform(1, 10, 8), "w": rng.uniform(1, 10, 8), "W": 8}))
    lqcp = load("lqcp")
    size = 4
    models.append(("bench_lqcp", lqcp.model(), {"m": size, "n": size, "dx": 1 / size, "dt": 1.58 / size,
                                                "h2": 1 / size**2, "a": 0.001,
                                                "yt": 0.5 * (1 - (np.arange(size + 1) / size) ** 2)}))
    return models


def _hint_test_models():
    """The constraints of the hint tests, each problem as those tests build it."""
    import os
    import sys

    here = os.path.join(os.path.dirname(__file__), "..")
    sys.path.insert(0, here)
    try:
        import test_constraint_hints as t
    finally:
        sys.path.remove(here)
    lists = [("one_hot_" + what, cs) for what, cs, _ in t.ONE_HOT]
    lists += [("sos1_" + what, [C("b", tv.sum(i, t.x[i]) <= 1, forall=[])] + big_m) for what, big_m, _ in t.SOS1_BIG_M]
    for what, kind, comparison in t.VARIANTS:
        if kind == "one-hot":
            lists.append(("variant_" + what, [C("c", comparison, forall=[])]))
        else:
            lists.append(("variant_" + what, [C("b", t.SUM <= 1, forall=[]), C("m", comparison, forall=[t.i])]))
    lists.append(("repeated", [C("b", tv.sum(t.i, t.x[t.P[t.i]]) <= 1, forall=[]),
                               C("m", t.y[t.P[t.i]] <= t.x[t.P[t.i]] * 10, forall=[t.i]),
                               C("c", tv.sum(t.i, t.x[t.P[t.i]]) == 1, forall=[]),
                               C("d", tv.sum(t.i, t.x2[t.i, t.j]) == 1, forall=[t.j])]))
    for what, binary, big_m in t.BIG_M_SUBSCRIPTS:
        lists.append(("subscripts_" + what, [binary(), big_m()]))
    b = C("b", tv.sum((t.i, t.i != 1), t.x[t.i]) <= 1, forall=[])
    lists.append(("condition_both", [b, C("m", t.y[t.i] <= t.x[t.i] * 10, forall=[(t.i, t.i != 1)]),
                                     C("m2", t.y[t.i] <= t.x[t.i] * 10, forall=[t.i])]))
    out = []
    for name, constraints in lists:
        p = tv.Problem("p")
        p += tv.sum(t.i, t.x[t.i])
        for c in constraints:
            p += c
        out.append((name, p, dict(t.DATA)))
    return out


def all_problems():
    """(name, problem, data) of every problem of the reference data, in order."""
    out = [(name, p, data) for name, p, data in _bench_models()]
    out += _hint_test_models()
    out += [(name, p, data) for name, p, data, _ in generated_groups()]
    return out


def record(problem, data):
    """What evaluation gives about hints: the one-hot and SOS1 records, the
    derived constraints, and the names of the hinted constraints; or the
    error text when evaluation fails."""
    try:
        inst = tv.Interpreter(dict(data)).eval_problem(problem)
    except tv.InterpreterError as error:
        return {"error": str(error)}
    names = {c.id: [c.name, list(c.subscripts)] for c in inst.constraints}
    hints = inst.constraint_hints
    one_hot = [[h.id, list(h.variables)] for h in hints.one_hot_constraints]
    sos1 = [[h.binary_constraint_id, list(h.big_m_constraint_ids), list(h.variables)] for h in hints.sos1_constraints]
    hinted = sorted({h[0] for h in one_hot} | {h[0] for h in sos1} | {m for h in sos1 for m in h[1]})
    derived = [[c.id, c.name, list(c.subscripts), sorted(c.parameters.items()), int(c.equality), str(c.function)]
               for c in inst.constraints if c.name.startswith("tarvolin.")]
    return {"one_hot": one_hot, "sos1": sos1, "derived": derived, "names": [[cid] + names[cid] for cid in hinted]}
