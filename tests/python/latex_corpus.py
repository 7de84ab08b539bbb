"""A broad corpus of LaTeX texts: the printing table of the tests, every
operand and operator over plain and awkward names, constraints, penalty terms,
realistic models and loaded QPLIB and MPS problems.

`corpus(tmp_dir)` maps a label to the `_repr_latex_()` text of one object.
Run as a script to write the texts to a file:
    python tests/python/latex_corpus.py texts.json.gz
"""
import gzip
import json
import os
import sys
import tempfile

import tarvolin as tv

HERE = os.path.dirname(os.path.abspath(__file__))

KINDS = {
    "binary": lambda name, **kw: tv.BinaryVar(name, **kw),
    "integer": lambda name, **kw: tv.IntegerVar(name, lower_bound=0, upper_bound=10, **kw),
    "continuous": lambda name, **kw: tv.ContinuousVar(name, lower_bound=-1.5, upper_bound=2.5,
                                                      **kw),
    "semi-integer": lambda name, **kw: tv.SemiIntegerVar(name, lower_bound=1, upper_bound=8, **kw),
    "semi-continuous": lambda name, **kw: tv.SemiContinuousVar(name, lower_bound=0.5,
                                                               upper_bound=4, **kw),
}

# Names as a user writes them: plain, with an index in the name, with TeX
# markup already in it.
NAMES = ["x", "x1", "x_1", "x_{ij}", "x^2", "x^{*}", "x\\_1", "\\alpha", "{x_1}", "flow"]
CUSTOM_LATEX = [None, "X", "\\hat{x}", "x_k", "x^{*}", "\\mathbf{x}"]
DESCRIPTIONS = [None, "plain words", "1 if item i is packed", "utilisation in % of capacity",
                "cost in $/unit", "R&D flag", "item #1", "open_site_i", "x^2 term",
                "path c:\\temp", "set {a,b}", "~"]


def _latex(obj):
    return obj._repr_latex_()


def _printing_table(out):
    import test_printing

    for label, build, *_ in test_printing.CASES:
        out["printing/" + label] = _latex(build())


def _operands(out):
    N = tv.Placeholder("N")
    M = tv.Placeholder("M")
    i = tv.Element("i", belong_to=(0, N))
    j = tv.Element("j", belong_to=(1, M))
    # Awkward names without custom LaTeX, and custom LaTeX over a plain name.
    for name, latex in [(n, None) for n in NAMES] + [("x", t) for t in CUSTOM_LATEX[1:]]:
        tag = f"{name}|{latex}"
        p0 = tv.Placeholder(name, latex=latex)
        p2 = tv.Placeholder(name, ndim=2, latex=latex)
        e = tv.Element(name, belong_to=(0, N), latex=latex)
        out[f"placeholder/{tag}"] = _latex(p0)
        out[f"placeholder power/{tag}"] = _latex(p0 ** 2)
        out[f"placeholder subscript/{tag}"] = _latex(p2[i, j])
        out[f"placeholder subscript power/{tag}"] = _latex(p2[i, j] ** 2)
        out[f"placeholder partial subscript/{tag}"] = _latex(p2[i])
        out[f"placeholder length/{tag}"] = _latex(p2.len_at(1))
        out[f"element/{tag}"] = _latex(e)
        out[f"element in sum/{tag}"] = _latex(tv.sum(e, p2[e, 0]))
        out[f"element in sum condition/{tag}"] = _latex(tv.sum((e, e != 1), p0 * e))
        for kind, make in KINDS.items():
            v0 = make(name, latex=latex)
            v2 = make(name, shape=(N, M), latex=latex)
            out[f"{kind}/{tag}"] = _latex(v0)
            out[f"{kind} shaped/{tag}"] = _latex(v2)
            out[f"{kind} subscript/{tag}"] = _latex(v2[i, j])
            out[f"{kind} subscript of subscript/{tag}"] = _latex(v2[i][j + 1])
            out[f"{kind} term/{tag}"] = _latex(3 * v2[i, j - 1] - v0 / 2)
            out[f"{kind} power/{tag}"] = _latex(v0 ** 2 + v2[i, 0] ** 3)
    # A subscript with its own LaTeX over an awkward base.
    x = tv.Placeholder("x_1", ndim=1)
    s = x[i]
    s.set_latex("X_{i}")
    out["subscript custom latex over awkward base"] = _latex(s)
    out["subscript custom latex in sum"] = _latex(tv.sum(i, s))


