"""The operator classes Log10Op, FloorOp, ModOp and PowOp with the functions
log10 and floor, and the slots of LnOp for addition, division, powers and
comparisons."""
import math
from types import SimpleNamespace

import pytest
from helpers import check_builds, raises

import tarvolin as tv

NOT_AN_EXPRESSION = "failed to convert into expression."
POSITIVE_POWER = "a decision variable can be raised to only a positive power"
EXPONENT = "the exponent contains a decision variable"
MODULO = "the modulo op contains a decision variable"
UNARY_DECISION_VAR = "the operand of the unary op contains a decision variable"
NAN_EXPONENT = "the exponent of a power must not be NaN"
DUMMY = ("dummy indexed BinaryVar with name 'X' must be called the `sum` or `prod` method to be "
         "converted into an expression.")


@pytest.fixture
def v():
    """p, q: scalar placeholders; x: scalar binary; X: binary of shape (3,);
    m = p % 3, g = log10(p), f = floor(p), l = ln(p), w = p ** 2, wx = x ** 2."""
    p, q = tv.Placeholder("p"), tv.Placeholder("q")
    x = tv.BinaryVar("x")
    return SimpleNamespace(p=p, q=q, x=x, X=tv.BinaryVar("X", shape=[3]), m=p % 3,
                           g=tv.log10(p), f=tv.floor(p), l=tv.ln(p), w=p ** 2, wx=x ** 2)


# ---------------------------------------------------------------- log10 and floor

@pytest.mark.parametrize("function,cls,name", [
    (tv.log10, tv.Log10Op, "log10"), (tv.floor, tv.FloorOp, "floor"),
])
def test_unary_functions(function, cls, name):
    p = tv.Placeholder("p")
    for operand, kind, value in [(2, "NumberLit", 2), (2.5, "NumberLit", 2.5), (p, "Placeholder", None)]:
        node = function(operand)
        assert type(node) is cls
        assert type(node.operand).__name__ == kind
        if value is not None:
            assert node.operand.value == value
    assert str(function(operand=p)) == "%s(p)" % name
    # nothing is evaluated or folded
    assert str(function(100)) == "%s(100)" % name
    raises(TypeError, "%s() missing 1 required positional argument: 'operand'" % name, function)
    raises(TypeError, "%s() takes 1 positional argument but 2 were given" % name,
           lambda: function(p, p))
    raises(TypeError, "%s() got an unexpected keyword argument 'x'" % name,
           lambda: function(x=p))


@pytest.mark.parametrize("function", [tv.log10, tv.floor])
def test_unary_function_errors(function, v):
    for operand in ["a", None, v.X, tv.Placeholder("a", ndim=1), v.x <= 1]:
        raises(TypeError, "argument 'operand': failed to convert into expression.",
               lambda: function(operand))
    raises(tv.ModelingError, DUMMY, lambda: function(v.X[:]))
    for operand in [v.x, v.x + 1, 2 * v.x, v.wx, tv.BinaryVar("Y", shape=[2])[0]]:
        raises(tv.ModelingError, UNARY_DECISION_VAR, lambda: function(operand))


def test_unary_functions_nest(v):
    assert str(tv.floor(tv.log10(v.p))) == "floor(log10(p))"
    assert str(tv.log10(tv.floor(v.p))) == "log10(floor(p))"
    assert type(tv.floor(tv.floor(v.p)).operand) is tv.FloorOp
    assert type(tv.floor(tv.abs(v.p)).operand) is tv.AbsOp


@pytest.mark.parametrize("cls", [tv.Log10Op, tv.FloorOp, tv.ModOp, tv.PowOp])
def test_no_constructor(cls):
    for args in [(), (tv.Placeholder("p"), 2)]:
        raises(TypeError, "No constructor defined for %s" % cls.__name__, lambda: cls(*args))


# ---------------------------------------------------------------- attributes

def test_operands_of_binary_nodes(v):
    w, m = v.w, v.m
    assert (type(w.base), type(w.exponent)) == (tv.Placeholder, tv.NumberLit)
    assert (w.base.name, w.exponent.value) == ("p", 2)
    assert (type(m.left), type(m.right)) == (tv.Placeholder, tv.NumberLit)
    assert (m.left.name, m.right.value) == ("p", 3)
    assert type((v.x ** 2).base) is tv.BinaryVar
    assert type(tv.floor(v.m).operand) is tv.ModOp
    assert type((v.g ** v.f).exponent) is tv.FloorOp


