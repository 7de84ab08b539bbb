"""Reference and memory leak checks: every operation, and its error paths,
run many times must not grow the number of allocated blocks nor the
reference counts of its inputs, of the module's classes or of the
exception types it raises."""

import ctypes
import gc
import gzip
import os
import tempfile
import operator
import sys
import types

import pytest
from helpers import load_test_entry_point

import tarvolin as tv

e = tv.experimental

WARM_UP = 10
ROUNDS = 200
MEASUREMENTS = 4
# Cases slow enough to need fewer rounds.
SLOW_CASES = {"too deep": 20}
# Noise from interpreter caches; a leak of one block or reference per call
# shows up as at least ROUNDS. Under the sanitizers, late in a full run, the
# caches have been seen to add 64 blocks over ROUNDS calls, so the block
# tolerance grows to half the rounds where that is more.
BLOCK_TOLERANCE = 50
REF_TOLERANCE = 10
HEAP_TOLERANCE = 2048


class Boom(Exception):
    pass


class BadIndex:
    def __index__(self):
        raise Boom("index")


class BadFloat:
    def __float__(self):
        raise Boom("float")


class Fatal:
    """A number and a sequence whose every read is interrupted: conversions
    must pass this on instead of trying the next form."""

    def __index__(self):
        raise KeyboardInterrupt

    def __float__(self):
        raise MemoryError

    def __len__(self):
        raise KeyboardInterrupt

    def __getitem__(self, k):
        raise KeyboardInterrupt

    def __iter__(self):
        raise KeyboardInterrupt


class BadIter:
    """A sequence whose items cannot be read."""

    def __len__(self):
        return 2

    def __getitem__(self, k):
        raise Boom("item")

    def __iter__(self):
        raise Boom("iter")


class BadNext:
    """A sequence that gives two items, then fails."""

    def __init__(self, items):
        self.items = items

    def __len__(self):
        return 3

    def __getitem__(self, k):
        if k < 2:
            return self.items[k]
        raise Boom("item")

    def __iter__(self):
        yield from self.items
        raise Boom("next")


class LyingLength:
    """A sequence that claims a huge length and holds two items."""

    def __init__(self, items):
        self.items = items

    def __len__(self):
        return sys.maxsize

    def __getitem__(self, k):
        return self.items[k]

    def __iter__(self):
        return iter(self.items)


def _inputs():
    m = types.SimpleNamespace()
    m.conv = load_test_entry_point(tv._tarvolin, "_tarvolin_conversion_probe")
    m.glue = load_test_entry_point(tv._tarvolin, "_tarvolin_glue_probe")
    m.N = tv.Placeholder("N", latex="N")
    m.M = tv.Placeholder("M", dtype=tv.DataType.INTEGER, description="count")
    m.a = tv.Placeholder("a")
    m.x = tv.Placeholder("x", ndim=1)
    m.p = tv.Placeholder("p", ndim=2)
    m.jag = tv.Placeholder("jag", ndim=2, jagged=True)
    m.shaped = tv.Placeholder("s", shape=(m.N, None))
    m.i = tv.Element("i", belong_to=(0, m.N))
    m.j = tv.Element("j", belong_to=m.N)
    m.k = tv.Element("k", belong_to=m.x)
    m.row = tv.Element("row", belong_to=m.p)
    m.xb = tv.BinaryVar("xb")
    m.xs = tv.BinaryVar("xs", shape=[m.N])
    m.xs2 = tv.BinaryVar("xs2", shape=(m.N, m.M))
    m.y = tv.IntegerVar("y", lower_bound=0, upper_bound=m.N)
    m.ys = tv.IntegerVar("ys", shape=[m.N], lower_bound=m.x, upper_bound=5)
    m.c = tv.ContinuousVar("c", lower_bound=-1.5, upper_bound=2.5)
    m.si = tv.SemiIntegerVar("si", lower_bound=1, upper_bound=9)
    m.sc = tv.SemiContinuousVar("sc", shape=[2], lower_bound=0.5, upper_bound=1.5)
    m.lit = tv.NumberLit(3)
    m.flit = tv.NumberLit(2.5)
    m.length = tv.ArrayLength(m.x, 0)
    m.sub = m.x[m.i]
    m.psub = m.p[m.i, m.j]
    m.dummy = m.xs[:]
    m.expr = m.a + m.x[m.i] * 2
    m.cond = m.a <= m.N
    m.cond2 = m.x[m.i] != 1
    m.total = tv.sum(m.i, m.x[m.i])
    m.bad_index = BadIndex()
    m.bad_float = BadFloat()
    m.bad_iter = BadIter()
    m.bad_next = BadNext([m.a, m.N])
    m.lying = LyingLength([m.a, m.N])
    m.fatal = Fatal()
    m.obj = object()
    # Nested past the walk limit: every walk over it raises RecursionError.
    m.deep = m.a
    while True:
        try:
            m.deep = tv.abs(m.deep)
        except RecursionError:
            break
    m.text = "text"
    m.constraint = tv.Constraint("c", m.xs[m.i] <= m.x[m.i], forall=[(m.i, m.i != 0)])
    m.penalty = tv.CustomPenaltyTerm("t", (tv.sum(m.i, m.xs[m.i]) - 1) ** 2)
    m.clash = tv.IntegerVar("xs", lower_bound=0, upper_bound=1)
    m.problem = _compose_problem(m)
    m.gen_problem = tv.Problem("g")
    m.gen_problem += tv.sum(m.i, m.xs[m.i]) + m.shaped.len_at(0)
    m.gen_options = {"N": {"value": 2}, "s": {"size": range(0, 3), "value": (0, 4)}}
    # Benchmark files for the loaders; the folder lives as long as the inputs.
    m.files = tempfile.TemporaryDirectory()
    m.mps = os.path.join(m.files.name, "m.mps.gz")
    with open(m.mps, "wb") as out:
        out.write(gzip.compress(b"NAME m\nROWS\n N obj\n L c\nCOLUMNS\n x obj 1 c 2\n"
                                b" m 'MARKER' 'INTORG'\n y c 1\n m 'MARKER' 'INTEND'\n"
                                b"RHS\n r c 4\nBOUNDS\n UP b y 3\nENDATA\n"))
    m.bad_mps = os.path.join(m.files.name, "bad.mps.gz")
    with open(m.bad_mps, "wb") as out:
        out.write(gzip.compress(b"ROWS\n N obj\nCOLUMNS\n x nope 1\n"))
    m.qplib = os.path.join(m.files.name, "q.qplib")
    with open(m.qplib, "w") as out:
        out.write("q\nQCL\nminimize\n2\n1\n1\n1 2 1.5\n0\n0\n0\n1\n1 1 1\n1e20\n0\n0\n"
                  "1e20\n0\n0\n0\n1e20\n0\n0\n1\n1 0.5\n0\n0\n0\n0\n1\n1 x1\n0\n")
    return m