def _operators(out):
    N = tv.Placeholder("N")
    E = tv.Placeholder("E_1", ndim=1)
    a, b = tv.Placeholder("a_1"), tv.Placeholder("b")
    w = tv.Placeholder("w_i", ndim=1)
    i = tv.Element("i", belong_to=(0, N))
    k = tv.Element("k_1", belong_to=(1, N + 1))
    e = tv.Element("e", belong_to=E)
    f = tv.Element("f", belong_to=w[i])
    x = tv.ContinuousVar("x_t", shape=(N,), lower_bound=0, upper_bound=N)
    nodes = {
        "abs": tv.abs(a - b), "ceil": tv.ceil(a / 2), "floor": tv.floor(w[i] ** 2),
        "ln": tv.ln(a + 1), "log10": tv.log10(a * b), "log2": tv.log2(a ** 2),
        "mod": (a + 1) % b, "pow of pow": (a ** 2) ** b, "pow of subscript": w[i] ** (b + 1),
        "min": tv.min(a, b, w[i]), "max": tv.max(a - 1, -b),
        "sum over range": tv.sum(i, w[i] * x[i]), "sum from one": tv.sum(k, x[k - 1]),
        "sum over set": tv.sum(e, e * b), "sum over subscript": tv.sum(f, f * x[i]),
        "prod with condition": tv.prod((k, k != 2), a + k),
        "nested sums": tv.sum(i, tv.sum((k, k > i), w[i] * x[k - 1])),
        "negations": -a - 2 * b + (-1.0) * x[i] - 0.5,
        "division": x[i] / (a + b),
        "comparison": a + b <= x[i], "equality": x[i] == 1, "inequality": a != b,
        "greater": a >= 2, "less": b < a, "strict greater": a > b,
        "and": (a == 1) & (b != 2), "or": (a < 1) | (b > 2), "xor": (a <= 1) ^ (b >= 2),
    }
    for label, node in nodes.items():
        out["operator/" + label] = _latex(node)
    custom = a + b
    custom.set_latex("S_{ab}")
    out["operator/custom latex child"] = _latex(custom ** 2 - custom)


def _constraints(out):
    N = tv.Placeholder("N")
    i = tv.Element("i", belong_to=(0, N))
    j = tv.Element("j", belong_to=(0, N))
    c = tv.Placeholder("c_ij", ndim=2)
    x = tv.BinaryVar("x_1", shape=(N, N), description="assignment")
    y = tv.IntegerVar("y", shape=(N,), lower_bound=0, upper_bound=c[0, 0])
    for name in ["c", "capacity", "a_b", "R&D", "cost in $", "item #1", "x^2", "c:\\temp",
                 "set {a,b}", "~", "50% rule"]:
        out[f"constraint/{name}"] = _latex(tv.Constraint(name, tv.sum(j, x[i, j]) == 1,
                                                         forall=[i]))
    plain = tv.BinaryVar("x", shape=(N, N))
    for name in ["R&D", "cost in $", "item #1", "x^2", "c:\\temp", "set {a,b}", "~", "50% rule"]:
        out[f"constraint over a plain name/{name}"] = _latex(
            tv.Constraint(name, tv.sum(j, plain[i, j]) <= 1, forall=[i]))
        out[f"penalty over a plain name/{name}"] = _latex(
            tv.CustomPenaltyTerm(name, plain[i, i], forall=[i]))
        problem = tv.Problem(name)
        problem += tv.sum([i, j], plain[i, j])
        out[f"problem name/{name}"] = _latex(problem)
    out["constraint/conditional forall"] = _latex(
        tv.Constraint("order", y[i] + 1 <= y[j], forall=[i, (j, j > i)]))
    out["constraint/geq"] = _latex(tv.Constraint("cover", tv.sum(i, c[i, j] * x[i, j]) >= 1,
                                                 forall=j))
    out["penalty/plain"] = _latex(tv.CustomPenaltyTerm("one_hot", (tv.sum(i, x[i, 0]) - 1) ** 2))
    out["penalty/forall"] = _latex(tv.CustomPenaltyTerm("p", x[i, j] * x[j, i], forall=[i, j]))