def test_attribute_reads_are_copies(v):
    first, second = v.w.base, v.w.base
    assert first is not second
    first.set_latex("P")
    assert second._repr_latex_() == "$$\\displaystyle p$$"
    assert v.w._repr_latex_() == "$$\\displaystyle p^{2}$$"
    operand = v.g.operand
    operand.set_latex("P")
    assert v.g._repr_latex_() == "$$\\displaystyle \\log_{10} p$$"


def test_attributes_are_read_only(v):
    for node, name in [(v.g, "operand"), (v.f, "operand"), (v.m, "left"), (v.m, "right"),
                       (v.w, "base"), (v.w, "exponent")]:
        with pytest.raises(AttributeError):
            setattr(node, name, 1)


# ---------------------------------------------------------------- text, LaTeX and truth

@pytest.mark.parametrize("build,text,latex", [
    (lambda v: tv.floor(v.p + 1), "floor(p + 1)", "\\left\\lfloor p + 1 \\right\\rfloor"),
    (lambda v: tv.log10(v.p + 1), "log10(p + 1)", "\\log_{10} \\left(p + 1\\right)"),
    (lambda v: tv.log10(v.p * v.q), "log10(p * q)", "\\log_{10} \\left(p \\cdot q\\right)"),
    (lambda v: tv.log10(v.m), "log10(p % 3)", "\\log_{10} \\left(p \\bmod 3\\right)"),
    (lambda v: tv.floor(v.w), "floor(p ** 2)", "\\left\\lfloor p^{2} \\right\\rfloor"),
    (lambda v: (v.p + 1) ** 2, "(p + 1) ** 2", "\\left(p + 1\\right)^{2}"),
    (lambda v: v.p ** (v.p + 1), "p ** (p + 1)", "p^{p + 1}"),
    (lambda v: (v.p ** 2) ** 3, "(p ** 2) ** 3", "\\left(p^{2}\\right)^{3}"),
    (lambda v: (v.p ** 2) % 3, "p ** 2 % 3", "p^{2} \\bmod 3"),
    (lambda v: (v.p % 2) % 3, "(p % 2) % 3", "\\left(p \\bmod 2\\right) \\bmod 3"),
    (lambda v: (v.p + 1) % v.q, "(p + 1) % q", "\\left(p + 1\\right) \\bmod q"),
    (lambda v: v.x ** 2, "x ** 2", "x^{2}"),
])
def test_texts(v, build, text, latex):
    node = build(v)
    assert str(node) == text
    assert node._repr_latex_() == "$$\\displaystyle " + latex + "$$"


def test_repr(v):
    assert repr(v.g) == "log10(Placeholder(name='p', ndim=0))"
    assert repr(v.f) == "floor(Placeholder(name='p', ndim=0))"
    assert repr(v.m) == "Placeholder(name='p', ndim=0) % NumberLit(value=3)"
    assert repr(v.w) == "Placeholder(name='p', ndim=0) ** NumberLit(value=2)"
    assert repr(v.x ** 2) == "BinaryVar(name='x', shape=[]) ** NumberLit(value=2)"
    # The node's own LaTeX text never shows; its children's texts do.
    x = tv.BinaryVar("x", latex="X", description="d")
    w = x ** 2
    w.set_latex("W")
    assert repr(w) == "BinaryVar(name='x', shape=[], latex='X', description='d') ** NumberLit(value=2)"
    g = tv.log10(tv.Placeholder("p", latex="P"))
    g.set_latex("G")
    assert repr(g) == "log10(Placeholder(name='p', ndim=0, latex='P'))"


@pytest.mark.parametrize("name", ["g", "f", "m", "w"])
def test_set_latex(v, name):
    node = getattr(v, name)
    text, rendered, latex = str(node), repr(node), node._repr_latex_()
    assert node.set_latex("T") is None
    assert node._repr_latex_() == "$$\\displaystyle T$$"
    assert (str(node), repr(node)) == (text, rendered)
    node.set_latex()
    assert node._repr_latex_() == latex
    node.set_latex("")
    assert node._repr_latex_() == "$$\\displaystyle $$"
    node.set_latex(latex=None)
    assert node._repr_latex_() == latex
    node.set_latex("T")
    raises(TypeError, "argument 'latex': 'int' object cannot be converted to 'PyString'",
           lambda: node.set_latex(1))
    assert node._repr_latex_() == "$$\\displaystyle T$$"


