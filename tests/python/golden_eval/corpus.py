"""A fixed corpus of evaluations whose OMMX bytes must not change.

Every case evaluates one or more models and yields its outcomes: the exact
bytes this library hands to `ommx` (captured at `from_bytes`), or the type and
text of the error raised. `collect()` runs them all in a fixed order; the
same build gives the same result on every run.
"""
import contextlib
import hashlib
import math
import os
import sys

import numpy as np
import ommx.v1 as v1

import tarvolin as tv

BENCH = os.path.join(os.path.dirname(__file__), "..", "..", "..", "bench")


@contextlib.contextmanager
def captured_bytes():
    """Collects every message handed to ommx's from_bytes, in order."""
    seen = []
    saved = {}
    for cls in (v1.Instance, v1.Constraint, v1.Function):
        original = cls.__dict__["from_bytes"]
        saved[cls] = original
        parse = original.__get__(None, cls)

        def capture(data, _parse=parse, _name=cls.__name__):
            seen.append((_name, bytes(data)))
            return _parse(data)

        setattr(cls, "from_bytes", staticmethod(capture))
    try:
        yield seen
    finally:
        for cls, original in saved.items():
            setattr(cls, "from_bytes", original)


def outcome(call):
    """The messages a call hands to ommx, or its error as "Type: text"."""
    with captured_bytes() as seen:
        try:
            call()
        except Exception as error:  # noqa: BLE001 - the error is the outcome
            return {"error": f"{type(error).__name__}: {error}", "before": [digest(m) for m in seen]}
    return {"messages": [digest(m) for m in seen]}


def digest(message):
    name, data = message
    return f"{name}:{len(data)}:{hashlib.sha256(data).hexdigest()}"


# ---------------------------------------------------------------- hand-written models

def placeholders():
    return dict(
        N=tv.Placeholder("N", dtype=tv.DataType.INTEGER),
        a=tv.Placeholder("a"),
        A=tv.Placeholder("A", ndim=2),
        R=tv.Placeholder("R", ndim=1),
        lb=tv.Placeholder("lb", ndim=1),
        ub=tv.Placeholder("ub", ndim=1),
        J=tv.Placeholder("J", ndim=2),
    )


DATA = {
    "N": 4, "a": 2.5, "A": [[1, 2, 0], [3, 4, 1]], "R": [1, 1, 2, 0],
    "lb": [0, -1, 2, 0.5], "ub": [3, 1, 2, 7.25], "J": tv.JaggedArray([[0, 2], [1], [3, 0, 1], [2]]),
    "neg": -1, "nan": math.nan, "big": 1e308,
}


def hand_expressions(p):
    N, a, A, R, lb, ub = (p[k] for k in ("N", "a", "A", "R", "lb", "ub"))
    i = tv.Element("i", belong_to=(0, N))
    j = tv.Element("j", belong_to=(0, 3))
    x = tv.BinaryVar("x", shape=(N,))
    y = tv.ContinuousVar("y", shape=(N,), lower_bound=lb, upper_bound=ub)
    z = tv.IntegerVar("z", shape=(2, 3), lower_bound=-a, upper_bound=A[0, 1] + 1)
    s = tv.SemiIntegerVar("s", lower_bound=1, upper_bound=a)
    c = tv.SemiContinuousVar("c", shape=(N,), lower_bound=R[0], upper_bound=a * 2)
    return [
        ("linear sum", tv.sum(i, (i + 1) * x[i])),
        ("conditional sum", tv.sum((i, i != 2), R[i] * y[i]) + a),
        ("nested sums", tv.sum([i, j], A[i % 2, j] * x[i] * z[i % 2, j])),
        ("power", (y[0] + 2 * y[1] - 1) ** 3),
        ("product", tv.prod(j, x[j] + 1)),
        ("product with condition", tv.prod((i, i < 3), y[i] - R[i])),
        ("all five kinds", x[0] + y[1] + z[1, 2] + s + c[3]),
        ("constant", tv.abs(a - 5) + tv.ceil(a) + tv.floor(a) + tv.log2(8) + N % 3),
        ("cancel", y[0] - y[0] + 0 * x[1]),
        ("signed zero", -0.0 * a),
        ("min of data", tv.min(a, N) * y[2] + tv.max(R[0], R[2])),
        ("array length", A.len_at(0) * y[0] + A.len_at(1)),
        ("quadratic", tv.sum(i, y[i] * y[(i + 1) % N]) + x[0] * x[0]),
        ("error power", y[0] ** 1.5),
        ("error subscript", x[N]),
        ("error missing", tv.Placeholder("missing") * y[0]),
        ("error negative subscript", x[tv.Placeholder("neg")]),
        ("error nan coefficient", tv.Placeholder("nan") * y[0]),
        ("error overflow", tv.Placeholder("big") * 10 * y[0]),
        ("error dimension mismatch", tv.Placeholder("R") * y[0]),
    ]