def _raises(exc, call):
    try:
        call()
    except exc:
        return
    raise AssertionError(f"expected {exc}")


def _leaf_replacer(node):
    if isinstance(node, tv.Placeholder) and node.name == "a":
        return 7
    return node


def _failing_replacer(node):
    if isinstance(node, tv.Placeholder):
        raise Boom("replacer")
    return node


def _inner_failing_replacer(node):
    if isinstance(node, (tv.AddOp, tv.MulOp)):
        raise Boom("inner")
    return node


def _interrupting_replacer(node):
    if isinstance(node, (tv.AddOp, tv.SumOp)):
        raise KeyboardInterrupt
    return node


def _compose_problem(m):
    problem = tv.Problem("p", sense=tv.ProblemSense.MAXIMIZE)
    problem += tv.sum(m.i, m.xs[m.i])
    problem += m.y * 2
    problem += m.constraint
    problem += m.penalty
    problem += m.constraint
    problem.sense = tv.ProblemSense.MINIMIZE
    return problem


def _evaluable_problem(m):
    problem = tv.Problem("p")
    problem += tv.sum(m.i, m.x[m.i] * m.xs[m.i]) + m.y
    problem += tv.Constraint("c", m.xs[m.i] + m.y <= 2, forall=[m.i])
    return problem


def _destroy_faulting_cell(m):
    # The fault is reported as unraisable; the object must still be freed.
    hook = sys.unraisablehook
    sys.unraisablehook = lambda report: None
    try:
        cell = m.glue.Cell(1)
        cell.arm_destroy_fault()
        del cell
    finally:
        sys.unraisablehook = hook