@pytest.mark.parametrize("name,cls", [("g", "Log10Op"), ("f", "FloorOp"), ("m", "ModOp"),
                                      ("w", "PowOp"), ("l", "LnOp")])
def test_truth_value_and_hash_are_refused(v, name, cls):
    node = getattr(v, name)
    message = ("Converting %s to boolean is unsupported to avoid ambiguity and unexpected "
               "behavior." % cls)
    for call in (lambda: bool(node), lambda: not node, lambda: node or 1):
        raises(TypeError, message, call)
    with pytest.raises(TypeError):
        hash(node)


# ---------------------------------------------------------------- addition, subtraction, multiplication

@pytest.mark.parametrize("name,text", [("g", "log10(p)"), ("f", "floor(p)"), ("m", "p % 3"),
                                       ("w", "p ** 2")])
def test_each_class_adds_subtracts_and_multiplies(v, name, text):
    node = getattr(v, name)
    factor = "(%s)" % text if name == "m" else text  # only a remainder is bracketed
    cases = [
        (node + 1, "AddOp", "%s + 1" % text), (1 + node, "AddOp", "%s + 1" % text),
        (node - 1, "AddOp", "%s - 1" % text), (1 - node, "AddOp", "- %s + 1" % factor),
        (node * 2, "MulOp", "2 * %s" % factor), (2 * node, "MulOp", "2 * %s" % factor),
        (node + v.q, "AddOp", "%s + q" % text), (v.q + node, "AddOp", "q + %s" % text),
        (node - v.x, "AddOp", "%s - x" % text), (v.x - node, "AddOp", "x - %s" % factor),
        (node * v.q, "MulOp", "%s * q" % factor), (v.x * node, "MulOp", "x * %s" % factor),
    ]
    for result, cls, expected in cases:
        assert (type(result).__name__, str(result)) == (cls, expected)


@pytest.mark.parametrize("build,cls,text", [
    (lambda v: v.m + 2, "AddOp", "p % 3 + 2"),
    (lambda v: 2 + v.m, "AddOp", "p % 3 + 2"),
    (lambda v: v.m + True, "AddOp", "p % 3 + 1"),
    (lambda v: v.m - 2, "AddOp", "p % 3 - 2"),
    (lambda v: v.m - 2.5, "AddOp", "p % 3 - 2.5"),
    (lambda v: v.m - (-3), "AddOp", "p % 3 + 3"),
    # -1 times the smallest integer leaves 64 bits: the exact float, not a wrapped integer
    (lambda v: v.m - (-2**63), "AddOp", "p % 3 + 9223372036854776000"),
    (lambda v: 2 - v.m, "AddOp", "- (p % 3) + 2"),
    (lambda v: 0 - v.m, "MulOp", "- (p % 3)"),
    (lambda v: v.m * 3, "MulOp", "3 * (p % 3)"),
    (lambda v: 3 * v.m, "MulOp", "3 * (p % 3)"),
    (lambda v: v.m + v.q, "AddOp", "p % 3 + q"),
    (lambda v: v.m - v.q, "AddOp", "p % 3 - q"),
    (lambda v: v.m * v.q, "MulOp", "(p % 3) * q"),
    (lambda v: v.m + (v.q + 1), "AddOp", "q + p % 3 + 1"),
    (lambda v: v.m * (2 * v.q), "MulOp", "2 * q * (p % 3)"),
    (lambda v: v.m - 2 * v.q, "AddOp", "p % 3 - 2 * q"),
    (lambda v: v.m + v.m, "AddOp", "p % 3 + p % 3"),
    (lambda v: v.m - v.m, "AddOp", "p % 3 - (p % 3)"),
    (lambda v: v.m * v.m, "MulOp", "(p % 3) * (p % 3)"),
    (lambda v: v.w * v.w, "PowOp", "p ** 4"),
    (lambda v: v.w * v.p ** v.q, "PowOp", "p ** (q + 2)"),
    (lambda v: v.g + v.m, "AddOp", "log10(p) + p % 3"),
    (lambda v: v.f * v.g, "MulOp", "floor(p) * log10(p)"),
    (lambda v: v.m * 0, "NumberLit", "0"),
    (lambda v: 0 * v.m, "NumberLit", "0"),
    (lambda v: v.m * -0.0, "NumberLit", "0"),
    (lambda v: v.l + 1, "AddOp", "ln(p) + 1"),
    (lambda v: 1 + v.l, "AddOp", "ln(p) + 1"),
    (lambda v: v.l + v.g, "AddOp", "ln(p) + log10(p)"),
    (lambda v: v.g + v.l, "AddOp", "log10(p) + ln(p)"),
])
def test_sums_and_products(v, build, cls, text):
    result = check_builds(v, build, cls, text)
    if cls == "NumberLit":
        assert type(result.value) is int


