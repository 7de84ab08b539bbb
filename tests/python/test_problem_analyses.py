"""The analyses over problems, constraints and custom penalty terms:
extract_variables, extract_nodes, is_same and replace."""
import pytest
from helpers import keys, raises

import tarvolin as tv


@pytest.fixture(scope="module")
def m():
    class M:
        pass

    m = M()
    m.n = tv.Placeholder("n")
    m.a = tv.Placeholder("a", ndim=1)
    m.i = tv.Element("i", belong_to=(0, m.n))
    m.x = tv.BinaryVar("x", shape=[10])
    m.y = tv.IntegerVar("y", shape=[10], lower_bound=0, upper_bound=1)
    m.z = tv.ContinuousVar("z", shape=[10], lower_bound=0, upper_bound=1)
    return m


def build_problem(m, sense=tv.ProblemSense.MINIMIZE, c_forall=None):
    p = tv.Problem("p", sense=sense)
    p += tv.sum(m.i, m.x[m.i])
    p += tv.Constraint("c", m.y[m.i] == 1, forall=m.i if c_forall is None else c_forall)
    p += tv.CustomPenaltyTerm("t", m.z[m.i], forall=m.i)
    return p


# ---------------------------------------------------------------- extract_variables

@pytest.mark.parametrize("label, build, expected", [
    ("problem: objective, constraints, penalty terms", build_problem,
     [("Element", "i"), ("Placeholder", "n"), ("BinaryVar", "x"), ("IntegerVar", "y"),
      ("ContinuousVar", "z")]),
    ("constraint: sides, then forall",
     lambda m: tv.Constraint("c", m.y[m.i] <= m.a[m.i], forall=[(m.i, m.i != m.n)]),
     [("IntegerVar", "y"), ("Element", "i"), ("Placeholder", "n"), ("Placeholder", "a")]),
    ("constraint forall after the sides",
     lambda m: tv.Constraint("c", m.y[0] + tv.Placeholder("b") <= 1,
                             forall=[]),
     [("IntegerVar", "y"), ("Placeholder", "b")]),
    ("penalty term: expression, then forall condition",
     lambda m: tv.CustomPenaltyTerm("t", m.z[m.i],
                                    forall=[(m.i, m.i != tv.Placeholder("q"))]),
     [("ContinuousVar", "z"), ("Element", "i"), ("Placeholder", "n"), ("Placeholder", "q")]),
    ("constraints in name order",
     lambda m: _two_constraints(m), [("BinaryVar", "x"), ("IntegerVar", "y")]),
], ids=lambda v: v if isinstance(v, str) else None)
def test_extract_variables(m, label, build, expected):
    assert keys(tv.extract_variables(build(m))) == expected


def _two_constraints(m):
    p = tv.Problem("p")
    p += tv.Constraint("c2", m.y[0] == 1)
    p += tv.Constraint("c10", m.x[0] == 1)
    return p


# ---------------------------------------------------------------- extract_nodes

def test_extract_nodes_order_of_a_problem(m):
    p = tv.Problem("p")
    p += m.x[0]
    p += tv.CustomPenaltyTerm("t", m.z[m.i], forall=m.i)
    p += tv.Constraint("c2", m.y[2] == 1)
    p += tv.Constraint("c10", m.y[10] <= 1)
    found = tv.extract_nodes(p, tv.Subscript)
    # c10 before c2: names compare by code point.
    assert [str(s) for s in found] == ["x[0]", "y[10]", "y[2]", "z[i]"]


