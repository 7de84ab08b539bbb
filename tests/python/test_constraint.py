"""The Constraint and CustomPenaltyTerm classes: constructors with their checks
in order, attributes, texts and LaTeX rows."""
import pytest
from helpers import raises

import tarvolin as tv

CONSTRAINT_KIND = ("Invalid constraint -- conditional must be a valid equality or non-strict "
                   "inequality (==, >=, or <= only)")
NO_VARIABLE = "Constraint expression does not contain a decision variable"
NO_PENALTY_VARIABLE = "the custom penalty term does not contain a decision variable"
FORALL_ARGUMENT = "argument 'forall': failed to create a forall list object"
FREE_I = ("Invalid forall:\n"
          "Expression contained elements not used in the forall list or any operator: i")
BOUND_I = ("Invalid forall -- Elements in forall list are already associated with operators "
           "in the expression: i")


@pytest.fixture(scope="module")
def m():
    class M:
        pass
    m = M()
    m.N = tv.Placeholder("N")
    m.a = tv.Placeholder("a", ndim=1)
    m.x = tv.BinaryVar("x")
    m.xs = tv.BinaryVar("xs", shape=[m.N])
    m.y = tv.BinaryVar("y", shape=[m.N, m.N])
    m.i = tv.Element("i", belong_to=(0, m.N))
    m.j = tv.Element("j", belong_to=(0, m.N))
    m.k = tv.Element("k", belong_to=(0, m.N))
    return m


# ---------------------------------------------------------------- constructor error order

# (id, call, exception, message): each row fails at one step while every later
# step would fail too, so the row shows which check runs first.
CONSTRAINT_ERRORS = [
    ("binding", lambda m: tv.Constraint("c", m.x == 1, [m.i]), TypeError,
     "Constraint.__new__() takes 2 positional arguments but 3 were given"),
    ("missing", lambda m: tv.Constraint(), TypeError,
     "Constraint.__new__() missing 2 required positional arguments: 'name' and 'expression'"),
    ("unknown keyword", lambda m: tv.Constraint("c", m.x == 1, foral=m.i), TypeError,
     "Constraint.__new__() got an unexpected keyword argument 'foral'"),
    ("name before expression", lambda m: tv.Constraint(1, m.a, forall="i"), TypeError,
     "argument 'name': 'int' object cannot be converted to 'PyString'"),
    ("expression before forall", lambda m: tv.Constraint("c", m.x + 1, forall="i"), TypeError,
     "argument 'expression': failed to convert into a conditional expression."),
    ("expression is a bool", lambda m: tv.Constraint("c", True), TypeError,
     "argument 'expression': failed to convert into a conditional expression."),
    ("forall not a forall list", lambda m: tv.Constraint("c", m.xs[m.i] < 1, forall=[1]),
     TypeError, FORALL_ARGUMENT),
    ("forall before scope", lambda m: tv.Constraint("c", m.xs[m.k] < 1, forall="i"), TypeError,
     FORALL_ARGUMENT),
    ("duplicated forall element",
     lambda m: tv.Constraint("c", m.xs[m.i] <= 1, forall=[m.i, m.i]), TypeError, FORALL_ARGUMENT),
    ("free element before kind", lambda m: tv.Constraint("c", m.xs[m.i] != 1), tv.ModelingError,
     FREE_I),
    ("bound element", lambda m: tv.Constraint("c", tv.sum(m.i, m.xs[m.i]) == 1, forall=m.i),
     tv.ModelingError, BOUND_I),
    ("unused forall element", lambda m: tv.Constraint("c", m.x == 1, forall=m.i),
     tv.ModelingError,
     "Invalid forall:\nForall list contained elements not in expression or already associated "
     "with operators: i"),
    ("both forall lists, sorted",
     lambda m: tv.Constraint("c", m.y[m.j, m.i] == 1, forall=[m.k]), tv.ModelingError,
     "Invalid forall:\nExpression contained elements not used in the forall list or any "
     "operator: i, j\nForall list contained elements not in expression or already associated "
     "with operators: k"),
    ("kind before decision variable", lambda m: tv.Constraint("c", m.N < 1), tv.ModelingError,
     CONSTRAINT_KIND),
    ("not equal", lambda m: tv.Constraint("c", m.x != 1), tv.ModelingError, CONSTRAINT_KIND),
    ("greater than", lambda m: tv.Constraint("c", m.x > 1), tv.ModelingError, CONSTRAINT_KIND),
    ("logical", lambda m: tv.Constraint("c", (m.x <= 1) & (m.x >= 0)), tv.ModelingError,
     CONSTRAINT_KIND),
    ("no decision variable", lambda m: tv.Constraint("c", m.N <= 1), tv.ModelingError,
     NO_VARIABLE),
]


@pytest.mark.parametrize("build,exception,message",
                         [row[1:] for row in CONSTRAINT_ERRORS],
                         ids=[row[0] for row in CONSTRAINT_ERRORS])
def test_constraint_error_order(m, build, exception, message):
    raises(exception, message, lambda: build(m))