@pytest.mark.parametrize("build", [
    lambda m: m + 0, lambda m: 0 + m, lambda m: m + 0.0, lambda m: m - 0, lambda m: m - 0.0,
    lambda m: m * 1, lambda m: 1 * m, lambda m: m * 1.0, lambda m: m * True,
])
def test_identities_give_a_new_equal_node(v, build):
    v.m.set_latex("M")
    result = build(v.m)
    assert type(result) is tv.ModOp and result is not v.m
    assert (str(result), result._repr_latex_()) == ("p % 3", "$$\\displaystyle M$$")
    result.set_latex("R")
    assert v.m._repr_latex_() == "$$\\displaystyle M$$"


def test_custom_latex_travels_with_the_node(v):
    v.m.set_latex("M")
    total = v.m + v.q
    assert total._repr_latex_() == "$$\\displaystyle M + q$$"
    assert str(total) == "p % 3 + q"
    v.m.set_latex("N")
    assert total._repr_latex_() == "$$\\displaystyle M + q$$"
    # two powers with custom LaTeX are not merged
    v.w.set_latex("W")
    assert type(v.w * v.w) is tv.MulOp


@pytest.mark.parametrize("build,error,message", [
    (lambda v: v.m + "a", TypeError, NOT_AN_EXPRESSION),
    (lambda v: "a" + v.m, TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.m * None, TypeError, NOT_AN_EXPRESSION),
    (lambda v: [1] + v.m, TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.g - v.X, TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.w - (v.p <= 1), TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.l + "a", TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.m + v.X[:], tv.ModelingError, DUMMY),
    (lambda v: v.X[:] + v.m, tv.ModelingError, DUMMY),
    (lambda v: v.f * v.X[:], tv.ModelingError, DUMMY),
    (lambda v: v.X[:] + v.l, tv.ModelingError, DUMMY),
])
def test_sum_and_product_errors(v, build, error, message):
    raises(error, message, lambda: build(v))


# ---------------------------------------------------------------- division, remainder, negation

@pytest.mark.parametrize("build,cls,text", [
    (lambda v: v.m / 2, "MulOp", "(p % 3) * 2 ** -1"),
    (lambda v: v.m / 1, "MulOp", "(p % 3) * 1 ** -1"),
    (lambda v: v.m / math.nan, "MulOp", "(p % 3) * NaN ** -1"),
    (lambda v: 1 / v.m, "PowOp", "(p % 3) ** -1"),
    (lambda v: 1.0 / v.m, "PowOp", "(p % 3) ** -1"),
    (lambda v: 2 / v.m, "MulOp", "2 * (p % 3) ** -1"),
    (lambda v: 0 / v.m, "NumberLit", "0"),
    (lambda v: 0.0 / v.m, "NumberLit", "0"),
    (lambda v: (v.q ** 3) / v.q, "PowOp", "q ** 2"),
    (lambda v: v.m / v.m, "MulOp", "(p % 3) * (p % 3) ** -1"),
    (lambda v: v.wx / 2, "MulOp", "x ** 2 * 2 ** -1"),
    (lambda v: v.g / v.q, "MulOp", "log10(p) * q ** -1"),
    (lambda v: v.f / 4, "MulOp", "floor(p) * 4 ** -1"),
    (lambda v: v.l / 2, "MulOp", "ln(p) * 2 ** -1"),
    (lambda v: 2 / v.l, "MulOp", "2 * ln(p) ** -1"),
    (lambda v: v.f % 3, "ModOp", "floor(p) % 3"),
    (lambda v: 3 % v.f, "ModOp", "3 % floor(p)"),
    (lambda v: 0 % v.f, "ModOp", "0 % floor(p)"),
    (lambda v: v.m % v.q, "ModOp", "(p % 3) % q"),
    (lambda v: v.w % 2, "ModOp", "p ** 2 % 2"),
    (lambda v: v.f % v.g, "ModOp", "floor(p) % log10(p)"),
    (lambda v: v.g % v.f, "ModOp", "log10(p) % floor(p)"),
    (lambda v: -v.m, "MulOp", "- (p % 3)"),
    (lambda v: -v.f, "MulOp", "- floor(p)"),
    (lambda v: -v.g, "MulOp", "- log10(p)"),
    (lambda v: -v.wx, "MulOp", "- x ** 2"),
])
def test_quotients_remainders_and_negations(v, build, cls, text):
    check_builds(v, build, cls, text)