def _knapsack(name, item_description):
    v = tv.Placeholder("v", ndim=1, description="values of the items")
    w = tv.Placeholder("w", ndim=1, description="weights of the items")
    W = tv.Placeholder("W", description="capacity of the knapsack")
    N = v.len_at(0, latex="N")
    x = tv.BinaryVar("x", shape=(N,), description=item_description)
    i = tv.Element("i", belong_to=(0, N))
    p = tv.Problem(name, sense=tv.ProblemSense.MAXIMIZE)
    p += tv.sum(i, v[i] * x[i])
    p += tv.Constraint("capacity", tv.sum(i, w[i] * x[i]) <= W)
    return p


def _facility_location(site_name, description):
    f = tv.Placeholder("f", ndim=1, latex="f")
    c = tv.Placeholder("c", ndim=2)
    d = tv.Placeholder("d", ndim=1)
    u = tv.Placeholder("u", ndim=1)
    n_sites, n_customers = c.len_at(0, latex="I"), c.len_at(1, latex="J")
    y = tv.BinaryVar(site_name, shape=(n_sites,), description=description)
    x = tv.ContinuousVar("x", shape=(n_sites, n_customers), lower_bound=0, upper_bound=1,
                         description="share of demand")
    i = tv.Element("i", belong_to=(0, n_sites))
    j = tv.Element("j", belong_to=(0, n_customers))
    p = tv.Problem("facility location")
    p += tv.sum(i, f[i] * y[i]) + tv.sum([i, j], c[i, j] * d[j] * x[i, j])
    p += tv.Constraint("serve", tv.sum(i, x[i, j]) == 1, forall=j)
    p += tv.Constraint("open", x[i, j] <= y[i], forall=[i, j])
    p += tv.Constraint("capacity", tv.sum(j, d[j] * x[i, j]) <= u[i] * y[i], forall=i)
    return p


def _tsp():
    d = tv.Placeholder("d", ndim=2)
    n = d.len_at(0, latex="n")
    x = tv.BinaryVar("x", shape=(n, n), description="edge taken")
    u = tv.ContinuousVar("u", shape=(n,), lower_bound=1, upper_bound=n - 1, description="order")
    i = tv.Element("i", belong_to=(0, n))
    j = tv.Element("j", belong_to=(0, n))
    k = tv.Element("k", belong_to=(1, n))
    l = tv.Element("l", belong_to=(1, n))
    p = tv.Problem("tsp MTZ")
    p += tv.sum([i, (j, j != i)], d[i, j] * x[i, j])
    p += tv.Constraint("out", tv.sum((j, j != i), x[i, j]) == 1, forall=i)
    p += tv.Constraint("in", tv.sum((i, i != j), x[i, j]) == 1, forall=j)
    p += tv.Constraint("mtz", u[k] - u[l] + n * x[k, l] <= n - 1, forall=[k, (l, l != k)])
    return p


def _production(variable_name, description):
    T = tv.Placeholder("T")
    demand = tv.Placeholder("D", ndim=1, latex="D")
    setup = tv.Placeholder("s", ndim=1)
    hold = tv.Placeholder("h")
    cap = tv.Placeholder("C")
    t = tv.Element("t", belong_to=(0, T))
    q = tv.SemiContinuousVar(variable_name, shape=(T,), lower_bound=10, upper_bound=cap,
                             description=description)
    stock = tv.ContinuousVar("I", shape=(T + 1,), lower_bound=0, upper_bound=cap * T)
    on = tv.BinaryVar("z", shape=(T,))
    crew = tv.SemiIntegerVar("k", shape=(T,), lower_bound=2, upper_bound=9, latex="\\kappa")
    p = tv.Problem("lot sizing")
    p += tv.sum(t, setup[t] * on[t] + hold * stock[t + 1] + 3 * crew[t])
    p += tv.Constraint("balance", stock[t] + q[t] - demand[t] == stock[t + 1], forall=t)
    p += tv.Constraint("setup", q[t] <= cap * on[t], forall=t)
    p += tv.Constraint("crew", q[t] <= 20 * crew[t], forall=t)
    p += tv.Constraint("start", stock[0] == 0)
    r = tv.Element("r", belong_to=(0, T - 1))
    p += tv.CustomPenaltyTerm("smooth", (q[r] - q[r + 1]) ** 2, forall=r)
    return p