def hand_constraints(p):
    N, a, A, R, lb, ub, J = (p[k] for k in ("N", "a", "A", "R", "lb", "ub", "J"))
    i = tv.Element("i", belong_to=(0, N))
    j = tv.Element("j", belong_to=(0, 3))
    row = tv.Element("row", belong_to=A)
    v = tv.Element("v", belong_to=row)
    r = tv.Element("r", belong_to=R)
    k = tv.Element("k", belong_to=(0, J[i].len_at(0)))
    x = tv.BinaryVar("x", shape=(N,))
    y = tv.ContinuousVar("y", shape=(N,), lower_bound=lb, upper_bound=ub)
    w = tv.IntegerVar("w", shape=(N, 3), lower_bound=0, upper_bound=5)
    C = tv.Constraint
    return [
        ("plain", C("c", x[i] + y[i] <= 3, forall=[i])),
        ("no forall", C("g", 2 * y[0] >= 4 + a, forall=[])),
        ("equality", C("e", tv.sum(i, x[i]) == 1)),
        ("forall with condition", C("c", x[i] + w[i, j] <= R[i], forall=[(i, i != 1), (j, j <= i)])),
        ("two conditions", C("c", w[i, j] >= 1, forall=[(i, i % 2 == 0), (j, (j > 0) | (i == 0))])),
        ("repeated points", C("c", r * y[0] <= 3, forall=[r])),
        ("array elements", C("d", v * y[0] <= 0, forall=[v, row])),
        ("jagged", C("jag", tv.sum(k, J[i, k] * w[i, k]) <= 2, forall=[i])),
        ("jagged forall", C("jf", w[i, k] - J[i, k] >= 0, forall=[i, k])),
        ("quadratic", C("q", y[i] * y[i] + x[i] * y[0] <= a, forall=[i])),
        ("empty range", C("e", y[i] <= 0, forall=[(i, i > 100)])),
        ("error negative subscript", C("u", y[i - 1] <= 0, forall=[i])),
        ("error infeasible subscript", C("o", x[i + 1] <= 0, forall=[i])),
    ]