PENALTY_ERRORS = [
    ("binding", lambda m: tv.CustomPenaltyTerm("t", m.x, [m.i]), TypeError,
     "CustomPenaltyTerm.__new__() takes 2 positional arguments but 3 were given"),
    ("name before expression", lambda m: tv.CustomPenaltyTerm(b"t", m.x == 1, forall="i"),
     TypeError, "argument 'name': 'bytes' object cannot be converted to 'PyString'"),
    ("expression before forall", lambda m: tv.CustomPenaltyTerm("t", m.x == 1, forall="i"),
     TypeError, "argument 'expression': failed to convert into expression."),
    ("dummy-indexed expression passes unprefixed",
     lambda m: tv.CustomPenaltyTerm("t", m.xs[:], forall="i"), tv.ModelingError,
     "dummy indexed BinaryVar with name 'xs' must be called the `sum` or `prod` method to be "
     "converted into an expression."),
    ("forall before scope", lambda m: tv.CustomPenaltyTerm("t", m.xs[m.i], forall=[1]),
     TypeError, FORALL_ARGUMENT),
    ("scope before decision variable", lambda m: tv.CustomPenaltyTerm("t", m.a[m.i] ** 2),
     tv.ModelingError, FREE_I),
    ("bound element", lambda m: tv.CustomPenaltyTerm("t", tv.sum(m.i, m.xs[m.i]), forall=m.i),
     tv.ModelingError, BOUND_I),
    ("number", lambda m: tv.CustomPenaltyTerm("t", 1), tv.ModelingError, NO_PENALTY_VARIABLE),
    ("placeholders only", lambda m: tv.CustomPenaltyTerm("t", m.N * 2 + 1), tv.ModelingError,
     NO_PENALTY_VARIABLE),
]


@pytest.mark.parametrize("build,exception,message",
                         [row[1:] for row in PENALTY_ERRORS],
                         ids=[row[0] for row in PENALTY_ERRORS])
def test_penalty_term_error_order(m, build, exception, message):
    raises(exception, message, lambda: build(m))


# ---------------------------------------------------------------- Constraint

@pytest.mark.parametrize("build,sense,cls,equality", [
    (lambda x: x == 1, "EQUAL", "EqualOp", True),
    (lambda x: x <= 1, "LESS_THAN_EQUAL", "LessThanEqualOp", False),
    (lambda x: x >= 1, "GREATER_THAN_EQUAL", "GreaterThanEqualOp", False),
])
def test_constraint_sense(m, build, sense, cls, equality):
    c = tv.Constraint("c", build(m.x))
    assert c.sense == getattr(tv.ConstraintSense, sense)
    assert c.sense is not getattr(tv.ConstraintSense, sense)
    assert c.is_equality() is equality
    assert c.is_inequality() is not equality
    expression = c.expression
    assert type(expression).__name__ == cls
    assert tv.is_same(expression.left, m.x) and tv.is_same(expression.right, 1)
    assert tv.is_same(c.left, m.x) and tv.is_same(c.right, 1)


def test_constraint_keeps_sides_as_written(m):
    c = tv.Constraint("c", 1 >= m.x)
    assert type(c.expression) is tv.LessThanEqualOp
    assert str(c) == 'Constraint(name="c", expression=x <= 1)'
    c = tv.Constraint("c", m.N >= m.x + 1)
    assert c.sense == tv.ConstraintSense.GREATER_THAN_EQUAL
    assert str(c.left) == "N" and str(c.right) == "x + 1"


def test_constraint_with_variable_on_the_right_only(m):
    assert tv.Constraint("c", m.N == m.x).name == "c"


@pytest.mark.parametrize("forall,tail", [
    (None, ")"), ([], ")"),
])
def test_constraint_without_forall(m, forall, tail):
    c = tv.Constraint("c", m.x == 1, forall=forall)
    assert c.forall == []
    assert repr(c) == 'Constraint(name="c", expression=x == 1' + tail


def test_constraint_texts(m):
    c = tv.Constraint("constraint", tv.sum(m.i, m.xs[m.i]) == 1)
    assert str(c) == 'Constraint(name="constraint", expression=sum(i in [0..N), xs[i]) == 1)'
    c = tv.Constraint('say "hi"', m.y[m.i, m.j] <= 2, forall=[m.i, (m.j, m.j != m.i)])
    text = 'Constraint(name="say "hi"", expression=y[i, j] <= 2, forall=[i, (j, j != i)])'
    assert str(c) == repr(c) == text


def test_constraint_forall_single_element(m):
    for forall in (m.i, [m.i]):
        c = tv.Constraint("c", m.xs[m.i] <= 1, forall=forall)
        assert repr(c).endswith("forall=[i])")


def test_constraint_forall_attribute(m):
    c = tv.Constraint("c", m.y[m.i, m.j] <= 2, forall=[m.i, (m.j, m.j != m.i)])
    forall = c.forall
    assert isinstance(forall, list) and len(forall) == 2
    assert all(type(item) is tuple and len(item) == 2 for item in forall)
    assert tv.is_same(forall[0][0], m.i) and forall[0][1] is None
    assert tv.is_same(forall[1][0], m.j)
    assert type(forall[1][1]) is tv.NotEqualOp and str(forall[1][1]) == "j != i"
    assert c.forall is not forall