# (id, operation over the inputs); every operation either succeeds or raises
# the exception it states through _raises.
CASES = [
    # constructors
    ("Placeholder", lambda m: tv.Placeholder("q", ndim=2, latex="Q", description="d")),
    ("Placeholder shape", lambda m: tv.Placeholder("q", shape=[m.N, None, 3])),
    ("Placeholder dtype", lambda m: tv.Placeholder("q", dtype=tv.DataType.FLOAT)),
    ("Placeholder lying shape", lambda m: tv.Placeholder("q", shape=m.lying)),
    ("Placeholder no name", lambda m: _raises(TypeError, lambda: tv.Placeholder())),
    ("Placeholder unknown keyword",
     lambda m: _raises(TypeError, lambda: tv.Placeholder("q", foo=1))),
    ("Placeholder name twice",
     lambda m: _raises(TypeError, lambda: tv.Placeholder("q", name="r"))),
    ("Placeholder bad name", lambda m: _raises(TypeError, lambda: tv.Placeholder(3))),
    ("Placeholder bad ndim", lambda m: _raises(TypeError, lambda: tv.Placeholder("q", ndim="1"))),
    ("Placeholder ndim __index__",
     lambda m: _raises(Boom, lambda: tv.Placeholder("q", ndim=m.bad_index))),
    ("Placeholder shape __iter__",
     lambda m: _raises(Boom, lambda: tv.Placeholder("q", shape=m.bad_iter))),
    ("Placeholder shape next",
     lambda m: _raises(Boom, lambda: tv.Placeholder("q", shape=m.bad_next))),
    ("Placeholder bad shape entry",
     lambda m: _raises(Exception, lambda: tv.Placeholder("q", shape=[m.xb]))),
    ("Placeholder shape str",
     lambda m: _raises(TypeError, lambda: tv.Placeholder("q", shape="ab"))),
    ("Placeholder ndim and shape",
     lambda m: _raises(Exception, lambda: tv.Placeholder("q", ndim=1, shape=[1, 2]))),
    ("Placeholder bad dtype", lambda m: _raises(TypeError, lambda: tv.Placeholder("q", dtype=1))),
    ("Placeholder bad latex", lambda m: _raises(TypeError, lambda: tv.Placeholder("q", latex=1))),
    ("Element range", lambda m: tv.Element("e", belong_to=(1, m.N), latex="e", description="d")),
    ("Element placeholder", lambda m: tv.Element("e", belong_to=m.x)),
    ("Element subscript", lambda m: tv.Element("e", belong_to=m.p[m.i])),
    ("Element element", lambda m: tv.Element("e", belong_to=m.row)),
    ("Element bad set", lambda m: _raises(TypeError, lambda: tv.Element("e", belong_to="a"))),
    ("Element bad tuple",
     lambda m: _raises(TypeError, lambda: tv.Element("e", belong_to=(1, m.obj)))),
    ("Element tuple __index__",
     lambda m: _raises(Exception, lambda: tv.Element("e", belong_to=(m.bad_index, 3)))),
    ("Element missing", lambda m: _raises(TypeError, lambda: tv.Element("e"))),
    ("Element decision variable",
     lambda m: _raises(Exception, lambda: tv.Element("e", belong_to=(0, m.xb)))),
    ("BinaryVar", lambda m: tv.BinaryVar("v", shape=[m.N, 2], latex="v", description="d")),
    ("BinaryVar bad shape", lambda m: _raises(Exception, lambda: tv.BinaryVar("v", shape=[m.xb]))),
    ("BinaryVar shape __iter__",
     lambda m: _raises(Boom, lambda: tv.BinaryVar("v", shape=m.bad_iter))),
    ("BinaryVar shape next",
     lambda m: _raises(Boom, lambda: tv.BinaryVar("v", shape=m.bad_next))),
    ("BinaryVar unknown keyword",
     lambda m: _raises(TypeError, lambda: tv.BinaryVar("v", lower_bound=1))),
] + [
    (f"{cls.__name__}{label}", make)
    for cls in [tv.IntegerVar, tv.ContinuousVar, tv.SemiIntegerVar, tv.SemiContinuousVar]
    for label, make in [
        ("", lambda m, cls=cls: cls("v", shape=[m.N], lower_bound=m.x, upper_bound=m.N * 2)),
        (" number bounds", lambda m, cls=cls: cls("v", lower_bound=-1, upper_bound=2.5)),
        (" missing bound",
         lambda m, cls=cls: _raises(TypeError, lambda: cls("v", lower_bound=1))),
        (" bad bound",
         lambda m, cls=cls: _raises(Exception, lambda: cls("v", lower_bound=m.obj,
                                                           upper_bound=1))),
        (" bound __float__",
         lambda m, cls=cls: _raises(Exception, lambda: cls("v", lower_bound=m.bad_float,
                                                          upper_bound=1))),
        (" decision variable bound",
         lambda m, cls=cls: _raises(Exception, lambda: cls("v", lower_bound=m.xb,
                                                          upper_bound=1))),
        (" bad shape",
         lambda m, cls=cls: _raises(Exception, lambda: cls("v", shape=[m.obj], lower_bound=0,
                                                          upper_bound=1))),
    ]
] + [
    ("NumberLit int", lambda m: tv.NumberLit(2**40)),
    ("NumberLit float", lambda m: tv.NumberLit(0.25)),
    ("NumberLit bad", lambda m: _raises(TypeError, lambda: tv.NumberLit("a"))),
    ("NumberLit __index__", lambda m: _raises(Exception, lambda: tv.NumberLit(m.bad_index))),
    ("NumberLit __float__", lambda m: _raises(Exception, lambda: tv.NumberLit(m.bad_float))),
    ("NumberLit huge int", lambda m: tv.NumberLit(2**80)),
    ("ArrayLength", lambda m: tv.ArrayLength(m.p, 1, latex="L", description="d")),
    ("ArrayLength subscript", lambda m: tv.ArrayLength(m.p[m.i], 0)),
    ("ArrayLength bad array", lambda m: _raises(Exception, lambda: tv.ArrayLength(m.a, 0))),
    ("ArrayLength other array", lambda m: _raises(TypeError, lambda: tv.ArrayLength(m.obj, 0))),
    ("ArrayLength bad axis", lambda m: _raises(TypeError, lambda: tv.ArrayLength(m.x, "a"))),
    ("ArrayLength axis __index__",
     lambda m: _raises(Boom, lambda: tv.ArrayLength(m.x, m.bad_index))),
    ("ArrayLength axis out of range", lambda m: _raises(Exception, lambda: tv.ArrayLength(m.x, 3))),
    ("len_at", lambda m: [m.p.len_at(1), m.row.len_at(0), m.p[m.i].len_at(0)]),
    ("len_at __index__", lambda m: _raises(Boom, lambda: m.x.len_at(m.bad_index))),
    ("len_at keyword", lambda m: _raises(TypeError, lambda: m.x.len_at(axis=0, other=1))),
    ("Subscript no constructor", lambda m: _raises(TypeError, lambda: tv.Subscript())),
    # operator slots
    ("negation", lambda m: [-m.a, -m.lit, -m.flit, -m.xb, -m.sub, -m.length, -m.expr]),
    ("negation shaped", lambda m: _raises(Exception, lambda: -m.xs)),
    ("binary slots", lambda m: [
        op(left, right)
        for op in [operator.add, operator.sub, operator.mul, operator.truediv]
        for left, right in [(m.a, m.N), (m.a, 2), (2.5, m.a), (m.xb, m.N), (m.sub, m.lit),
                            (m.length, m.total), (m.c, m.expr), (m.flit, 3)]]),
    ("modulo", lambda m: [m.a % m.N, 3 % m.a, m.sub % 2, m.length % m.lit]),
    ("power", lambda m: [m.a ** 2, 2 ** m.a, m.xb ** 2, m.sub ** m.a, pow(m.a, 2, None),
                         pow(m.a, 2, 3), pow(m.a, m.N, m.sub)]),
    ("power modulo errors", lambda m: [_raises(TypeError, lambda: pow(m.a, 2, m.obj)),
                                       _raises(Exception, lambda: pow(m.a, 2, m.xb))]),
    ("not implemented", lambda m: [
        _raises(TypeError, lambda: op(left, right))
        for op in [operator.add, operator.sub, operator.mul, operator.truediv, operator.mod,
                   operator.pow]
        for left, right in [(m.a, m.obj), (m.obj, m.a), (m.xb, m.obj), (m.obj, m.xb),
                            (m.text, m.lit)]]),
    ("decision variable errors", lambda m: [
        _raises(Exception, call) for call in [
            lambda: m.a / m.xb, lambda: m.xb % 2, lambda: 2 ** m.xb, lambda: m.xs + 1,
            lambda: 1 + m.xs, lambda: m.a % m.xb, lambda: m.xb ** m.a]]),
    ("comparisons", lambda m: [
        op(left, right)
        for op in [operator.eq, operator.ne, operator.lt, operator.le, operator.gt, operator.ge]
        for left, right in [(m.a, m.N), (m.a, 2), (2, m.a), (m.xb, m.y), (m.length, m.lit),
                            (m.sub, m.expr)]]),
    ("comparison errors", lambda m: [
        _raises(Exception, lambda: m.xs == 1), _raises(TypeError, lambda: m.a < m.obj)]),
    ("truth", lambda m: [_raises(Exception, lambda: bool(obj))
                         for obj in [m.a, m.expr, m.cond, m.lit, m.xb]]),
    ("hash", lambda m: [_raises(TypeError, lambda: hash(obj)) for obj in [m.a, m.expr, m.xb]]),
    ("connectives", lambda m: [m.cond & m.cond2, m.cond | m.cond2, m.cond ^ m.cond2,
                               (m.cond & m.cond2) | m.cond]),
    ("connective errors", lambda m: [
        _raises(TypeError, lambda: op(m.cond, other))
        for op in [operator.and_, operator.or_, operator.xor] for other in [1, m.a, m.obj]]),
    # subscripts
    ("subscripts", lambda m: [m.x[m.i], m.p[m.i, m.j], m.p[m.i][m.j], m.x[0], m.x[m.i + 1],
                              m.p[m.i, 2], m.jag[m.row[0], m.j], m.xs[m.i], m.xs2[m.i, m.j],
                              m.ys[m.i + 1], m.sc[0], m.row[m.j]]),
    ("subscript list key", lambda m: [m.p[[m.i, m.j]], m.xs2[(m.i, 1)]]),
    ("slices", lambda m: [m.xs[:], m.xs[1:3], m.xs[m.i:m.N], m.xs2[:, m.i], m.xs2[m.i, :],
                          m.xs2[:, :], m.ys[1:], m.sc[:]]),
    ("dummy sum and prod", lambda m: [m.dummy.sum(), m.dummy.prod(), m.xs2[:, :].sum(),
                                      m.ys[1:m.N].prod(), m.xs[m.N:m.N].sum()]),
    ("dummy sum arguments", lambda m: _raises(TypeError, lambda: m.dummy.sum(1))),
    ("subscript errors", lambda m: [
        _raises(Exception, call) for call in [
            lambda: m.a[0], lambda: m.x[m.i, m.j], lambda: m.x[m.obj], lambda: m.x[m.xb],
            lambda: m.x["a"], lambda: m.x[m.bad_index], lambda: m.xb[0], lambda: m.xs[m.xb],
            lambda: m.xs[m.i, m.j], lambda: m.xs[:, :], lambda: m.xb[:], lambda: m.xs[m.obj],
            lambda: m.xs[m.bad_index], lambda: m.xs[m.bad_index:], lambda: m.xs[()],
            lambda: m.x[m.lying], lambda: m.xs[m.i:m.obj], lambda: m.xs[::2],
            lambda: m.xs[m.bad_index:m.N]]]),
    # getters
    ("getters", lambda m: [
        getattr(obj, name)
        for obj in [m.N, m.M, m.x, m.shaped, m.i, m.j, m.k, m.row, m.xb, m.xs, m.y, m.ys, m.c,
                    m.si, m.sc, m.lit, m.flit, m.length, m.sub, m.psub, m.expr, m.cond,
                    m.cond & m.cond2, m.total, tv.abs(m.a), tv.min(m.a, m.N), m.a ** 2,
                    m.a % 2, m.a / 2, tv.DataType.FLOAT]
        for name in dir(obj)
        if not name.startswith("_") and name not in ("set_latex", "len_at")]),
    # texts
    ("texts", lambda m: [
        (str(obj), repr(obj), obj._repr_latex_())
        for obj in [m.N, m.i, m.xb, m.xs, m.y, m.c, m.si, m.sc, m.lit, m.flit, m.length, m.sub,
                    m.psub, m.expr, m.cond, m.cond & m.cond2, m.total, m.dummy.sum(),
                    tv.abs(m.a), tv.max(m.a, 1), m.a ** 2, m.a % 2, m.a / 2]]),
    ("dummy texts", lambda m: [str(m.dummy), repr(m.dummy)]),
    ("set_latex", lambda m: [obj.set_latex("t") for obj in [
        tv.Placeholder("q"), tv.Element("e", belong_to=3), tv.BinaryVar("v"),
        tv.ArrayLength(m.x, 0), m.x[m.i], m.a + 1, m.a <= 1, tv.abs(m.a)]] +
        [m.lit._repr_latex_(), tv.Placeholder("q", latex="Q").set_latex()]),
    ("set_latex errors", lambda m: [
        _raises(TypeError, lambda: m.a.set_latex(1)),
        _raises(TypeError, lambda: m.a.set_latex("a", "b")),
        _raises(TypeError, lambda: m.a.set_latex(text="a")),
        _raises(TypeError, lambda: m.cond.set_latex(m.obj))]),
    # module functions
    ("unary functions", lambda m: [
        f(arg) for f in [tv.abs, tv.ceil, tv.floor, tv.ln, tv.log2, tv.log10]
        for arg in [m.a, 2, 2.5, m.sub, m.expr, m.lit]]),
    ("unary function errors", lambda m: [
        _raises(Exception, lambda: f(arg)) for f in [tv.abs, tv.ceil, tv.floor, tv.ln, tv.log2,
                                                     tv.log10]
        for arg in [m.obj, m.xb, m.xs, m.bad_index]] + [_raises(TypeError, lambda: tv.abs())]),
    ("min max", lambda m: [f(*args) for f in [tv.min, tv.max]
                           for args in [(m.a,), (m.a, 1, 2.5), (m.sub, m.expr, m.length)]]),
    ("min max errors", lambda m: [
        _raises(Exception, lambda: f(*args)) for f in [tv.min, tv.max]
        for args in [(m.a, m.obj), (m.a, m.xb), (m.xs,), (m.bad_float,)]] +
        [_raises(TypeError, lambda: tv.min(m.a, key=1))]),
    ("sum prod", lambda m: [f(index, operand) for f in [tv.sum, tv.prod]
                            for index, operand in [
                                (m.i, m.x[m.i]), ((m.i, m.i != 2), m.x[m.i]),
                                ([m.i, (m.j, m.j > m.i)], m.p[m.i, m.j]),
                                (m.k, m.k * 2), (m.row, tv.sum(m.j, m.row[m.j])),
                                (m.i, m.xs[m.i])]]),
    ("sum prod errors", lambda m: [
        _raises(Exception, lambda: f(index, operand)) for f in [tv.sum, tv.prod]
        for index, operand in [
            (1, m.a), ((m.i, 3), m.a), ([], m.a), (m.bad_iter, m.a), (m.bad_next, m.a),
            ((m.i, m.xb == 1), m.a), (m.i, m.obj), (m.i, m.xs), ("ab", m.a),
            ([m.i, m.obj], m.a), (m.lying, m.a)]] +
        [_raises(TypeError, lambda: tv.sum(m.i)),
         _raises(TypeError, lambda: tv.sum(index=m.i, operand=m.a, extra=1))]),
    # analyses
    ("extract_variables", lambda m: [
        tv.extract_variables(obj) for obj in [m.expr, m.cond, m.total, m.xs[m.i] + m.y, m.lit]]),
    ("extract_variables errors", lambda m: [
        _raises(Exception, lambda: tv.extract_variables(obj))
        for obj in [m.obj, m.text, m.bad_iter, m.bad_next]]),
    ("extract_nodes", lambda m: [
        tv.extract_nodes(obj, classes) for obj in [m.expr, m.cond, m.total]
        for classes in [tv.Placeholder, (tv.Element, tv.Subscript, tv.AddOp), tv.NumberLit, int,
                        ()]]),
    ("extract_nodes errors", lambda m: [
        _raises(Exception, lambda: tv.extract_nodes(obj, classes))
        for obj, classes in [(m.obj, tv.Placeholder), (m.expr, 1), (m.expr, (tv.AddOp, 1)),
                             (m.bad_iter, tv.AddOp), (m.bad_next, tv.AddOp)]]),
    ("is_same", lambda m: [
        tv.is_same(left, right) for left, right in [
            (m.expr, m.a + m.x[m.i] * 2), (m.a, m.N), (m.cond, m.cond), ([m.a, m.N], [m.a, m.N]),
            (m.a, 1)]]),
    ("is_same errors", lambda m: [
        _raises(Exception, lambda: tv.is_same(left, right)) for left, right in [
            (m.obj, m.a), (m.bad_iter, [m.a]), ([m.a], m.bad_next), (m.bad_next, m.bad_next),
            ([m.a], [m.a, m.N]), ([m.a, m.N], [m.a]),
            (m.obj, m.obj), (m.obj, 2.5),
            ([m.obj], [m.obj])]]),
    ("replace", lambda m: [
        tv.replace(target, replacer) for target in [m.expr, m.total, m.a + m.xb, m.a]
        for replacer in [lambda n: n, _leaf_replacer, _inner_failing_replacer]]),
    ("replace errors", lambda m: [
        _raises((Boom, KeyboardInterrupt, TypeError, Exception),
                lambda: tv.replace(target, replacer))
        for target in [m.expr, m.total, m.a + m.xb]
        for replacer in [_failing_replacer, _interrupting_replacer, lambda n: None,
                         1]] +
        [_raises(Exception, lambda: tv.replace(target, lambda n: n))
         for target in [m.obj, m.cond]]),
    ("degrees", lambda m: [
        f(obj) for f in [tv.is_linear, tv.is_quadratic, tv.is_higher_order, tv.is_dynamic_degree]
        for obj in [m.expr, m.xb * m.y, m.total, m.lit, m.xb ** 3, tv.sum(m.i, m.xs[m.i])]]),
    ("degree errors", lambda m: [
        _raises(Exception, lambda: f(obj))
        for f in [tv.is_linear, tv.is_quadratic, tv.is_higher_order, tv.is_dynamic_degree]
        for obj in [m.obj, m.cond, m.xs]]),
    # enums
    ("enums", lambda m: [
        (member, str(member), repr(member), member == member, member != member)
        for enum in [tv.DataType, tv.ConstraintSense, tv.ProblemSense]
        for member in [getattr(enum, name) for name in dir(enum) if name.isupper()]]),
    ("enum errors", lambda m: [_raises(TypeError, lambda: tv.DataType()),
                               _raises(AttributeError, lambda: tv.DataType.OTHER)]),
    # interruptions inside conversions end them
    ("interrupted conversions", lambda m: [
        _raises(BaseException, call) for call in [
            lambda: tv.Placeholder("q", ndim=m.fatal), lambda: tv.Placeholder("q", shape=m.fatal),
            lambda: tv.Placeholder("q", shape=[m.fatal]), lambda: tv.NumberLit(m.fatal),
            lambda: tv.Element("e", belong_to=m.fatal),
            lambda: tv.Element("e", belong_to=(0, m.fatal)),
            lambda: tv.BinaryVar("v", shape=[m.fatal]),
            lambda: tv.IntegerVar("v", lower_bound=m.fatal, upper_bound=1),
            lambda: tv.ArrayLength(m.x, m.fatal), lambda: m.x.len_at(m.fatal),
            lambda: m.a + m.fatal, lambda: m.fatal * m.a, lambda: m.a ** m.fatal,
            lambda: m.a <= m.fatal, lambda: m.x[m.fatal], lambda: m.p[m.i, m.fatal],
            lambda: m.xs[m.fatal], lambda: m.xs[m.fatal:], lambda: m.xs[:m.fatal],
            lambda: tv.abs(m.fatal), lambda: tv.min(m.a, m.fatal), lambda: tv.sum(m.fatal, m.a),
            lambda: tv.sum([m.i, m.fatal], m.a), lambda: tv.sum(m.i, m.fatal),
            lambda: tv.extract_variables(m.fatal), lambda: tv.extract_nodes(m.fatal, tv.AddOp),
            lambda: tv.is_same(m.fatal, m.a), lambda: tv.is_same([m.a], m.fatal),
            lambda: tv.is_linear(m.fatal), lambda: m.a.set_latex(m.fatal),
            lambda: m.cond & m.fatal, lambda: tv.replace(m.expr, lambda n: m.fatal),
            lambda: tv.extract_nodes(m.expr, m.fatal)]]),
    # walks past the depth limit
    ("too deep", lambda m: [
        _raises(RecursionError, call) for call in [
            lambda: m.deep + 1, lambda: tv.abs(m.deep), lambda: tv.is_same(m.deep, m.deep),
            lambda: tv.replace(m.deep, lambda n: n), lambda: tv.extract_nodes(m.deep, tv.AbsOp),
            lambda: m.deep.operand, lambda: tv.sum(m.i, m.deep),
            lambda: tv.sum([m.i] * 2001, m.a)]] +
        [str(m.deep), repr(m.deep), m.deep._repr_latex_()]),
    ("fault while destroying", _destroy_faulting_cell),
    # problems and their parts
    ("problem composition", _compose_problem),
    ("problem reads", lambda m: [
        (m.problem.name, m.problem.sense, m.problem.objective, m.problem.constraints,
         m.problem.custom_penalty_terms, m.problem.used_placeholders(),
         m.problem._repr_latex_())] + [
        (str(part), repr(part), part._repr_latex_(), part.name, part.forall)
        for part in [m.constraint, m.penalty]] + [
        (m.constraint.sense, m.constraint.left, m.constraint.right, m.constraint.expression,
         m.constraint.is_equality(), m.penalty.expression)]),
    ("problem errors", lambda m: [
        _raises(exc, call) for exc, call in [
            (TypeError, lambda: tv.Problem(1)), (TypeError, lambda: tv.Problem("p", sense=None)),
            (TypeError, lambda: tv.Constraint("c", m.a)),
            (TypeError, lambda: tv.Constraint("c", m.xb <= 1, forall="i")),
            (tv.ModelingError, lambda: tv.Constraint("c", m.xb < 1)),
            (tv.ModelingError, lambda: tv.Constraint("c", m.xs[m.i] <= 1)),
            (tv.ModelingError, lambda: tv.Constraint("c", m.a <= 1)),
            (tv.ModelingError, lambda: tv.CustomPenaltyTerm("t", m.a)),
            (TypeError, lambda: tv.CustomPenaltyTerm("t", m.xb, forall=m.bad_iter)),
            (AttributeError, lambda: delattr(m.problem, "sense")),
            (TypeError, lambda: setattr(m.problem, "sense", 1)),
            (TypeError, lambda: operator.iadd(m.problem, m.cond)),
            (tv.ModelingError, lambda: operator.iadd(m.problem, m.clash))]]),
    ("problem analyses", lambda m: [
        (tv.extract_variables(obj), tv.extract_nodes(obj, (tv.Element, tv.Placeholder)),
         tv.is_same(obj, obj)) for obj in [m.problem, m.constraint, m.penalty]] + [
        tv.replace(m.problem, replacer)
        for replacer in [lambda n: n, _leaf_replacer, _inner_failing_replacer]] + [
        _raises(exc, lambda: tv.replace(m.problem, replacer)) for exc, replacer in [
            (Boom, _failing_replacer), (KeyboardInterrupt, _interrupting_replacer),
            (tv.ModelingError, lambda n: m.clash if isinstance(n, tv.SumOp) else n)]]),
    # input schema and random data
    ("random data", lambda m: [
        m.problem.get_problem_schema(), m.gen_problem.get_problem_schema(),
        m.gen_problem.generate_random_dataset(options=m.gen_options, seed=1),
        m.gen_problem.generate_random_dataset(
            default={"size": ({"Included": 1}, {"Excluded": 3})}, options=m.gen_options),
        _raises(ValueError, lambda: m.problem.generate_random_dataset(seed=1)),
        tv.range.closed(1, 2.5), tv.range.size.at_least(3), tv.range.value.open(0, 1)]),
    ("random instance", lambda m: m.gen_problem.generate_random_instance(
        options=m.gen_options, seed=2, hints=[])),
    ("random data errors", lambda m: [
        _raises(exc, call) for exc, call in [
            (TypeError, lambda: m.gen_problem.generate_random_dataset(options=m.gen_options, default=None)),
            (tv.ModelingError, lambda: m.gen_problem.generate_random_dataset(seed=3)),
            (RuntimeError, lambda: m.problem.generate_random_dataset(
                default={"size": {"start": "Foo", "end": "Unbounded"}})),
            (TypeError, lambda: m.gen_problem.generate_random_dataset(options=m.gen_options, default={"value": [1]})),
            (ValueError, lambda: m.gen_problem.generate_random_dataset(options=m.gen_options, default={"size": range(5, 3)})),
            (ValueError, lambda: m.gen_problem.generate_random_dataset(
                options={"N": {"value": 2}}, default={"value": (1, 1)})),
            (KeyboardInterrupt, lambda: m.gen_problem.generate_random_dataset(options=m.gen_options, default={"size": m.fatal})),
            (TypeError, lambda: tv.range.at_least("x")),
            (OverflowError, lambda: tv.range.size.at_most(-1))]]),
    ("stand-ins", lambda m: [
        _raises(TypeError, lambda: tv.Range())]),
    ("protobuf", lambda m: [
        tv.from_protobuf(tv.to_protobuf(obj)) for obj in [m.problem, m.constraint, m.penalty, m.cond, 3]] + [
        _raises(exc, call) for exc, call in [
            (TypeError, lambda: tv.to_protobuf(m.obj)), (TypeError, lambda: tv.from_protobuf("x")),
            (tv.ProtobufDeserializationError, lambda: tv.from_protobuf(b"\x10\x01\x32\x00")),
            (tv.ProtobufDeserializationError, lambda: tv.from_protobuf(b"\x07"))]]),
    # legacy sample set
    ("legacy sample set", lambda m: _legacy_round_trips(_legacy_sample_set())),
    ("legacy selections", lambda m: _legacy_needs() or (lambda s: [
        s.feasible(), s.infeasible(), s.lowest(), s.to_dense(), tv.concatenate([s, s])])(
            _legacy_sample_set())),
    ("legacy errors", lambda m: _legacy_needs() or [
        _raises(ValueError, lambda: tv.concatenate([])),
        _raises(TypeError, lambda: tv.concatenate("ab")),
        _raises(TypeError, lambda: tv.Record({"x": [1]}, [1])),
        _raises(Boom, lambda: tv.Evaluation(energy=[m.bad_float])),
        _raises(Boom, lambda: tv.Evaluation(energy=m.bad_iter)),
        _raises(KeyboardInterrupt, lambda: tv.Record({"x": m.fatal}, [])),
        _raises(ValueError, lambda: tv.Record.from_json('{"solution":{"Dense":{"x":[1]}}}')),
        _raises(ValueError, lambda: tv.SolvingTime.from_json("[1,")),
        _raises(RuntimeError, lambda: tv.SampleSet(
            tv.Record({}, []), tv.Evaluation(), tv.MeasuringTime(), {1: 2})),
        _raises(TypeError, lambda: tv.Evaluation(constraint_forall={"c": [[0], [0, 1]]})
                .constraint_forall),
        _raises(ValueError, lambda: tv.Evaluation(
            constraint_forall={"c": [[0]]}, constraint_values=[{}]).constraint_expr_values),
        _raises(TypeError, lambda: tv.SampleSet.from_json("[]"))]),
    # experimental sample set
    ("experimental records", lambda m: (lambda ev: [
        str(ev), repr(ev), ev.constraints, ev.penalties,
        e.MeasuringTime(e.SolvingTime(1, 2), e.SystemTime(0.5)).view_system_time(),
        str(e.MeasuringTime()), e.MeasuringTime().total()])(
            e.EvaluationResult(1.0, {"c": e.Violation("c", 0.5, {(0, 1): 1.0})}))),
    ("experimental sample set", lambda m: (lambda s: [
        str(s), repr(s), s.to_dict(), e.SampleSet.from_dict(s.to_dict()), s == s, s != 1, s[0],
        list(s), s.data, s.set_info, s.run_times, s.feasibles(), s.lowest(), s.separate(),
        e.SampleSet.concat([s, s]), s[0].is_feasible(), s[0].var_values])(
            _experimental_sample_set())),
    ("experimental dense arrays", lambda m: (lambda array: [
        e.SampleSet.from_array([{"x": [0.0, 1.0]}, {"x": array}]),
        e.Sample.from_dense_arrays({"x": [[0.0, 2.0]]}, 2, {"x": e.VarType.BINARY}, "r", {"k": [1]}),
        e.SparseVarValues.from_array("x", array).to_dense(),
        _experimental_sample_set()[0].to_dense(),
        _raises(TypeError, lambda: e.Sample.from_dense_arrays({"x": [1, 0]})),
        _raises(TypeError, lambda: e.SampleSet.from_array([{"x": [True]}]))])(_float_array())),
    ("experimental from legacy", lambda m: [
        e.from_old_sampleset(_legacy_sample_set()), e.from_old_sampleset(_experimental_sample_set())]),
    ("experimental errors", lambda m: [
        _raises(TypeError, lambda: e.Violation("c", 0.0, {(-1,): 1.0})),
        _raises(TypeError, lambda: e.Sample(run_info={"a": [{1}]})),
        _raises(KeyboardInterrupt, lambda: e.Sample(run_info={"a": m.fatal})),
        _raises(TypeError, lambda: e.SparseVarValues("x", {(m.bad_index,): 1.0}, [1])),
        _raises(TypeError, lambda: e.Sample.from_dense_arrays({"x": 1})),
        _raises(IndexError, lambda: e.SparseVarValues("x", {(5,): 1.0}, [1]).to_dense()),
        _raises(RuntimeError, lambda: e.Sample.from_dict({"run_id": "r", "eval": []})),
        _raises(TypeError, lambda: e.Sample.from_dict({"note": {1}})),
        _raises(RuntimeError, lambda: e.Sample.from_dict({"run_info": {"k": [True]}})),
        _raises(ValueError, lambda: e.from_old_sampleset(tv.SampleSet(
            tv.Record({}, []), tv.Evaluation(objective=[1.0]), tv.MeasuringTime()))),
        _raises(TypeError, lambda: e.from_old_sampleset(1)),
        _raises(StopIteration, lambda: next(iter(e.SampleSet()))),
        _raises(IndexError, lambda: e.SampleSet()[0])]),
    # borrow conflicts
    ("borrow conflicts", lambda m: [
        _raises(Exception, lambda: m.conv.hold(obj, call)) for obj, call in [
            (m.a, lambda: m.a + 1), (m.a, lambda: str(m.a)), (m.a, lambda: m.a.name),
            (m.a, lambda: m.a.set_latex("b")), (m.a, lambda: tv.sum(m.i, m.a)),
            (m.i, lambda: m.x[m.i]), (m.sub, lambda: tv.abs(m.sub)),
            (m.xb, lambda: m.xb * 2), (m.xs, lambda: m.xs[:]),
            (m.length, lambda: tv.replace(m.length + 1, lambda n: n))]]),
    # evaluation into OMMX objects, each on a fresh interpreter
    ("eval_expr", lambda m: tv.Interpreter({"N": 3, "x": [1, 2, 3]}).eval_expr(tv.sum(m.i, m.x[m.i] * m.xs[m.i]))),
    ("eval_expr error",
     lambda m: _raises(tv.InterpreterError, lambda: tv.Interpreter({}).eval_expr(m.a * m.xb))),
    ("eval_constraints",
     lambda m: tv.Interpreter({"N": 3}).eval_constraints(tv.Constraint("c", m.xs[m.i] <= 1, forall=[m.i]))),
    ("eval_problem", lambda m: tv.Interpreter({"N": 3, "x": [1, 2, 3]}).eval_problem(_evaluable_problem(m))),
    ("eval_problem error",
     lambda m: _raises(tv.InterpreterError, lambda: tv.Interpreter({"N": 3}).eval_problem(_evaluable_problem(m)))),
    ("eval_problem bad hints",
     lambda m: _raises(RuntimeError, lambda: tv.Interpreter({}).eval_problem(tv.Problem("p"), hints=["x"]))),
    ("load_mps", lambda m: tv.load_mps(m.mps)),
    ("load_mps read error", lambda m: _raises(ValueError, lambda: tv.load_mps(m.bad_mps))),
    ("load_mps missing file", lambda m: _raises(ValueError, lambda: tv.load_mps(m.mps + "x"))),
    ("load_qplib extra data", lambda m: tv.load_qplib(m.qplib, True)),
    ("load_qplib read error", lambda m: _raises(ValueError, lambda: tv.load_qplib(m.mps))),
    ("load_qplib bad flag", lambda m: _raises(TypeError, lambda: tv.load_qplib(m.qplib, 1))),
]