def hand_problems(p):
    N, a, A, R, lb, ub, J = (p[k] for k in ("N", "a", "A", "R", "lb", "ub", "J"))
    i = tv.Element("i", belong_to=(0, N))
    j = tv.Element("j", belong_to=(0, 3))
    k = tv.Element("k", belong_to=(0, J[i].len_at(0)))
    x = tv.BinaryVar("x", shape=(N, 3))
    y = tv.ContinuousVar("y", shape=(N,), lower_bound=lb, upper_bound=ub)
    z = tv.IntegerVar("z", lower_bound=0, upper_bound=a)
    s = tv.SemiIntegerVar("s", shape=(2,), lower_bound=1, upper_bound=N)
    c = tv.SemiContinuousVar("c", lower_bound=0.5, upper_bound=a)
    problems = []

    q = tv.Problem("mixed", sense=tv.ProblemSense.MAXIMIZE)
    q += tv.sum([i, j], (i + j) * x[i, j]) + z + s[0] + c - tv.sum(i, y[i] ** 2)
    q += tv.Constraint("one", tv.sum(j, x[i, j]) == 1, forall=[i])
    q += tv.Constraint("cap", tv.sum((i, i != 0), R[i] * x[i, 0]) <= a, forall=[])
    q += tv.Constraint("link", y[i] - ub[i] * x[i, 1] <= 0, forall=[(i, R[i] > 0)])
    q += tv.Constraint("jag", tv.sum(k, J[i, k] * x[i, k]) + s[1] >= 1, forall=[i])
    q += tv.Constraint("sos", tv.sum(i, x[i, 2]) <= 1, forall=[])
    problems.append(("mixed", q))

    q = tv.Problem("quadratic")
    q += tv.sum(i, (y[i] - R[i]) ** 2)
    q += tv.Constraint("ball", tv.sum(i, y[i] * y[i]) <= 10, forall=[])
    q += tv.Constraint("cube", y[0] ** 3 >= -1, forall=[])
    problems.append(("quadratic", q))

    q = tv.Problem("")
    problems.append(("empty", q))

    q = tv.Problem("bad bounds")
    bad = tv.IntegerVar("bad", lower_bound=0.2, upper_bound=0.8)
    q += bad
    problems.append(("error bounds", q))

    q = tv.Problem("penalty")
    q += z
    q += tv.CustomPenaltyTerm("t", z)
    problems.append(("error penalty", q))

    return problems


def hand_cases():
    p = placeholders()
    cases = []
    for name, expr in hand_expressions(p):
        cases.append((f"expr/{name}", lambda e=expr: tv.Interpreter(dict(DATA)).eval_expr(e)))
    for name, constraint in hand_constraints(p):
        cases.append((f"constraint/{name}", lambda c=constraint: tv.Interpreter(dict(DATA)).eval_constraints(c)))
    for name, problem in hand_problems(p):
        for hints in (None, [], ["SOS1"]):
            cases.append((f"problem/{name}/hints={hints}",
                          lambda q=problem, h=hints: tv.Interpreter(dict(DATA)).eval_problem(q, hints=h)))

    # One interpreter across calls: ids continue, and a changed definition is refused.
    def shared():
        it = tv.Interpreter(dict(DATA))
        i = tv.Element("i", belong_to=(0, p["N"]))
        x = tv.BinaryVar("x", shape=(p["N"],))
        it.eval_constraints(tv.Constraint("c", x[i] <= 1, forall=[i]))
        it.eval_constraints(tv.Constraint("c", x[i] <= 1, forall=[(i, i > 1)]))
        it.eval_expr(tv.sum(i, x[i]))
        it.eval_constraints(tv.Constraint("c", x[i] >= 1, forall=[i]))
    cases.append(("shared interpreter", shared))

    def kind_clash():
        it = tv.Interpreter(dict(DATA))
        it.eval_expr(tv.BinaryVar("v"))
        it.eval_expr(tv.IntegerVar("v", lower_bound=0, upper_bound=1))
    cases.append(("kind clash", kind_clash))
    return cases


# ---------------------------------------------------------------- bench models

def bench_cases():
    sys.path.insert(0, os.path.abspath(BENCH))
    try:
        import assignment
        import fac
        import knapsack
        import lqcp
    finally:
        sys.path.pop(0)
    rng = np.random.default_rng(0)
    n = 50
    knap = {"v": rng.uniform(1, 10, n), "w": rng.uniform(1, 10, n), "W": n}
    assign = {"c": rng.uniform(0, 1, (7, 7))}
    size = 6
    dx = 1.0 / size
    lq = {"m": size, "n": size, "dx": dx, "dt": 1.58 / size, "h2": dx * dx, "a": 0.001,
          "yt": 0.5 * (1 - (np.arange(size + 1) * dx) ** 2)}
    models = [("knapsack", knapsack.model(), knap), ("assignment", assignment.model(), assign),
              ("fac", fac.model(), {"G": 3, "F": 3, "M": 2 * 2**0.5}), ("lqcp", lqcp.model(), lq)]
    cases = []
    for name, problem, data in models:
        for hints in (None, []):
            cases.append((f"bench/{name}/hints={hints}",
                          lambda q=problem, d=data, h=hints: tv.Interpreter(dict(d)).eval_problem(q, hints=h)))
    return cases


