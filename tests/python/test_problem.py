"""The Problem class: constructor, attributes, composition with `+=` and its
name checks, used_placeholders and the LaTeX table."""
import operator

import pytest
from helpers import raises

import tarvolin as tv

DUPLICATED = "Duplicated name -- different variables share the same name(s): "


def snapshot(problem):
    """Everything `+=` may change, as comparable values."""
    return (problem.objective, dict(problem.constraints), dict(problem.custom_penalty_terms))


def unchanged(problem, before):
    objective, constraints, terms = before
    assert tv.is_same(problem.objective, objective)
    assert problem.constraints.keys() == constraints.keys()
    assert all(tv.is_same(problem.constraints[k], v) for k, v in constraints.items())
    assert problem.custom_penalty_terms.keys() == terms.keys()
    assert all(tv.is_same(problem.custom_penalty_terms[k], v) for k, v in terms.items())


# ---------------------------------------------------------------- constructor and attributes

def test_new_problem():
    p = tv.Problem("p")
    assert p.name == "p"
    assert type(p.objective) is tv.NumberLit and p.objective.value == 0
    assert type(p.objective.value) is int
    assert p.sense == tv.ProblemSense.MINIMIZE
    assert p.constraints == {} and p.custom_penalty_terms == {}
    assert tv.Problem("", sense=tv.ProblemSense.MAXIMIZE).sense == tv.ProblemSense.MAXIMIZE


@pytest.mark.parametrize("call,message", [
    (lambda: tv.Problem(), "Problem.__new__() missing 1 required positional argument: 'name'"),
    (lambda: tv.Problem(1), "argument 'name': 'int' object cannot be converted to 'PyString'"),
    (lambda: tv.Problem("p", sense=None),
     "argument 'sense': 'NoneType' object cannot be converted to 'ProblemSense'"),
    (lambda: tv.Problem("p", sense=tv.ConstraintSense.EQUAL),
     "argument 'sense': 'ConstraintSense' object cannot be converted to 'ProblemSense'"),
    (lambda: tv.Problem("p", tv.ProblemSense.MAXIMIZE),
     "Problem.__new__() takes 1 positional argument but 2 were given"),
])
def test_constructor_errors(call, message):
    raises(TypeError, message, call)


def test_sense_setter():
    p = tv.Problem("p")
    p.sense = tv.ProblemSense.MAXIMIZE
    assert p.sense == tv.ProblemSense.MAXIMIZE
    assert p.sense is not tv.ProblemSense.MAXIMIZE
    raises(TypeError, "argument 'sense': 'int' object cannot be converted to 'ProblemSense'",
           lambda: setattr(p, "sense", 1))
    raises(AttributeError, "can't delete attribute", lambda: delattr(p, "sense"))
    assert p.sense == tv.ProblemSense.MAXIMIZE
    for name in ("name", "objective", "constraints", "custom_penalty_terms"):
        with pytest.raises(AttributeError):
            setattr(p, name, 1)


def test_no_text_equality_or_addition_of_its_own():
    p = tv.Problem("p")
    assert repr(p).startswith("<tarvolin.Problem object at ")
    assert p != tv.Problem("p")
    hash(p)
    with pytest.raises(TypeError):
        p + 1


# ---------------------------------------------------------------- +=

def test_objective_accumulates():
    x, y = tv.BinaryVar("x"), tv.BinaryVar("y")
    p = tv.Problem("p")
    same = p
    p += x
    assert p is same
    assert type(p.objective) is tv.BinaryVar and tv.is_same(p.objective, x)
    p += y
    assert type(p.objective) is tv.AddOp and str(p.objective) == "x + y"
    p += 2
    p += 1.5
    assert str(p.objective) == "x + y + 3.5"


def test_parts_stored_by_name_in_byte_order():
    x = tv.BinaryVar("x")
    p = tv.Problem("p")
    for name in ["c", "b", "ab", "a", "é", "B", "Z"]:
        p += tv.Constraint(name, x == 1)
        p += tv.CustomPenaltyTerm(name, x)
    order = ["B", "Z", "a", "ab", "b", "c", "é"]
    assert list(p.constraints) == order
    assert list(p.custom_penalty_terms) == order
    assert all(type(c) is tv.Constraint for c in p.constraints.values())