@pytest.mark.parametrize("label, build, classes, expected", [
    ("constraint itself is no node",
     lambda m: tv.Constraint("c", m.y[m.i] <= 1, forall=[(m.i, m.i <= 3)]),
     tv.LessThanEqualOp, [("LessThanEqualOp", "i <= 3")]),
    ("constraint: sides then forall",
     lambda m: tv.Constraint("c", m.y[m.i] <= m.a[m.i], forall=m.i), tv.Element,
     [("Element", "i"), ("Element", "i"), ("Element", "i")]),
    ("penalty term: expression then forall",
     lambda m: tv.CustomPenaltyTerm("t", m.z[m.i] * m.a[m.i], forall=m.i), tv.Placeholder,
     [("Placeholder", "n"), ("Placeholder", "a"), ("Placeholder", "n"), ("Placeholder", "n")]),
    ("problem", build_problem, (tv.SumOp, tv.Subscript),
     [("SumOp", "sum(i in [0..n), x[i])"), ("Subscript", "x[i]"), ("Subscript", "y[i]"),
      ("Subscript", "z[i]")]),
    ("no problem or constraint objects", build_problem,
     (tv.Problem, tv.Constraint, tv.CustomPenaltyTerm), []),
], ids=lambda v: v if isinstance(v, str) else None)
def test_extract_nodes(m, label, build, classes, expected):
    assert keys(tv.extract_nodes(build(m), classes)) == expected


def test_extraction_leaves_the_problem_alone(m):
    p = build_problem(m)
    found = tv.extract_nodes(p, tv.Subscript)
    found[0].set_latex("changed")
    assert "changed" not in p._repr_latex_()


# ---------------------------------------------------------------- is_same

PAIRS = [
    ("problems built alike", lambda m: (build_problem(m), build_problem(m)), True),
    ("problem sense", lambda m: (build_problem(m),
                                 build_problem(m, sense=tv.ProblemSense.MAXIMIZE)), False),
    ("problem name", lambda m: (build_problem(m), _renamed(build_problem(m))), False),
    ("forall list of a constraint",
     lambda m: (build_problem(m), build_problem(m, c_forall=[(m.i, m.i != 0)])), False),
    ("extra constraint", lambda m: (build_problem(m), _with_extra(build_problem(m), m)), False),
    ("objective", lambda m: (build_problem(m), _with_objective(build_problem(m), m)), False),
    ("same constraint",
     lambda m: (tv.Constraint("c", m.y[0] == 1), tv.Constraint("c", m.y[0] == 1)), True),
    ("constraint names", lambda m: (tv.Constraint("c", m.y[0] == 1),
                                    tv.Constraint("d", m.y[0] == 1)), False),
    ("constraint senses", lambda m: (tv.Constraint("c", m.y[0] <= 1),
                                     tv.Constraint("c", m.y[0] >= 1)), False),
    ("order of forall items",
     lambda m: (tv.Constraint("c", m.a[m.i] * m.y[_j()] == 1, forall=[m.i, _j()]),
                tv.Constraint("c", m.a[m.i] * m.y[_j()] == 1, forall=[_j(), m.i])), False),
    ("same penalty term",
     lambda m: (tv.CustomPenaltyTerm("t", m.z[m.i], forall=m.i),
                tv.CustomPenaltyTerm("t", m.z[m.i], forall=[m.i])), True),
    ("penalty term expressions",
     lambda m: (tv.CustomPenaltyTerm("t", m.z[0]), tv.CustomPenaltyTerm("t", m.z[1])), False),
    ("lists of problems", lambda m: ([build_problem(m)], [build_problem(m)]), True),
]


def _j():
    return tv.Element("j", belong_to=(0, 3))


def _renamed(p):
    q = tv.Problem("q")
    q += p.objective
    for c in p.constraints.values():
        q += c
    for t in p.custom_penalty_terms.values():
        q += t
    return q


def _with_extra(p, m):
    p += tv.Constraint("d", m.x[0] == 0)
    return p


def _with_objective(p, m):
    p += 1
    return p


@pytest.mark.parametrize("label, build, expected", PAIRS, ids=[p[0] for p in PAIRS])
def test_is_same(m, label, build, expected):
    src, dst = build(m)
    assert tv.is_same(src, dst) is expected
    assert tv.is_same(dst, src) is expected