# ---------------------------------------------------------------- random models

def random_problems():
    N = tv.Placeholder("N", dtype=tv.DataType.INTEGER)
    v = tv.Placeholder("v", shape=(None,))
    w = tv.Placeholder("w", shape=(N + 2,))
    W = tv.Placeholder("W")
    C = tv.Placeholder("C", shape=(None, None))
    J = tv.Placeholder("J", shape=(None, None), jagged=True, dtype=tv.DataType.INTEGER)
    lo = tv.Placeholder("lo", shape=(N,))
    hi = tv.Placeholder("hi", shape=(N,))
    S = tv.Placeholder("S", shape=(N,), dtype=tv.DataType.INTEGER)

    n = v.len_at(0)
    i = tv.Element("i", belong_to=(0, n))
    knap = tv.Problem("knapsack", sense=tv.ProblemSense.MAXIMIZE)
    x = tv.BinaryVar("x", shape=(n,))
    knap += tv.sum(i, v[i] * x[i])
    knap += tv.Constraint("capacity", tv.sum(i, w[i] * x[i]) <= W, forall=[])

    r = C.len_at(0)
    c = C.len_at(1)
    a = tv.Element("a", belong_to=(0, r))
    b = tv.Element("b", belong_to=(0, c))
    xa = tv.BinaryVar("x", shape=(r, c))
    assign = tv.Problem("assignment")
    assign += tv.sum([a, b], C[a, b] * xa[a, b])
    assign += tv.Constraint("row", tv.sum(b, xa[a, b]) == 1, forall=[a])
    assign += tv.Constraint("col", tv.sum((a, C[a, b] > 0), xa[a, b]) <= 1, forall=[(b, b != 1)])

    rows = J.len_at(0)
    p = tv.Element("p", belong_to=(0, rows))
    q = tv.Element("q", belong_to=(0, J[p].len_at(0)))
    xj = tv.IntegerVar("x", shape=(rows, 6), lower_bound=0, upper_bound=J.len_at(0))
    jag = tv.Problem("jagged")
    jag += tv.sum([p, q], J[p, q] * xj[p, q])
    jag += tv.Constraint("row", tv.sum(q, xj[p, q]) >= J[p, 0], forall=[p])
    jag += tv.Constraint("cell", xj[p, q] <= J[p, q] + 1, forall=[p, (q, q != p)])

    k = tv.Element("k", belong_to=(0, N))
    m = tv.Element("m", belong_to=(0, N))
    y = tv.ContinuousVar("y", shape=(N,), lower_bound=lo, upper_bound=hi)
    z = tv.IntegerVar("z", shape=(N,), lower_bound=S, upper_bound=N + 3)
    si = tv.SemiIntegerVar("si", shape=(N,), lower_bound=1, upper_bound=N + 2)
    sc = tv.SemiContinuousVar("sc", lower_bound=0.5, upper_bound=N)
    xb = tv.BinaryVar("xb", shape=(N, N))
    kinds = tv.Problem("kinds", sense=tv.ProblemSense.MAXIMIZE)
    kinds += tv.sum(k, y[k] + 2 * z[k] - si[k]) + sc + tv.sum((k, k % 2 == 0), lo[k] * y[k] ** 2)
    kinds += tv.Constraint("link", y[k] - lo[k] * xb[k, m] <= S[m], forall=[k, (m, m < k)])
    kinds += tv.Constraint("onehot", tv.sum(m, xb[k, m]) == 1, forall=[k])
    kinds += tv.Constraint("prod", tv.prod((m, m < 2), y[m] + 1) <= sc, forall=[])
    kinds += tv.Constraint("pow", (y[k] - z[k]) ** 2 <= 4, forall=[(k, lo[k] > 0)])

    T = tv.Placeholder("T", shape=(N,), dtype=tv.DataType.INTEGER)
    t = tv.Element("t", belong_to=T)
    bad = tv.Problem("errors")
    xe = tv.BinaryVar("x", shape=(N,))
    bad += tv.sum(k, xe[k])
    # Fails when a value of T lies outside x's range.
    bad += tv.Constraint("c", xe[t] <= 1, forall=[t])
    return [("knapsack", knap), ("assignment", assign), ("jagged", jag), ("kinds", kinds), ("errors", bad)]