def _float_array():
    np = pytest.importorskip("numpy")
    return np.array([[0.0, 1.5], [np.nan, 0.0]])


def _experimental_sample_set():
    ev = e.EvaluationResult(1.0, {"c": e.Violation("c", 0.0, {(0,): 1.0})},
                            {"p": e.Violation("p", 2.0, {})})
    x = e.SparseVarValues("x", {(0, 1): 1.0}, [2, 2], e.VarType.BINARY)
    sample = e.Sample(2, "r", {"seed": 1, "tags": ["a", None, 2.5, {"k": {}}]}, {"x": x}, ev)
    times = e.MeasuringTime(e.SolvingTime(1.0), e.SystemTime(0.5))
    return e.SampleSet([sample, sample], set_info={"a": 1}, run_info={"r": "v"},
                       measuring_time=times, run_times={"r": times})


def _legacy_needs():
    """The legacy sample set hands out numpy arrays and writes its JSON with orjson."""
    pytest.importorskip("numpy")
    pytest.importorskip("orjson")


def _legacy_sample_set():
    _legacy_needs()
    import numpy as np
    record = tv.Record({"x": [(([0, 1],), [1.0, 2.0], (3,))] * 3}, [1, 2, 3])
    evaluation = tv.Evaluation(
        energy=[1.0, 2.0, 3.0], objective=[3.0, 1.0, 1.0],
        constraint_violations={"c": [0.0, 0.0, 1.0]}, constraint_forall={"c": [[0], [1]]},
        constraint_values=[{"c": [1.0, 2.0]}] * 3, penalty={"p": [0.0, 1.0, 2.0]})
    dense = tv.Record({"y": [np.zeros((2, 2))]}, [1])
    return tv.SampleSet(record, evaluation, tv.MeasuringTime(total=1.5),
                        {"span": {"a": [1, -2, 2.5, None, True, "t"]}, "dense": dense.to_json()})