def test_same_name_replaces():
    x = tv.BinaryVar("x")
    p = tv.Problem("p")
    p += tv.Constraint("c", x == 1)
    p += tv.Constraint("c", x <= 1)
    assert len(p.constraints) == 1 and p.constraints["c"].sense == tv.ConstraintSense.LESS_THAN_EQUAL
    p += tv.CustomPenaltyTerm("t", x)
    p += tv.CustomPenaltyTerm("t", x * 2)
    assert str(p.custom_penalty_terms["t"].expression) == "2 * x"


@pytest.mark.parametrize("other", [
    lambda x: x == 1, lambda x: (x == 1) & (x <= 2), lambda x: [x], lambda x: "x",
    lambda x: tv.Problem("q"), lambda x: None, lambda x: x.name,
])
def test_unsupported_operand(other):
    x = tv.BinaryVar("x")
    p = tv.Problem("p")
    p += x
    before = snapshot(p)
    raises(TypeError, "unsupported operand type(s) for +=", lambda: operator.iadd(p, other(x)))
    unchanged(p, before)


def test_dummy_indexed_variable_is_not_an_expression_here():
    xs = tv.BinaryVar("xs", shape=[3])
    raises(TypeError, "unsupported operand type(s) for +=",
           lambda: operator.iadd(tv.Problem("p"), xs[:]))


def test_reads_are_copies():
    x = tv.BinaryVar("x")
    p = tv.Problem("p")
    c = tv.Constraint("c", x == 1)
    p += c
    constraints = p.constraints
    constraints["d"] = c
    del constraints["c"]
    assert list(p.constraints) == ["c"]
    assert p.constraints["c"] is not c
    x.set_latex("X")
    assert "X" not in p._repr_latex_()


def test_borrowed_problem_refuses_composition_and_reads(probe):
    x = tv.BinaryVar("x")
    p = tv.Problem("p")
    c = tv.Constraint("c", x == 1)

    def add():
        q = p
        q += c

    # Exclusively borrowed: the slot answers NotImplemented and Python's
    # fallback refuses the operands.
    with pytest.raises(TypeError) as info:
        probe.hold_model_part(p, True, add)
    assert str(info.value) == ("unsupported operand type(s) for +=: 'tarvolin.Problem' and "
                               "'tarvolin.Constraint'")
    for read in [lambda: p.objective, lambda: p.used_placeholders(), lambda: p._repr_latex_()]:
        raises(RuntimeError, "Already mutably borrowed",
               lambda: probe.hold_model_part(p, True, read))
    # Shared: reads work, += does not.
    assert probe.hold_model_part(p, False, lambda: p.name) == "p"
    with pytest.raises(TypeError):
        probe.hold_model_part(p, False, add)
    raises(RuntimeError, "Already borrowed",
           lambda: probe.hold_model_part(p, False,
                                         lambda: setattr(p, "sense", tv.ProblemSense.MAXIMIZE)))
    assert p.constraints == {}
    # A borrowed constraint cannot be read into the problem.
    with pytest.raises(TypeError):
        probe.hold_model_part(c, True, add)
    p += c
    assert list(p.constraints) == ["c"]


# ---------------------------------------------------------------- name checks

@pytest.fixture
def parts():
    class Parts:
        pass
    m = Parts()
    m.N = tv.Placeholder("N")
    m.xb = tv.BinaryVar("x")
    m.xi = tv.IntegerVar("x", lower_bound=0, upper_bound=2)
    m.i = tv.Element("i", belong_to=(0, m.N))
    m.i_other = tv.Element("i", belong_to=tv.Placeholder("S", ndim=1))
    m.y = tv.BinaryVar("y")
    m.z = tv.BinaryVar("z")
    return m


def problem_with(*items):
    p = tv.Problem("p")
    for item in items:
        p += item
    return p