RANDOM_SEEDS = 60
OPTIONS = {
    "N": {"value": range(1, 7)}, "S": {"value": range(0, 3)}, "T": {"value": range(0, 6)},
    "lo": {"value": (-3, -1)}, "hi": {"value": (1, 4)},
    "J": {"value": range(0, 5), "size": range(1, 6)},
    "W": {"value": range(1, 20)},
}


def random_cases():
    cases = []
    for name, problem in random_problems():
        for seed in range(RANDOM_SEEDS):
            hints = None if seed % 3 else []
            cases.append((f"random/{name}/{seed}",
                          lambda q=problem, s=seed, h=hints: q.generate_random_instance(
                              options=OPTIONS, seed=s, hints=h)))
        # The same models through user data, constraint by constraint.
        for seed in range(0, RANDOM_SEEDS, 10):
            def by_parts(q=problem, s=seed):
                data = q.generate_random_dataset(options=OPTIONS, seed=s)
                it = tv.Interpreter(data)
                it.eval_expr(q.objective)
                for constraint in q.constraints.values():
                    it.eval_constraints(constraint)
            cases.append((f"random/{name}/{seed}/parts", by_parts))
    return cases

# ---------------------------------------------------------------- products and conditional foralls

PRODUCT_DATA = {
    "N": 8, "M": 3,
    "c": [0.3, 0.0, 1.7, -2.5, 0.0, 1e-200, 3.0, -0.0],
    "tiny": [1e-200, 1e-200, 2.0, 1.0, 1.0, 1.0, 1.0, 1.0],
    "huge": [1e200, 1e200, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0],
    "inf": [1.0, math.inf, 0.0, 2.0, 1.0, 1.0, 1.0, 1.0],
    "nan": [0.0, 1.0, math.nan, 2.0, 1.0, 1.0, 1.0, 1.0],
    "over": [1e200, 0.0, -2.0, -0.0, -1e200, -0.0, 0.0, 0.0],
    "L": [2, 0, 3, 1, 2, 0, 1, 3],
    "A": [[1, 0, 1, 0, 0, 1, 0, 1], [0, 0, 1, 1, 0, 0, 0, 0], [1, 1, 0, 0, 1, 0, 0, 1],
          [0, 1, 0, 0, 0, 0, 1, 0], [1, 0, 1, 0, 0, 0, 0, 1], [0, 0, 0, 0, 1, 0, 0, 0],
          [0, 1, 0, 1, 0, 0, 0, 1], [1, 0, 1, 0, 1, 0, 1, 0]],
    "S": [[1, 2], [0], [3, 1, 2], [2, 5]],
    "K": [1, 2, 0, 3, 1, 2],
}