def _legacy_round_trips(s):
    return [str(s), repr(s), s.to_dict(), tv.SampleSet.from_dict(s.to_dict()),
            tv.SampleSet.from_json(s.to_json()), s.metadata, s.record, s.evaluation,
            s.evaluation.constraint_expr_values, s.evaluation.constraint_forall,
            tv.Evaluation.from_json(s.evaluation.to_json()),
            tv.Record.from_json(s.record.to_dense().to_json()),
            tv.MeasuringTime.from_json(s.measuring_time.to_json()), s == s, s != 1,
            s.get_backend_calculation_time()]


if hasattr(sys, "_is_immortal"):
    _is_immortal = sys._is_immortal
elif sys.version_info >= (3, 12):
    # An immortal object's count starts at 2**32 - 1 (2**30 - 1 on 32-bit
    # builds), and modules built for an older stable ABI move it by a few
    # either way, where the interpreter leaves it. Half that sentinel is far
    # below any drifted count and far above any mortal object's.
    _IMMORTAL_MINIMUM = 2**31 if sys.maxsize > 2**32 else 2**29

    def _is_immortal(obj):
        return sys.getrefcount(obj) >= _IMMORTAL_MINIMUM
else:
    def _is_immortal(obj):
        return False


def _tracked(m):
    """The objects whose reference counts must not grow: the inputs, the
    module's classes (every instance holds its class) and the exception types
    raised on the way. Immortal ones are left out: their counts mean nothing."""
    objects = list(vars(m).values())
    for module in (tv._tarvolin, m.conv, m.glue):
        objects += [v for v in vars(module).values() if isinstance(v, type)]
    objects += [TypeError, ValueError, IndexError, KeyError, RuntimeError, AttributeError,
                OverflowError, ZeroDivisionError, RecursionError, KeyboardInterrupt, Boom,
                int, float, str, tuple, list, slice, type(None)]
    return [o for o in objects if not _is_immortal(o)]