# (id, the problem, the part added, the conflicting names or None for success)
NAME_CHECKS = [
    ("objective against a stored constraint",
     lambda m: problem_with(tv.Constraint("c", m.xi == 1)), lambda m: m.xb, "x"),
    ("constraint against the objective",
     lambda m: problem_with(m.xi), lambda m: tv.Constraint("c", m.xb == 1), "x"),
    ("penalty term against a constraint",
     lambda m: problem_with(tv.Constraint("c", m.xi == 1)),
     lambda m: tv.CustomPenaltyTerm("t", m.xb), "x"),
    ("objective against a penalty term",
     lambda m: problem_with(tv.CustomPenaltyTerm("t", m.xi)), lambda m: m.xb * 2, "x"),
    ("objective against the objective", lambda m: problem_with(m.xi), lambda m: m.xb, "x"),
    ("description and latex do not count",
     lambda m: problem_with(m.xb),
     lambda m: tv.BinaryVar("x", latex="X", description="other") + 1, None),
    ("placeholder ndim differs",
     lambda m: problem_with(tv.Placeholder("a") * m.y),
     lambda m: tv.Constraint("c", tv.Placeholder("a", ndim=1)[0] * m.y == 1), "a"),
    ("placeholder shape and dtype do not count",
     lambda m: problem_with(tv.Placeholder("a", ndim=1)[0] * m.y),
     lambda m: tv.Placeholder("a", shape=[3], dtype=tv.DataType.INTEGER)[1] * m.y, None),
    ("placeholder then decision variable",
     lambda m: problem_with(tv.Placeholder("x") * m.y), lambda m: m.xb, "x"),
    ("decision variable then placeholder",
     lambda m: problem_with(m.xb), lambda m: tv.Placeholder("x") * m.y, "x"),
    ("element and placeholder share a name",
     lambda m: problem_with(tv.Placeholder("i") * m.y),
     lambda m: tv.sum(m.i, m.y), None),
    ("two elements of one name in the added part",
     lambda m: tv.Problem("p"), lambda m: tv.sum(m.i, m.y) + tv.sum(m.i_other, m.y), "i"),
    ("one element twice", lambda m: tv.Problem("p"),
     lambda m: tv.sum(m.i, m.y) + tv.sum(m.i, m.z), None),
    ("elements of different parts", lambda m: problem_with(tv.sum(m.i, m.y)),
     lambda m: tv.sum(m.i_other, m.z), None),
    ("two kinds in the added part", lambda m: tv.Problem("p"), lambda m: m.xb + m.xi, "x"),
    ("names listed sorted and once",
     lambda m: problem_with(tv.Placeholder("z") * m.xi + tv.Placeholder("b") * m.y),
     lambda m: tv.Constraint("c", m.z + m.xb + tv.BinaryVar("b") + m.xb == 1), "b, x, z"),
    ("variable in a bound",
     lambda m: problem_with(tv.IntegerVar("w", lower_bound=0, upper_bound=m.N)),
     lambda m: tv.BinaryVar("N") + m.y, "N"),
    ("variable in an element range",
     lambda m: problem_with(tv.sum(m.i, m.y)), lambda m: tv.BinaryVar("N"), "N"),
    ("stored forall list does not count",
     lambda m: problem_with(tv.Constraint("c", tv.BinaryVar("v", shape=[m.N])[m.i] == 1,
                                          forall=[(m.i, m.i != tv.Placeholder("q"))])),
     lambda m: tv.BinaryVar("q"), None),
    ("added forall list does not count",
     lambda m: problem_with(m.xb),
     lambda m: tv.Constraint("c", tv.BinaryVar("v", shape=[m.N])[m.i] == 1,
                             forall=[(m.i, m.i != tv.Placeholder("x"))]), None),
]


@pytest.mark.parametrize("build,part,names", [row[1:] for row in NAME_CHECKS],
                         ids=[row[0] for row in NAME_CHECKS])
def test_name_checks(parts, build, part, names):
    p = build(parts)
    before = snapshot(p)
    added = part(parts)
    if names is None:
        p += added
        return
    raises(tv.ModelingError, DUPLICATED + names, lambda: operator.iadd(p, added))
    unchanged(p, before)