def product_forall_cases():
    N, M = tv.Placeholder("N", dtype=tv.DataType.INTEGER), tv.Placeholder("M", dtype=tv.DataType.INTEGER)
    c, tiny, huge, inf, nan, over = (tv.Placeholder(k, ndim=1) for k in ("c", "tiny", "huge", "inf", "nan", "over"))
    L, K = tv.Placeholder("L", ndim=1), tv.Placeholder("K", ndim=1)
    A, S = tv.Placeholder("A", ndim=2), tv.Placeholder("S", ndim=2)
    i = tv.Element("i", belong_to=(0, N))
    j = tv.Element("j", belong_to=(0, N))
    k = tv.Element("k", belong_to=(0, M))
    kk = tv.Element("kk", belong_to=(0, M))
    m = tv.Element("m", belong_to=(0, L[i]))
    r = tv.Element("r", belong_to=L)
    n = tv.Element("n", belong_to=(0, K[i]))
    h = tv.Element("h", belong_to=(0, 3))
    row = tv.Element("row", belong_to=S)
    v = tv.Element("v", belong_to=row)
    x = tv.BinaryVar("x", shape=(N,))
    y = tv.BinaryVar("y", shape=(N,))
    z = tv.IntegerVar("z", shape=(N,), lower_bound=-3, upper_bound=3)
    w = tv.ContinuousVar("w", shape=(N, N), lower_bound=0, upper_bound=1)

    chain = x[0]
    for t in range(1, 8):
        chain = chain * x[t]
    nested = x[7]
    for t in range(6, -1, -1):
        nested = x[t] * (c[t] + 1 + (t + 0.5) * nested)
    zero_nested = x[0] * (c[1] * x[1] * x[2] - 3) * 0.1 * x[3] * (c[4] * x[4] + 0.7) * y[0]
    expressions = [
        ("binaries", tv.prod(i, x[i])),
        ("chain", chain),
        ("nested", nested),
        ("pairs", tv.prod(i, (i + 1.5) * x[i] + c[i] * y[i] - 0.25)),
        ("data zeros", tv.prod(i, c[i] * x[i] + 1)),
        ("data zero vanishes", tv.prod(i, c[i] * x[i])),
        ("zero in nested factor", zero_nested),
        ("zero factors summed", tv.sum(j, tv.prod(k, c[j] * x[k] * y[j] + c[k]) * z[j])),
        ("scaled integers", tv.prod(i, 2 * z[i]) * tv.prod(i, z[i] - 1)),
        ("underflow", tv.prod(i, tiny[i] * x[i] + 1)),
        ("underflow vanishes", tv.prod((i, i < 2), tiny[i] * x[i])),
        ("overflow", tv.prod((i, i < 2), huge[i] * x[i] + 1)),
        ("inf", tv.prod(i, inf[i] * x[i] + 1)),
        ("inf times zero", tv.prod(i, inf[i] * x[i])),
        ("inf times zero constant", tv.prod((i, i < 3), inf[i] * x[i] + inf[i])),
        ("nan", tv.prod(i, nan[i] * x[i] + 1)),
        ("nan alone", tv.prod((i, i < 3), nan[i] * x[i])),
        # Overflow inside the inner products, then zeros of the outer one.
        ("overflow in nested products",
         tv.prod(k, x[1] + z[5] + x[3] + tv.prod(kk, over[kk + 4] * x[kk] + x[1]) + over[k + 4] * x[k] + 1.5)),
        ("inf after zero constants", (1 + c[1] * x[0]) * (1 + x[1]) * (inf[1] * x[5] + x[3]) * x[6]),
        ("power of sum", (x[0] + 2 * y[1] - 1) ** 5),
        ("power with zero term", (c[1] * x[0] + y[1] + 0.5) ** 4),
        ("power of zero base", (c[1] * x[0]) ** 3),
        ("power with inf", (inf[1] * x[0] + y[1]) ** 3),
        ("power of product", (x[0] * y[0] + c[2]) ** 2 * tv.prod(k, x[k] + y[k])),
        ("product of squares", tv.prod(k, (x[k] - c[k]) ** 2)),
    ]
    forall_constraints = [
        ("edges", tv.Constraint("e", x[i] + x[j] <= 1, forall=[i, (j, A[i, j] == 1)])),
        ("first condition", tv.Constraint("f", x[i] - w[i, j] <= 0, forall=[(i, L[i] > 1), j])),
        ("middle condition", tv.Constraint("g", w[i, j] + x[k] <= 1, forall=[i, (j, A[i, j] == 1), k])),
        ("last condition", tv.Constraint("h", w[i, j] <= c[k], forall=[i, j, (k, k == i % 3)])),
        ("every condition", tv.Constraint("a", w[i, j] <= k, forall=[(i, i > 2), (j, j < i), (k, k != j % 3)])),
        ("nothing kept", tv.Constraint("n", x[i] + x[j] <= 0, forall=[i, (j, j > N)])),
        ("nothing kept late", tv.Constraint("n", x[i] + x[j] + x[k] <= 0, forall=[(i, i < 2), j, (k, k > 5)])),
        ("dependent set", tv.Constraint("d", w[i, m] <= 1, forall=[(i, i != 3), (m, m + i > 2)])),
        ("dependent set late", tv.Constraint("d", w[m, i] >= 0, forall=[i, (m, A[i, m] == 0)])),
        ("element sets", tv.Constraint("s", x[v] <= 1, forall=[(row, row[0] != 0), (v, v > 1)])),
        ("repeated points", tv.Constraint("r", r * x[i] <= 1, forall=[(r, r > 0), (i, i < r)])),
        ("error in a condition", tv.Constraint("x", x[i] + x[j] <= 1, forall=[i, (j, A[i, j + i] == 1)])),
        ("error in two conditions", tv.Constraint("x", x[i] + x[j] <= 1, forall=[(i, L[i + 6] > 0), (j, A[j + 6, i] > 0)])),
        ("error in a condition and a later set",
         tv.Constraint("x", x[i] + w[i, n] <= 1, forall=[(i, L[i + 5] > 0), (n, n >= 0)])),
        ("error in a later set only", tv.Constraint("x", x[i] + w[i, n] <= 1, forall=[(i, i < 9), (n, n >= 0)])),
        ("error in a condition and an earlier set",
         tv.Constraint("x", x[i] + w[i, n] <= 1, forall=[n, (i, L[i + 5] > 0)])),
        ("error in a later condition and a set",
         tv.Constraint("x", x[i] + w[i, n] <= 1, forall=[(i, i != 1), (n, L[n + i + 5] > 0)])),
        ("error in a condition and the body", tv.Constraint("x", x[i + 7] <= 1, forall=[(i, L[i + 7] > 0)])),
        ("error in a condition of an element set", tv.Constraint("x", x[v] <= 1, forall=[(row, S[1, 1] > 0), (v, S[v, 0] > 0)])),
        ("product body", tv.Constraint("p", tv.prod(k, x[k + i] + c[i] * y[k]) <= 1, forall=[(i, i < 5)])),
    ]
    cases = []
    for name, expr in expressions:
        cases.append((f"products/expr/{name}", lambda e=expr: tv.Interpreter(dict(PRODUCT_DATA)).eval_expr(e)))
        q = tv.Problem("products")
        q += expr
        q += tv.Constraint("in a forall", expr + x[h] <= 2, forall=[(h, h != 1)])
        cases.append((f"products/problem/{name}",
                      lambda q=q: tv.Interpreter(dict(PRODUCT_DATA)).eval_problem(q, hints=[])))
    for name, constraint in forall_constraints:
        cases.append((f"foralls/{name}",
                      lambda con=constraint: tv.Interpreter(dict(PRODUCT_DATA)).eval_constraints(con)))
        q = tv.Problem("foralls")
        q += tv.sum(i, x[i])
        q += constraint
        cases.append((f"foralls/problem/{name}",
                      lambda q=q: tv.Interpreter(dict(PRODUCT_DATA)).eval_problem(q)))
    return cases