def test_constraint_latex(m):
    c = tv.Constraint("a_b", m.xs[m.i] <= m.a[m.i], forall=m.i)
    assert c._repr_latex_() == (
        "\\begin{array}{cccc}\n"
        " & \\text{a\\_b} & \\displaystyle xs_{i} \\leq a_{i} & "
        "\\forall i \\in \\left\\{0,\\ldots,N - 1\\right\\} \\\\\n"
        "\\end{array}")
    c = tv.Constraint("c", m.x >= 1)
    assert c._repr_latex_() == (
        "\\begin{array}{cccc}\n & \\text{c} & \\displaystyle x \\geq 1 &  \\\\\n\\end{array}")


def test_constraint_drops_custom_latex(m):
    comparison = m.x == 1
    comparison.set_latex("C")
    c = tv.Constraint("c", comparison)
    assert "C" not in c._repr_latex_().replace("\\displaystyle", "")
    assert c.expression._repr_latex_() == "$$\\displaystyle x = 1$$"


def test_constraint_reads_are_copies(m):
    x = tv.BinaryVar("x")
    c = tv.Constraint("c", x == 1)
    left = c.left
    left.set_latex("X")
    assert c.left._repr_latex_() == "$$\\displaystyle x$$"
    x.set_latex("Y")
    assert "Y" not in c._repr_latex_()
    assert c.left is not c.left


def test_constraint_no_subclass_no_equality(m):
    c = tv.Constraint("c", m.x == 1)
    d = tv.Constraint("c", m.x == 1)
    assert c != d and c == c
    hash(c)
    with pytest.raises(TypeError):
        type("Sub", (tv.Constraint,), {})


def test_constraint_attributes_read_only(m):
    c = tv.Constraint("c", m.x == 1)
    for name in ("name", "sense", "left", "right", "forall", "expression"):
        with pytest.raises(AttributeError):
            setattr(c, name, 1)


# ---------------------------------------------------------------- CustomPenaltyTerm

def test_penalty_term_texts(m):
    t = tv.CustomPenaltyTerm("custom penalty term", (tv.sum(m.i, m.xs[m.i]) - 1) ** 2)
    assert str(t) == repr(t) == ('CustomPenaltyTerm(name="custom penalty term", '
                                 'expression=((sum(i in [0..N), xs[i]) - 1) ** 2))')
    t = tv.CustomPenaltyTerm("custom penalty term", (m.y[m.i, m.j] - 2) ** 2,
                             forall=[m.i, (m.j, m.j != m.i)])
    assert repr(t) == ('CustomPenaltyTerm(name="custom penalty term", '
                       'expression=((y[i, j] - 2) ** 2), forall=[i, (j, j != i)])')
    assert repr(tv.CustomPenaltyTerm("t", m.xs[m.i], forall=m.i)).endswith(", forall=[i])")
    assert repr(tv.CustomPenaltyTerm("t", m.x, forall=[])) == (
        'CustomPenaltyTerm(name="t", expression=x)')


def test_penalty_term_attributes(m):
    t = tv.CustomPenaltyTerm("t", m.y[m.i, m.j], forall=[m.i, (m.j, m.j != m.i)])
    assert t.name == "t"
    assert type(t.expression) is tv.Subscript and t.expression is not t.expression
    forall = t.forall
    assert forall[0][1] is None and str(forall[1][1]) == "j != i"
    assert tv.CustomPenaltyTerm("t", m.x).forall == []


def test_penalty_term_latex(m):
    expression = (m.x - 1) ** 2
    t = tv.CustomPenaltyTerm("p_1", expression, forall=None)
    assert t._repr_latex_() == (
        "\\begin{array}{cccc}\n"
        " & \\text{p\\_1} & \\displaystyle \\left(\\left(x - 1\\right)^{2}\\right) &  \\\\\n"
        "\\end{array}")
    expression.set_latex("P")
    t = tv.CustomPenaltyTerm("p", expression, forall=None)
    assert t._repr_latex_() == (
        "\\begin{array}{cccc}\n & \\text{p} & \\displaystyle P &  \\\\\n\\end{array}")
    assert repr(t) == 'CustomPenaltyTerm(name="p", expression=((x - 1) ** 2))'


def test_penalty_term_no_subclass(m):
    with pytest.raises(TypeError):
        type("Sub", (tv.CustomPenaltyTerm,), {})


# ---------------------------------------------------------------- constraints are no conditions

def test_constraint_is_not_a_condition(m):
    c = tv.Constraint("c", m.x == 1)
    raises(TypeError, "failed to convert into a conditional expression.",
           lambda: (m.x <= 1) & c)
    raises(TypeError, "argument 'expression': failed to convert into a conditional expression.",
           lambda: tv.Constraint("d", c))
    raises(TypeError, "argument 'expression': failed to convert into expression.",
           lambda: tv.CustomPenaltyTerm("t", c))
    raises(TypeError, "failed to convert into expression.", lambda: m.x + c)