def test_remainder_operands_keep_their_order(v):
    forward, reflected = v.f % v.g, v.g % v.f
    assert (type(forward.left), type(forward.right)) == (tv.FloorOp, tv.Log10Op)
    assert (type(reflected.left), type(reflected.right)) == (tv.Log10Op, tv.FloorOp)
    assert type((3 % v.f).left) is tv.NumberLit


def test_negation_keeps_the_custom_latex_inside(v):
    v.f.set_latex("F")
    negated = -v.f
    assert negated._repr_latex_() == "$$\\displaystyle - F$$"
    assert type(negated.terms[0].value) is int and negated.terms[0].value == -1
    assert v.f._repr_latex_() == "$$\\displaystyle F$$"


@pytest.mark.parametrize("build,error,message", [
    (lambda v: v.m / 0, ZeroDivisionError, "division by zero"),
    (lambda v: v.m / 0.0, ZeroDivisionError, "division by zero"),
    (lambda v: v.m / -0.0, ZeroDivisionError, "division by zero"),
    (lambda v: v.m / tv.NumberLit(0), ZeroDivisionError, "division by zero"),
    (lambda v: v.l / 0, ZeroDivisionError, "division by zero"),
    (lambda v: v.m / v.x, tv.ModelingError, POSITIVE_POWER),
    (lambda v: v.f / v.x, tv.ModelingError, POSITIVE_POWER),
    (lambda v: v.g / (v.x + 1), tv.ModelingError, POSITIVE_POWER),
    (lambda v: v.l / v.x, tv.ModelingError, POSITIVE_POWER),
    (lambda v: 1 / v.wx, tv.ModelingError, POSITIVE_POWER),
    (lambda v: v.m / v.wx, tv.ModelingError, POSITIVE_POWER),
    (lambda v: v.wx / v.wx, tv.ModelingError, POSITIVE_POWER),
    (lambda v: v.m % 0, ZeroDivisionError, "modulo by zero"),
    (lambda v: v.f % 0.0, ZeroDivisionError, "modulo by zero"),
    (lambda v: v.g % -0.0, ZeroDivisionError, "modulo by zero"),
    (lambda v: v.wx % 0, tv.ModelingError, MODULO),
    (lambda v: v.m % v.x, tv.ModelingError, MODULO),
    (lambda v: v.x % v.m, tv.ModelingError, MODULO),
    (lambda v: v.wx % 3, tv.ModelingError, MODULO),
    (lambda v: 3 % v.wx, tv.ModelingError, MODULO),
    (lambda v: v.m / "a", TypeError, NOT_AN_EXPRESSION),
    (lambda v: "a" / v.m, TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.m % None, TypeError, NOT_AN_EXPRESSION),
    (lambda v: None % v.m, TypeError, NOT_AN_EXPRESSION),
    (lambda v: "a" / v.l, TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.g / v.X[:], tv.ModelingError, DUMMY),
    (lambda v: v.X[:] % v.w, tv.ModelingError, DUMMY),
])
def test_division_and_remainder_errors(v, build, error, message):
    raises(error, message, lambda: build(v))


@pytest.mark.parametrize("build", [
    lambda v: v.m // 2, lambda v: +v.m, lambda v: divmod(v.m, 2), lambda v: 2 // v.g,
])
def test_operators_without_a_slot(v, build):
    with pytest.raises(TypeError, match="unsupported operand|bad operand"):
        build(v)