def _graph_colouring():
    V = tv.Placeholder("V")
    E = tv.Placeholder("E", ndim=2)
    K = tv.Placeholder("K")
    e = tv.Element("e", belong_to=E)
    c = tv.Element("c", belong_to=(0, K))
    x = tv.BinaryVar("x", shape=(V, K))
    w = tv.BinaryVar("w", shape=(K,), description="colour used")
    v = tv.Element("v", belong_to=(0, V))
    p = tv.Problem("colouring")
    p += tv.sum(c, w[c])
    p += tv.Constraint("one colour", tv.sum(c, x[v, c]) == 1, forall=v)
    p += tv.Constraint("edge", x[e[0], c] + x[e[1], c] <= w[c], forall=[e, c])
    return p


def _problems(out):
    for label, description in [("plain", "1 if item i is packed")] + [
            (d, d) for d in DESCRIPTIONS[3:]]:
        out[f"knapsack/{label}"] = _latex(_knapsack("knapsack", description))
    for name in ["knapsack_01", "R&D budget", "50% rule", "a{b}", "~x^2", "c:\\temp"]:
        out[f"knapsack name/{name}"] = _latex(_knapsack(name, "packed"))
    for site in ["y", "open_site", "y_i"]:
        for description in [None, "1 if site opens", "open_site_i"]:
            out[f"facility/{site}|{description}"] = _latex(_facility_location(site, description))
    out["tsp"] = _latex(_tsp())
    for name in ["q", "q_t", "q^{+}"]:
        for description in [None, "lot size", "x^2 term"]:
            out[f"lot sizing/{name}|{description}"] = _latex(_production(name, description))
    out["colouring"] = _latex(_graph_colouring())
    # One table row per kind and description, and per kind and name.
    rows = [(kind, "x", None, d) for kind in KINDS for d in DESCRIPTIONS]
    rows += [(kind, n, t, "d") for kind in KINDS for n, t in [("x_1", None), ("x", "\\xi")]]
    for kind, name, latex, description in rows:
        N = tv.Placeholder("N")
        i = tv.Element("i", belong_to=(0, N))
        v = KINDS[kind](name, shape=(N,), latex=latex, description=description)
        p = tv.Problem("table")
        p += tv.sum(i, v[i])
        out[f"variable row/{kind}|{name}|{latex}|{description}"] = _latex(p)


def _loaded(out, tmp_dir):
    import test_load_mps
    import test_load_qplib

    sources = [("qplib", "mixed.qplib", test_load_qplib.MIXED.encode(), tv.load_qplib),
               ("mps demo", "demo.mps.gz", gzip.compress(test_load_mps.DEMO.encode(), mtime=0),
                tv.load_mps),
               ("mps all", "all.mps.gz",
                gzip.compress(test_load_mps.ALL_FAMILIES.encode(), mtime=0), tv.load_mps)]
    for label, file_name, content, load in sources:
        path = os.path.join(tmp_dir, file_name)
        with open(path, "wb") as f:
            f.write(content)
        problem = load(path)[0]
        out[f"loaded/{label}"] = _latex(problem)


def corpus(tmp_dir):
    out = {}
    _printing_table(out)
    _operands(out)
    _operators(out)
    _constraints(out)
    _problems(out)
    _loaded(out, tmp_dir)
    return out


def write_texts(texts, path):
    data = json.dumps(texts, indent=0, sort_keys=True, ensure_ascii=False).encode()
    with open(path, "wb") as f:
        f.write(gzip.compress(data, mtime=0))


def read_texts(path):
    with open(path, "rb") as f:
        return json.loads(gzip.decompress(f.read()))


if __name__ == "__main__":
    sys.path.insert(0, HERE)
    with tempfile.TemporaryDirectory() as tmp:
        write_texts(corpus(tmp), sys.argv[1])