@pytest.mark.parametrize("src, dst, message", [
    (lambda m: tv.Problem("p"), lambda m: m.x[0] + 1,
     "the type of src (= Problem) is different from the type of dst (= AddOp)"),
    (lambda m: tv.Constraint("c", m.y[0] == 1), lambda m: m.y[0] == 1,
     "the type of src (= Constraint) is different from the type of dst (= EqualOp)"),
    (lambda m: tv.CustomPenaltyTerm("t", m.z[0]), lambda m: tv.Problem("p"),
     "the type of src (= CustomPenaltyTerm) is different from the type of dst (= Problem)"),
])
def test_is_same_mixed_kinds(m, src, dst, message):
    raises(TypeError, message, lambda: tv.is_same(src(m), dst(m)))


# ---------------------------------------------------------------- replace

def test_identity_replace_of_a_problem(m):
    p = build_problem(m, sense=tv.ProblemSense.MAXIMIZE)
    calls = []

    def record(node):
        calls.append(str(node) if not hasattr(node, "name") else node.name)
        return node

    q = tv.replace(p, record)
    assert type(q) is tv.Problem and q is not p
    assert tv.is_same(p, q)
    assert q.name == "p" and q.sense == tv.ProblemSense.MAXIMIZE
    # The objective, then the constraint (sides, forall element), then the
    # penalty term (expression, forall element).
    assert calls == ["sum(i in [0..n), x[i])", "i", "x[i]", "x", "i",
                     "y[i]", "y", "i", "1", "i",
                     "z[i]", "z", "i", "i"]


def test_replace_swaps_through_every_part(m):
    w = tv.BinaryVar("w", shape=[10])
    p = build_problem(m)

    def to_w(node):
        if isinstance(node, (tv.IntegerVar, tv.ContinuousVar)):
            return w
        return node

    q = tv.replace(p, to_w)
    assert str(q.constraints["c"]) == 'Constraint(name="c", expression=w[i] == 1, forall=[i])'
    assert str(q.custom_penalty_terms["t"].expression) == "w[i]"
    assert str(p.constraints["c"].left) == "y[i]"


def test_replace_may_change_a_variable_everywhere(m):
    x2 = tv.BinaryVar("x", shape=[20])
    p = build_problem(m)
    q = tv.replace(p, lambda n: x2 if isinstance(n, tv.BinaryVar) else n)
    assert [str(s) for s in tv.extract_variables(q) if isinstance(s, tv.BinaryVar)] == ["x"]


@pytest.mark.parametrize("label, replacer, exception, message", [
    ("the variable of a constraint taken away",
     lambda m: (lambda n: m.a[m.i] if str(n) == "y[i]" else n), tv.ModelingError,
     "Constraint expression does not contain a decision variable"),
    ("the variable of a penalty term taken away",
     lambda m: (lambda n: m.a[m.i] if str(n) == "z[i]" else n), tv.ModelingError,
     "the custom penalty term does not contain a decision variable"),
    ("a forall element doubled",
     lambda m: (lambda n: m.i if isinstance(n, tv.Element) and n.name == "j" else n),
     tv.ModelingError, "forall has duplicated indices"),
    ("a name given to two different variables",
     lambda m: (lambda n: tv.IntegerVar("x", lower_bound=0, upper_bound=1)
                if isinstance(n, tv.SumOp) else n), tv.ModelingError,
     "Duplicated name -- different variables share the same name(s): x"),
    ("a constraint against the penalty term",
     lambda m: (lambda n: tv.BinaryVar("z", shape=[10])
                if isinstance(n, tv.IntegerVar) else n), tv.ModelingError,
     "Duplicated name -- different variables share the same name(s): z"),
])
def test_replace_refusals(m, label, replacer, exception, message):
    p = build_problem(m)
    p += tv.Constraint("d", m.a[m.i] * m.y[_j()] == 1, forall=[m.i, _j()])
    p += tv.Constraint("e", m.x[0] == 1)
    raises(exception, message, lambda: tv.replace(p, replacer(m)))


def test_replace_refuses_constraints_and_penalty_terms(m):
    for target in [tv.Constraint("c", m.y[0] == 1), tv.CustomPenaltyTerm("t", m.z[0])]:
        raises(TypeError, "argument 'target' must be an expression or a Problem",
               lambda: tv.replace(target, lambda n: n))