# ---------------------------------------------------------------- products with shared monomials

SHARED_DATA = dict(PRODUCT_DATA, big=[1e308, 1e308, 0.5, 1.0, 1.0, 1.0, 1.0, 1.0])


def shared_monomial_cases():
    """Products of three or more factors whose partial products repeat
    monomials: with integer data, with data not exact in binary, and with
    NaN, infinities and overflow from the data."""
    N, M = tv.Placeholder("N", dtype=tv.DataType.INTEGER), tv.Placeholder("M", dtype=tv.DataType.INTEGER)
    c, inf, nan, huge, big = (tv.Placeholder(k, ndim=1) for k in ("c", "inf", "nan", "huge", "big"))
    A = tv.Placeholder("A", ndim=2)
    i = tv.Element("i", belong_to=(0, N))
    j = tv.Element("j", belong_to=(0, N))
    k = tv.Element("k", belong_to=(0, M))
    h = tv.Element("h", belong_to=(0, 3))
    x = tv.BinaryVar("x", shape=(N,))
    y = tv.BinaryVar("y", shape=(N,))
    z = tv.IntegerVar("z", shape=(N,), lower_bound=-3, upper_bound=3)

    chain = z[0] + 1
    for _ in range(7):
        chain = chain * (z[0] + 1)
    nested = z[0] + 0.5
    for t in range(6):
        nested = (z[0] - t) * nested
    expressions = [
        ("polynomial", tv.prod(i, 2 * z[0] + 1)),
        ("two binaries", tv.prod(i, x[0] + x[1])),
        ("chain", chain),
        ("nested", nested),
        ("cancelling factor", tv.prod(i, x[0] - 0.5 * x[0])),
        ("cancelling terms", tv.prod(k, z[0] + 1) * (z[0] - 1) * (z[0] - z[0] + x[1])),
        ("integer forms", tv.prod(k, tv.sum(j, A[k, j] * x[j] + (j + 1) * z[j % 2]))),
        ("forms plus one", tv.prod(k, tv.sum(j, A[k + 2, j] * z[j]) + 1)),
        ("inexact polynomial", tv.prod(i, 0.1 * z[0] + 0.7)),
        ("inexact forms", tv.prod(k, tv.sum(j, c[j] * (k + 1) * 0.1 * x[j]) + 0.3)),
        ("inexact chain", (0.1 * x[0] + 0.2 * x[1]) * (0.3 * x[0] + 0.7 * x[1]) * (1.1 * x[0] + 1.3 * x[1])
         * (x[0] - 0.9 * x[1])),
        ("sum of products", tv.sum(i, 0.1 * tv.prod(k, z[0] + c[i] + k) + 0.3 * z[0] * z[0])),
        ("power of a product", (tv.prod(k, 0.3 * z[0] + 1) * x[1]) ** 3),
        ("inf", tv.prod(i, inf[i] * z[0] + 1)),
        ("inf with signs", tv.prod(i, inf[i] * z[0] - 1)),
        ("nan", tv.prod(i, nan[i] * z[0] + z[0] - 1)),
        ("inf after cancelling", (x[0] - x[0] + y[0]) * z[1] * (inf[1] * x[0] + 1)),
        ("overflow after cancelling", (huge[0] * x[0] - huge[1] * x[0] + y[0]) * z[0] * (huge[0] * x[2] + 1)),
        ("overflow of a merged sum", (x[0] + x[1]) * (big[0] * x[0] + big[1] * x[1]) * (big[2] * x[2])),
        ("overflow of a merged sum scaled", 0.5 * ((x[0] + x[1]) * (big[0] * x[0] + big[1] * x[1]) * x[2])),
        ("overflow in a power of a product", (tv.prod(k, big[k] * z[0] + 1)) ** 2),
    ]
    cases = []
    for name, expr in expressions:
        cases.append((f"shared/expr/{name}", lambda e=expr: tv.Interpreter(dict(SHARED_DATA)).eval_expr(e)))
        q = tv.Problem("shared")
        q += expr
        q += tv.Constraint("in a forall", expr * (1 + 0.1 * h) + x[h] <= 2, forall=[(h, h != 1)])
        cases.append((f"shared/problem/{name}",
                      lambda q=q: tv.Interpreter(dict(SHARED_DATA)).eval_problem(q, hints=[])))
    return cases


def all_cases():
    return hand_cases() + bench_cases() + random_cases() + product_forall_cases() + shared_monomial_cases()


def collect():
    return {name: outcome(call) for name, call in all_cases()}