def _refs(objects):
    return sum(sys.getrefcount(o) for o in objects)


@pytest.fixture(scope="module")
def inputs():
    return _inputs()


def _heap_in_use():
    """Bytes the C allocator has handed out (glibc), else None: memory the
    module leaks outside Python objects shows up here."""
    try:
        libc = ctypes.CDLL(None)
        mallinfo2 = libc.mallinfo2
    except (OSError, AttributeError):
        return None

    class MallInfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in (
            "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
            "fordblks", "keepcost")]

    mallinfo2.restype = MallInfo2
    return lambda: mallinfo2().uordblks


HEAP_IN_USE = _heap_in_use()


def _measure(tracked):
    gc.collect()
    heap = HEAP_IN_USE() if HEAP_IN_USE is not None else 0
    return sys.getallocatedblocks(), _refs(tracked), heap


def _growth(operation, inputs, tracked, rounds):
    before = _measure(tracked)
    for _ in range(rounds):
        operation(inputs)
    after = _measure(tracked)
    return [b - a for a, b in zip(before, after)]


def _tolerances(rounds):
    return (max(BLOCK_TOLERANCE, rounds // 2), REF_TOLERANCE, HEAP_TOLERANCE)


def _too_much(growth, rounds):
    return any(grown > limit for grown, limit in zip(growth, _tolerances(rounds)))


def check_no_growth(operation, inputs, rounds=ROUNDS):
    """`operation(inputs)`, run `rounds` times after a warm-up, grows neither
    blocks, nor references, nor the C heap beyond the tolerances."""
    tracked = _tracked(inputs)
    for _ in range(WARM_UP):
        operation(inputs)
    growth = _growth(operation, inputs, tracked, rounds)
    for _ in range(MEASUREMENTS - 1):
        if not _too_much(growth, rounds):
            break
        # The interpreter's own caches settle after a while; a leak grows
        # again by as much every time.
        again = _growth(operation, inputs, tracked, rounds)
        growth = [min(first, second) for first, second in zip(growth, again)]
    blocks, refs, heap = growth
    assert refs <= REF_TOLERANCE, f"references grew by {refs}"
    assert blocks <= _tolerances(rounds)[0], f"allocated blocks grew by {blocks}"
    assert heap <= HEAP_TOLERANCE, f"the C heap grew by {heap} bytes"


@pytest.mark.parametrize("label,operation", CASES, ids=[c[0] for c in CASES])
def test_no_growth(inputs, label, operation):
    check_no_growth(operation, inputs, SLOW_CASES.get(label, ROUNDS))


def _add_references(obj, count):
    """Moves `obj`'s count in place by `count`, as Py_INCREF does in a module
    built for the stable ABI of a Python older than 3.12, immortal or not."""
    ctypes.c_ssize_t.from_address(id(obj)).value += count


@pytest.mark.parametrize("target,leaks", [
    pytest.param(lambda m: m.obj, True, id="mortal input"),
    pytest.param(lambda m: RuntimeError, False, id="immortal exception type",
                 marks=pytest.mark.skipif(sys.version_info < (3, 12),
                                          reason="no immortal objects before Python 3.12")),
])
def test_one_reference_per_call(inputs, target, leaks):
    """A reference taken and never given back on every call fails the check;
    on an immortal object it is no leak, only the drift old modules cause."""
    obj = target(inputs)
    calls = 0

    def take_one(m):
        nonlocal calls
        _add_references(obj, 1)
        calls += 1

    try:
        if leaks:
            with pytest.raises(AssertionError, match="references grew by"):
                check_no_growth(take_one, inputs)
        else:
            check_no_growth(take_one, inputs)
    finally:
        _add_references(obj, -calls)