def test_replaced_constraint_is_left_out(parts):
    p = problem_with(tv.Constraint("c", parts.xi == 1), tv.Constraint("d", parts.y == 1))
    p += tv.Constraint("c", parts.xb == 1)
    assert type(p.constraints["c"].left) is tv.BinaryVar
    p = problem_with(parts.xi, tv.Constraint("c", parts.xi == 1))
    raises(tv.ModelingError, DUPLICATED + "x",
           lambda: operator.iadd(p, tv.Constraint("c", parts.xb == 1)))
    assert type(p.constraints["c"].left) is tv.IntegerVar


def test_replaced_penalty_term_is_left_out(parts):
    p = problem_with(tv.CustomPenaltyTerm("t", parts.xi))
    p += tv.CustomPenaltyTerm("t", parts.xb)
    assert type(p.custom_penalty_terms["t"].expression) is tv.BinaryVar
    raises(tv.ModelingError, DUPLICATED + "x",
           lambda: operator.iadd(p, tv.CustomPenaltyTerm("u", parts.xi)))


def test_left_side_reported_alone(parts):
    p = problem_with(parts.xi + tv.IntegerVar("w", lower_bound=0, upper_bound=1))
    raises(tv.ModelingError, DUPLICATED + "x",
           lambda: operator.iadd(p, tv.Constraint("c", parts.xb == tv.BinaryVar("w"))))
    raises(tv.ModelingError, DUPLICATED + "w",
           lambda: operator.iadd(p, tv.Constraint("c", parts.xi == tv.BinaryVar("w"))))


def test_refused_parts_change_nothing(parts):
    p = problem_with(parts.xi + parts.y, tv.Constraint("c", parts.xi <= 1),
                     tv.CustomPenaltyTerm("t", parts.y))
    before = snapshot(p)
    for part in [parts.xb, tv.Constraint("c", parts.xb == 1), tv.Constraint("d", parts.xb == 1),
                 tv.CustomPenaltyTerm("t", parts.xb), tv.CustomPenaltyTerm("u", parts.xb)]:
        with pytest.raises(tv.ModelingError):
            p += part
        unchanged(p, before)
    assert str(p.objective) == "x + y"


def test_check_finds_a_name_met_late(parts):
    # The conflicting variable stands in the last constraint only.
    p = tv.Problem("p")
    for k in range(50):
        p += tv.Constraint(f"c{k:02}", parts.y == 1)
    p += tv.Constraint("c99", parts.y + parts.xi == 1)
    raises(tv.ModelingError, DUPLICATED + "x", lambda: operator.iadd(p, parts.xb))


# ---------------------------------------------------------------- used_placeholders

def names(placeholders):
    assert all(type(p) is tv.Placeholder for p in placeholders)
    return [p.name for p in placeholders]


def test_used_placeholders():
    assert tv.Problem("p").used_placeholders() == []
    n = tv.Placeholder("n")
    L, U = tv.Placeholder("L"), tv.Placeholder("U")
    shaped = tv.Placeholder("a", shape=[tv.Placeholder("m")])
    S = tv.Placeholder("S", ndim=1)
    i = tv.Element("i", belong_to=(0, n))
    j = tv.Element("j", belong_to=S)
    x = tv.BinaryVar("x", shape=[n])
    w = tv.IntegerVar("w", lower_bound=L, upper_bound=U)
    p = tv.Problem("p")
    p += w
    p += tv.Constraint("c", x[i] <= shaped[i], forall=[(i, i != tv.Placeholder("k"))])
    p += tv.CustomPenaltyTerm("t", x[j], forall=j)
    assert names(p.used_placeholders()) == ["L", "S", "U", "a", "k", "m", "n"]


def test_used_placeholders_last_met_wins():
    x = tv.BinaryVar("x")
    first = tv.Placeholder("a", description="objective")
    last = tv.Placeholder("a", description="penalty")
    p = tv.Problem("p")
    p += first * x
    p += tv.CustomPenaltyTerm("t", last * x)
    used = p.used_placeholders()
    assert names(used) == ["a"]
    assert used[0].description == "penalty"