def test_in_place_operators_rebind_the_name(v):
    m = v.m
    for op in ("+=", "-=", "*=", "/=", "%=", "**="):
        scope = {"name": m}
        exec("name %s 2" % op, scope)
        assert scope["name"] is not m
    assert str(m) == "p % 3"


# ---------------------------------------------------------------- powers

@pytest.mark.parametrize("build,cls,text", [
    (lambda v: v.g ** 2, "PowOp", "log10(p) ** 2"),
    (lambda v: v.g ** -1, "PowOp", "log10(p) ** -1"),
    (lambda v: v.f ** 0, "PowOp", "floor(p) ** 0"),
    (lambda v: v.g ** v.q, "PowOp", "log10(p) ** q"),
    (lambda v: 2 ** v.l, "PowOp", "2 ** ln(p)"),
    (lambda v: v.l ** 2, "PowOp", "ln(p) ** 2"),
    (lambda v: 0 ** v.g, "PowOp", "0 ** log10(p)"),
    (lambda v: v.m ** 2, "PowOp", "(p % 3) ** 2"),
    (lambda v: 2 ** v.m, "PowOp", "2 ** (p % 3)"),
    (lambda v: v.wx ** 3, "PowOp", "(x ** 2) ** 3"),
    (lambda v: v.wx ** 0.5, "PowOp", "(x ** 2) ** 0.5"),
    (lambda v: (v.p ** 2) ** -1, "PowOp", "(p ** 2) ** -1"),
    (lambda v: pow(v.g, 2, None), "PowOp", "log10(p) ** 2"),
    (lambda v: pow(v.g, 2, 5), "ModOp", "log10(p) ** 2 % 5"),
    (lambda v: pow(2, v.f, v.q), "ModOp", "2 ** floor(p) % q"),
    (lambda v: pow(v.l, 2, 3), "ModOp", "ln(p) ** 2 % 3"),
    (lambda v: pow(2, v.l, 3), "ModOp", "2 ** ln(p) % 3"),
])
def test_powers(v, build, cls, text):
    check_builds(v, build, cls, text)


def test_power_sides(v):
    assert type((v.g ** 2).base) is tv.Log10Op
    assert type((2 ** v.l).exponent) is tv.LnOp
    nested = v.wx ** 3
    assert type(nested.base) is tv.PowOp and type(nested.base.base) is tv.BinaryVar
    with_modulo = pow(v.g, 2, 5)
    assert (type(with_modulo.left), with_modulo.right.value) == (tv.PowOp, 5)


@pytest.mark.parametrize("build,error,message", [
    (lambda v: v.wx ** -1, tv.ModelingError, POSITIVE_POWER),
    (lambda v: v.wx ** 0, tv.ModelingError, POSITIVE_POWER),
    (lambda v: v.wx ** -0.0, tv.ModelingError, POSITIVE_POWER),
    (lambda v: v.wx ** v.p, tv.ModelingError, POSITIVE_POWER),
    (lambda v: v.g ** v.x, tv.ModelingError, EXPONENT),
    (lambda v: 2 ** v.wx, tv.ModelingError, EXPONENT),
    (lambda v: v.l ** v.x, tv.ModelingError, EXPONENT),
    (lambda v: v.x ** v.g, tv.ModelingError, POSITIVE_POWER),
    (lambda v: pow(v.g, 2, 0), ZeroDivisionError, "modulo by zero"),
    (lambda v: pow(v.g, 2, 0.0), ZeroDivisionError, "modulo by zero"),
    (lambda v: pow(v.m, 2, -0.0), ZeroDivisionError, "modulo by zero"),
    (lambda v: pow(v.wx, 2, 5), tv.ModelingError, MODULO),
    (lambda v: pow(v.g, 2, v.x), tv.ModelingError, MODULO),
    (lambda v: pow(v.g, v.x, 5), tv.ModelingError, EXPONENT),
    (lambda v: pow(v.g, 2, "a"), TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.g ** None, TypeError, NOT_AN_EXPRESSION),
    (lambda v: "a" ** v.g, TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.m ** v.X[:], tv.ModelingError, DUMMY),
    # A NaN exponent would make a node unequal to itself.
    (lambda v: v.g ** math.nan, ValueError, NAN_EXPONENT),
    (lambda v: v.p ** tv.NumberLit(-math.nan), ValueError, NAN_EXPONENT),
    (lambda v: v.x ** math.nan, ValueError, NAN_EXPONENT),
    (lambda v: pow(v.g, math.nan, 5), ValueError, NAN_EXPONENT),
])
def test_power_errors(v, build, error, message):
    raises(error, message, lambda: build(v))