# ---------------------------------------------------------------- LaTeX

def test_latex_of_an_empty_problem():
    assert tv.Problem("p")._repr_latex_() == (
        r"$$\begin{array}{cccc}\text{Problem:} & \text{p} & & \\& & \min \quad \displaystyle 0"
        r" & \\\end{array}$$")
    assert tv.Problem("a_b\\", sense=tv.ProblemSense.MAXIMIZE)._repr_latex_() == (
        r"$$\begin{array}{cccc}\text{Problem:} & \text{a\_b\textbackslash{}} & & \\& & \max "
        r"\quad \displaystyle 0 & \\\end{array}$$")


def test_latex_of_a_whole_problem():
    N = tv.Placeholder("N")
    a = tv.Placeholder("a", ndim=1)
    i = tv.Element("i", belong_to=(0, N))
    x = tv.BinaryVar("x", shape=[N])
    z = tv.BinaryVar("z")
    y = tv.IntegerVar("y", lower_bound=0, upper_bound=N, description="count")
    b = tv.BinaryVar("b", shape=[N])
    u = tv.BinaryVar("u")  # only in a forall condition: not in the table
    p = tv.Problem("knap sack", sense=tv.ProblemSense.MAXIMIZE)
    p += tv.sum(i, a[i] * x[i]) + y
    p += tv.Constraint("weight", tv.sum(i, x[i]) <= N)
    p += tv.Constraint("each", x[i] + b[i] >= z, forall=i)
    p += tv.CustomPenaltyTerm("one_hot", (tv.sum(i, x[i]) - 1) ** 2)
    assert p._repr_latex_() == (
        r"$$\begin{array}{cccc}"
        r"\text{Problem:} & \text{knap sack} & & \\"
        r"& & \max \quad \displaystyle \sum_{i = 0}^{N - 1} a_{i} \cdot x_{i} + y & \\"
        r"\text{{s.t.}} & & & \\"
        r" & \text{each} & \displaystyle x_{i} + b_{i} \geq z & "
        r"\forall i \in \left\{0,\ldots,N - 1\right\} \\"
        r" & \text{weight} & \displaystyle \sum_{i = 0}^{N - 1} x_{i} \leq N &  \\"
        r"\text{{penalty terms}} & & & \\"
        r" & \text{one\_hot} & \displaystyle "
        r"\left(\left(\sum_{i = 0}^{N - 1} x_{i} - 1\right)^{2}\right) &  \\"
        r"\text{{where}} & & & \\"
        r"& z & 0\text{-dim binary variable}\\"
        r"& b & 1\text{-dim binary variable}\\"
        r"& x & 1\text{-dim binary variable}\\"
        r"& y & 0\text{-dim integer variable}& \text{count}\\ & & \text{lower bound: }0 & \\"
        r" & & \text{upper bound: }N & \\"
        r"\end{array}$$")
    del u


def test_latex_sections_appear_only_when_filled():
    x = tv.BinaryVar("x")
    i = tv.Element("i", belong_to=(0, 3))
    v = tv.BinaryVar("v")
    p = tv.Problem("p")
    p += tv.Constraint("c", tv.BinaryVar("w", shape=[3])[i] == 1, forall=[(i, i != v)])
    text = p._repr_latex_()
    assert r"\text{{s.t.}}" in text and r"\text{{penalty terms}}" not in text
    assert "& v &" not in text and "& w & 1" in text
    p = tv.Problem("p")
    p += tv.CustomPenaltyTerm("t", x)
    text = p._repr_latex_()
    assert r"\text{{s.t.}}" not in text and r"\text{{penalty terms}}" in text


def test_latex_objective_custom_text():
    x = tv.BinaryVar("x")
    objective = x + 1
    objective.set_latex("F")
    p = tv.Problem("p")
    p += objective
    assert r"\min \quad \displaystyle F & \\" in p._repr_latex_()