def test_a_power_copies_the_custom_latex(v):
    v.g.set_latex("G")
    power = v.g ** 2
    assert power.base._repr_latex_() == "$$\\displaystyle G$$"
    assert power._repr_latex_() == "$$\\displaystyle G^{2}$$"
    assert v.g._repr_latex_() == "$$\\displaystyle G$$"


# ---------------------------------------------------------------- comparisons

@pytest.mark.parametrize("build,cls,text", [
    (lambda v: v.m == 0, "EqualOp", "p % 3 == 0"),
    (lambda v: 0 == v.m, "EqualOp", "p % 3 == 0"),
    (lambda v: v.m != v.q, "NotEqualOp", "p % 3 != q"),
    (lambda v: 1 < v.f, "GreaterThanOp", "floor(p) > 1"),
    (lambda v: 2 >= v.g, "LessThanEqualOp", "log10(p) <= 2"),
    (lambda v: v.w <= v.x, "LessThanEqualOp", "p ** 2 <= x"),
    (lambda v: v.x <= v.w, "LessThanEqualOp", "x <= p ** 2"),
    (lambda v: v.l < 1, "LessThanOp", "ln(p) < 1"),
    (lambda v: v.l >= v.g, "GreaterThanEqualOp", "ln(p) >= log10(p)"),
    (lambda v: v.g > v.l, "GreaterThanOp", "log10(p) > ln(p)"),
    (lambda v: v.wx == 1, "EqualOp", "x ** 2 == 1"),
])
def test_comparisons(v, build, cls, text):
    check_builds(v, build, cls, text)


@pytest.mark.parametrize("build,error,message", [
    (lambda v: v.f == None, TypeError, NOT_AN_EXPRESSION),  # noqa: E711
    (lambda v: v.g != "a", TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.m == (v.x <= 1), TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.l <= [1], TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.w < v.X, TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.w > v.X[:], tv.ModelingError, DUMMY),
])
def test_comparison_errors(v, build, error, message):
    raises(error, message, lambda: build(v))


def test_chained_comparisons_refuse_truth(v):
    raises(TypeError,
           "Converting GreaterThanEqualOp to boolean is unsupported to avoid ambiguity and "
           "unexpected behavior.",
           lambda: 0 <= v.g <= 1)


def test_comparisons_copy_the_node(v):
    v.m.set_latex("M")
    comparison = v.m == 0
    v.m.set_latex()
    assert comparison._repr_latex_() == "$$\\displaystyle M = 0$$"
    assert (v.m == 0)._repr_latex_() == "$$\\displaystyle p \\bmod 3 = 0$$"


# ---------------------------------------------------------------- borrows

@pytest.mark.parametrize("name,parts", [("g", ["operand"]), ("f", ["operand"]), ("l", ["operand"]),
                                        ("m", ["left", "right"]), ("w", ["base", "exponent"])])
def test_an_exclusively_borrowed_operator_object(conv, v, name, parts):
    # The binary slots pass over an object they cannot borrow (NotImplemented);
    # the getters, texts, negation and truth test raise the refused borrow.
    node = getattr(v, name)
    forms = ["__add__", "__radd__", "__truediv__", "__rtruediv__", "__pow__", "__rpow__",
             "__lt__", "__eq__"]
    if name != "l":
        forms += ["__sub__", "__rsub__", "__mul__", "__rmul__", "__mod__", "__rmod__"]
    answers = {}

    def inside():
        for form in forms:
            answers[form] = getattr(node, form)(2)
        reads = [lambda: str(node), lambda: repr(node), node._repr_latex_, lambda: bool(node)]
        if name != "l":
            reads.append(lambda: -node)
        reads += [lambda part=part: getattr(node, part) for part in parts]
        for read in reads:
            raises(RuntimeError, "Already mutably borrowed", read)
        for latex in ["T", 1]:
            raises(RuntimeError, "Already borrowed", lambda: node.set_latex(latex))

    text = str(node)
    conv.hold(node, inside)
    assert answers == {form: NotImplemented for form in forms}
    assert str(node) == text
    assert all(getattr(node, part) is not None for part in parts)
