"""Operators of the decision-variable classes: addition, subtraction,
multiplication, division, negation, powers and comparisons, with the order in
which their failures are reported."""
import math
from types import SimpleNamespace

import pytest
from helpers import check_builds, raises

import tarvolin as tv


@pytest.fixture
def v():
    """x, z: scalar binary; y: scalar integer; X: binary of shape (3,); p: scalar
    placeholder; Y: two-dimensional binary; i, j: elements."""
    N = tv.Placeholder("N")
    return SimpleNamespace(
        x=tv.BinaryVar("x"),
        z=tv.BinaryVar("z"),
        y=tv.IntegerVar("y", lower_bound=0, upper_bound=10),
        c=tv.ContinuousVar("c", lower_bound=-1, upper_bound=1),
        X=tv.BinaryVar("X", shape=[3]),
        p=tv.Placeholder("p"),
        Y=tv.BinaryVar("Y", shape=[N, N]),
        i=tv.Element("i", belong_to=N),
        j=tv.Element("j", belong_to=N),
    )


def dimension_error(kind, name, ndim):
    return "the dimensionality of the %sVar { name: %s } must be zero, but is actually %d" % (
        kind, name, ndim)


NOT_AN_EXPRESSION = "failed to convert into expression."
POSITIVE_POWER = "a decision variable can be raised to only a positive power"
EXPONENT = "the exponent contains a decision variable"
MODULO = "the modulo op contains a decision variable"


# ---------------------------------------------------------------- addition and subtraction

@pytest.mark.parametrize("build,cls,text", [
    (lambda v: v.x + 1, "AddOp", "x + 1"),
    (lambda v: 1 + v.x, "AddOp", "x + 1"),
    (lambda v: v.x + True, "AddOp", "x + 1"),
    (lambda v: v.x + 2.5, "AddOp", "x + 2.5"),
    (lambda v: v.x + v.y, "AddOp", "x + y"),
    (lambda v: v.y + v.x, "AddOp", "y + x"),
    (lambda v: v.x + v.x, "AddOp", "x + x"),
    (lambda v: v.x + v.p, "AddOp", "x + p"),
    (lambda v: v.p + v.x, "AddOp", "p + x"),
    (lambda v: v.x + (v.y + v.z), "AddOp", "y + z + x"),
    (lambda v: v.x + (v.y + 2), "AddOp", "y + x + 2"),
    (lambda v: v.x - 1, "AddOp", "x - 1"),
    (lambda v: v.x - 2.5, "AddOp", "x - 2.5"),
    (lambda v: 1 - v.x, "AddOp", "- x + 1"),
    (lambda v: v.x - v.y, "AddOp", "x - y"),
    (lambda v: v.x - v.x, "AddOp", "x - x"),
    (lambda v: v.x - 2 * v.p, "AddOp", "x - 2 * p"),
    (lambda v: 0 - v.x, "MulOp", "- x"),
    (lambda v: 0.0 - v.x, "MulOp", "- x"),
    (lambda v: v.c + 1, "AddOp", "c + 1"),
])
def test_sums(v, build, cls, text):
    check_builds(v, build, cls, text)


@pytest.mark.parametrize("build", [
    lambda v: v.y + 0, lambda v: v.y + 0.0, lambda v: v.y + False, lambda v: 0 + v.y,
    lambda v: v.y - 0, lambda v: v.y - 0.0, lambda v: v.y - -0.0,
])
def test_adding_zero_gives_a_new_variable(v, build):
    result = build(v)
    assert type(result) is tv.IntegerVar
    assert result is not v.y
    assert repr(result) == repr(v.y)


def test_number_literals_of_sums(v):
    # -1 is an integer literal also when the zero is a float.
    for minus_x in (0 - v.x, 0.0 - v.x):
        first = minus_x.terms[0]
        assert type(first.value) is int and first.value == -1
    big = (v.x + 2**70).terms[1].value
    assert type(big) is float and big == 2.0**70
    assert type((v.x - 1).terms[1].value) is int
    # -1 times the smallest integer leaves 64 bits: the sum gets the exact float.
    edge = (v.x - (-2**63)).terms[1].value
    assert type(edge) is float and edge == 2.0**63
    assert (v.x - (-2**63 + 1)).terms[1].value == 2**63 - 1


@pytest.mark.parametrize("build,error,message", [
    (lambda v: v.X + 1, tv.ModelingError, dimension_error("Binary", "X", 1)),
    (lambda v: 1 + v.X, tv.ModelingError, dimension_error("Binary", "X", 1)),
    (lambda v: v.X - "a", tv.ModelingError, dimension_error("Binary", "X", 1)),
    (lambda v: v.X + v.x, tv.ModelingError, dimension_error("Binary", "X", 1)),
    (lambda v: v.Y - v.X, tv.ModelingError, dimension_error("Binary", "Y", 2)),
    (lambda v: tv.IntegerVar("n", shape=[4], lower_bound=0, upper_bound=1) + 1,
     tv.ModelingError, dimension_error("Integer", "n", 1)),
    (lambda v: "a" + v.X, TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.x + v.X, TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.x + "a", TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.x + None, TypeError, NOT_AN_EXPRESSION),
    (lambda v: "a" + v.x, TypeError, NOT_AN_EXPRESSION),
    (lambda v: None - v.x, TypeError, NOT_AN_EXPRESSION),
    (lambda v: [1] + v.x, TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.x - (v.y <= 1), TypeError, NOT_AN_EXPRESSION),
])
def test_sum_errors(v, build, error, message):
    raises(error, message, lambda: build(v))


# ---------------------------------------------------------------- products and negation

@pytest.mark.parametrize("build,cls,text", [
    (lambda v: v.x * 2, "MulOp", "2 * x"),
    (lambda v: 2 * v.x, "MulOp", "2 * x"),
    (lambda v: v.x * 2.5, "MulOp", "2.5 * x"),
    (lambda v: v.x * v.y, "MulOp", "x * y"),
    (lambda v: v.y * v.x, "MulOp", "y * x"),
    (lambda v: v.x * v.p, "MulOp", "x * p"),
    (lambda v: v.x * (2 * v.y), "MulOp", "2 * y * x"),
    (lambda v: v.x * 0, "NumberLit", "0"),
    (lambda v: 0.0 * v.x, "NumberLit", "0"),
    (lambda v: v.x * 1, "BinaryVar", "x"),
    (lambda v: 1.0 * v.x, "BinaryVar", "x"),
    (lambda v: -v.x, "MulOp", "- x"),
    (lambda v: -1 * v.x, "MulOp", "- x"),
    (lambda v: -v.c, "MulOp", "- c"),
])
def test_products(v, build, cls, text):
    check_builds(v, build, cls, text)


@pytest.mark.parametrize("build,error,message", [
    (lambda v: v.X * 2, tv.ModelingError, dimension_error("Binary", "X", 1)),
    (lambda v: 2 * v.X, tv.ModelingError, dimension_error("Binary", "X", 1)),
    (lambda v: -v.X, tv.ModelingError, dimension_error("Binary", "X", 1)),
    (lambda v: -v.Y, tv.ModelingError, dimension_error("Binary", "Y", 2)),
    # the variable is converted first in the forward form ...
    (lambda v: v.X * "a", tv.ModelingError, dimension_error("Binary", "X", 1)),
    # ... and the other operand first in the reflected form
    (lambda v: "a" * v.X, TypeError, NOT_AN_EXPRESSION),
    (lambda v: [1] * v.x, TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.x * "a", TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.x * v.X, TypeError, NOT_AN_EXPRESSION),
])
def test_product_errors(v, build, error, message):
    raises(error, message, lambda: build(v))


def test_negation_is_the_product_with_minus_one(v):
    for minus_x in (-v.x, -1 * v.x):
        terms = minus_x.terms
        assert type(terms[0].value) is int and terms[0].value == -1
        assert type(terms[1]) is tv.BinaryVar


# ---------------------------------------------------------------- division

@pytest.mark.parametrize("build,text", [
    (lambda v: v.x / 2, "x * 2 ** -1"),
    (lambda v: v.x / 2.5, "x * 2.5 ** -1"),
    (lambda v: v.x / v.p, "x * p ** -1"),
    (lambda v: v.x / (v.p + 1), "x * (p + 1) ** -1"),
    (lambda v: v.y / tv.NumberLit(4), "y * 4 ** -1"),
])
def test_quotients(v, build, text):
    quotient = check_builds(v, build, "MulOp", text)
    power = quotient.terms[1]
    assert type(power) is tv.PowOp
    assert power.exponent.value == -1 and type(power.exponent.value) is int


def divide_message(kind, name, right):
    return ('Cannot divide a %sVar named "%s" by a decision variable or an expression containing '
            'a decision variable (right = %s).' % (kind, name, right))


def divisor_message(kind, name, dividend):
    return 'Cannot use a %sVar named "%s" as a divisor (dividend = %s).' % (kind, name, dividend)


@pytest.mark.parametrize("build,error,message", [
    (lambda v: v.x / 0, ZeroDivisionError, "division by zero"),
    (lambda v: v.x / 0.0, ZeroDivisionError, "division by zero"),
    (lambda v: v.x / -0.0, ZeroDivisionError, "division by zero"),
    (lambda v: v.x / tv.NumberLit(0), ZeroDivisionError, "division by zero"),
    (lambda v: v.x / v.y, tv.ModelingError, divide_message("Binary", "x", "y")),
    (lambda v: v.x / v.x, tv.ModelingError, divide_message("Binary", "x", "x")),
    (lambda v: v.x / (v.y + 1), tv.ModelingError, divide_message("Binary", "x", "y + 1")),
    (lambda v: v.x / (2 * v.y), tv.ModelingError, divide_message("Binary", "x", "2 * y")),
    (lambda v: v.x / v.y ** 2, tv.ModelingError, divide_message("Binary", "x", "(y ** 2)")),
    (lambda v: v.x / v.Y[v.i][v.j], tv.ModelingError, divide_message("Binary", "x", "Y[i, j]")),
    (lambda v: v.x / v.Y[v.i, v.j], tv.ModelingError, divide_message("Binary", "x", "Y[i, j]")),
    # the forward form of the left operand's class runs
    (lambda v: v.y / v.x, tv.ModelingError, divide_message("Integer", "y", "x")),
    (lambda v: v.c / v.x, tv.ModelingError, divide_message("Continuous", "c", "x")),
    (lambda v: 1 / v.x, tv.ModelingError, divisor_message("Binary", "x", "1")),
    (lambda v: 2.5 / v.y, tv.ModelingError, divisor_message("Integer", "y", "2.5")),
    (lambda v: 0 / v.x, tv.ModelingError, divisor_message("Binary", "x", "0")),
    # the shape of the divisor plays no part
    (lambda v: 1 / v.X, tv.ModelingError, divisor_message("Binary", "X", "1")),
    # order: conversion of the other operand, shape, decision variable, zero
    (lambda v: v.X / v.y, tv.ModelingError, dimension_error("Binary", "X", 1)),
    (lambda v: v.X / 0, tv.ModelingError, dimension_error("Binary", "X", 1)),
    (lambda v: v.x / (0 * v.p + v.y), tv.ModelingError, divide_message("Binary", "x", "y")),
    (lambda v: v.X / "a", TypeError, NOT_AN_EXPRESSION),
    (lambda v: "a" / v.x, TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.x / v.X, TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.x / None, TypeError, NOT_AN_EXPRESSION),
])
def test_division_errors(v, build, error, message):
    raises(error, message, lambda: build(v))


def test_names_are_not_escaped_in_division_messages(v):
    q = tv.SemiIntegerVar('a"b', lower_bound=0, upper_bound=1)
    raises(tv.ModelingError, divide_message("SemiInteger", 'a"b', "x"), lambda: q / v.x)
    raises(tv.ModelingError, divisor_message("SemiInteger", 'a"b', "3"), lambda: 3 / q)


@pytest.mark.parametrize("build", [
    lambda v: v.x % 2, lambda v: 2 % v.x, lambda v: v.x // 2, lambda v: 2 // v.x,
    lambda v: +v.x, lambda v: abs(v.x), lambda v: divmod(v.x, 2), lambda v: v.x @ v.y,
])
def test_operators_without_a_slot(v, build):
    with pytest.raises(TypeError, match="unsupported operand|bad operand"):
        build(v)


def test_a_remainder_reaches_the_other_operands_class(v):
    raises(tv.ModelingError, MODULO, lambda: v.x % (v.p % 3))


def test_in_place_operators_rebind_the_name(v):
    x = v.x
    for op in ("+=", "-=", "*=", "/=", "**="):
        name = x
        scope = {"name": name}
        exec("name %s 2" % op, scope)
        assert scope["name"] is not x
        assert type(x) is tv.BinaryVar and str(x) == "x"


# ---------------------------------------------------------------- powers

@pytest.mark.parametrize("build,text", [
    (lambda v: v.x ** 2, "x ** 2"),
    (lambda v: v.x ** 0.5, "x ** 0.5"),
    (lambda v: v.x ** math.inf, "x ** inf"),
    (lambda v: pow(v.y, 3), "y ** 3"),
    (lambda v: pow(v.y, 3, None), "y ** 3"),
])
def test_powers(v, build, text):
    power = check_builds(v, build, "PowOp", text)
    assert type(power.base) in (tv.BinaryVar, tv.IntegerVar)


@pytest.mark.parametrize("build,error,message", [
    (lambda v: v.x ** 0, tv.ModelingError, POSITIVE_POWER),
    (lambda v: v.x ** -1, tv.ModelingError, POSITIVE_POWER),
    (lambda v: v.x ** 0.0, tv.ModelingError, POSITIVE_POWER),
    (lambda v: v.x ** -0.0, tv.ModelingError, POSITIVE_POWER),
    (lambda v: v.x ** -math.inf, tv.ModelingError, POSITIVE_POWER),
    (lambda v: v.x ** v.p, tv.ModelingError, POSITIVE_POWER),
    (lambda v: v.x ** tv.NumberLit(-2), tv.ModelingError, POSITIVE_POWER),
    (lambda v: 2 ** v.x, tv.ModelingError, EXPONENT),
    (lambda v: v.x ** v.x, tv.ModelingError, EXPONENT),
    (lambda v: v.x ** v.y, tv.ModelingError, EXPONENT),
    (lambda v: v.x ** (v.y + 1), tv.ModelingError, EXPONENT),
    (lambda v: v.p ** v.x, tv.ModelingError, EXPONENT),
    (lambda v: v.X ** 2, tv.ModelingError, dimension_error("Binary", "X", 1)),
    (lambda v: 2 ** v.X, tv.ModelingError, dimension_error("Binary", "X", 1)),
    (lambda v: v.X ** "a", tv.ModelingError, dimension_error("Binary", "X", 1)),
    (lambda v: "a" ** v.X, TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.x ** v.X, TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.x ** "a", TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.x ** None, TypeError, NOT_AN_EXPRESSION),
    (lambda v: pow(v.x, 2, 3), tv.ModelingError, MODULO),
    (lambda v: pow(v.x, 2, v.p), tv.ModelingError, MODULO),
    (lambda v: pow(2, v.x, 3), tv.ModelingError, EXPONENT),
    # the modulo is converted before the power is built
    (lambda v: pow(v.x, 2, "a"), TypeError, NOT_AN_EXPRESSION),
    (lambda v: pow(v.x, -1, "a"), TypeError, NOT_AN_EXPRESSION),
    (lambda v: pow(v.x, -1, 3), tv.ModelingError, POSITIVE_POWER),
    (lambda v: pow(v.X, "a", "b"), tv.ModelingError, dimension_error("Binary", "X", 1)),
])
def test_power_errors(v, build, error, message):
    raises(error, message, lambda: build(v))


def test_a_modulo_of_the_class_alone_is_not_answered(v):
    with pytest.raises(TypeError, match="unsupported operand"):
        pow(2, 3, v.x)


# ---------------------------------------------------------------- comparisons

@pytest.mark.parametrize("build,cls,text", [
    (lambda v: v.x == 1, "EqualOp", "x == 1"),
    (lambda v: v.x != 1, "NotEqualOp", "x != 1"),
    (lambda v: v.x < 1, "LessThanOp", "x < 1"),
    (lambda v: v.x <= 2.5, "LessThanEqualOp", "x <= 2.5"),
    (lambda v: v.x > v.p, "GreaterThanOp", "x > p"),
    (lambda v: v.x >= v.y + 1, "GreaterThanEqualOp", "x >= y + 1"),
    # numbers on the left are mirrored by the interpreter
    (lambda v: 1 <= v.x, "GreaterThanEqualOp", "x >= 1"),
    (lambda v: 2 > v.x, "LessThanOp", "x < 2"),
    (lambda v: 3 == v.x, "EqualOp", "x == 3"),
    (lambda v: v.x == v.y, "EqualOp", "x == y"),
    (lambda v: v.y == v.x, "EqualOp", "y == x"),
    (lambda v: v.x == v.x, "EqualOp", "x == x"),
    (lambda v: v.c <= v.Y[v.i, v.j], "LessThanEqualOp", "c <= Y[i, j]"),
])
def test_comparisons(v, build, cls, text):
    check_builds(v, build, cls, text)


@pytest.mark.parametrize("build,error,message", [
    (lambda v: v.x == None, TypeError, NOT_AN_EXPRESSION),  # noqa: E711
    (lambda v: v.x != "a", TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.x < [1, 2], TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.x == (v.y <= 1), TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.x <= v.X, TypeError, NOT_AN_EXPRESSION),
    (lambda v: v.X <= 1, tv.ModelingError, dimension_error("Binary", "X", 1)),
    (lambda v: 1 >= v.X, tv.ModelingError, dimension_error("Binary", "X", 1)),
    (lambda v: v.X == None, tv.ModelingError, dimension_error("Binary", "X", 1)),  # noqa: E711
])
def test_comparison_errors(v, build, error, message):
    raises(error, message, lambda: build(v))


def test_comparisons_never_give_a_bool(v):
    raises(TypeError,
           "Converting GreaterThanEqualOp to boolean is unsupported to avoid ambiguity and "
           "unexpected behavior.",
           lambda: 0 <= v.x <= 1)
    raises(TypeError,
           "Converting EqualOp to boolean is unsupported to avoid ambiguity and unexpected "
           "behavior.",
           lambda: v.x in [v.y])
    assert v.x in [v.x]


def test_comparisons_copy_the_variable(v):
    before = v.x <= 1
    v.x.set_latex("X")
    assert before._repr_latex_() == "$$\\displaystyle x \\leq 1$$"
    assert (v.x <= 1)._repr_latex_() == "$$\\displaystyle X \\leq 1$$"


# ---------------------------------------------------------------- every class names itself

VARIABLE_CLASSES = [tv.BinaryVar, tv.IntegerVar, tv.ContinuousVar, tv.SemiIntegerVar,
                    tv.SemiContinuousVar]


@pytest.mark.parametrize("cls", VARIABLE_CLASSES)
@pytest.mark.parametrize("build,error,message", [
    (lambda X, z: X + 1, tv.ModelingError,
     "the dimensionality of the {} { name: X } must be zero, but is actually 1"),
    (lambda X, z: 1 - X, tv.ModelingError,
     "the dimensionality of the {} { name: X } must be zero, but is actually 1"),
    (lambda X, z: -X, tv.ModelingError,
     "the dimensionality of the {} { name: X } must be zero, but is actually 1"),
    (lambda X, z: X / 2, tv.ModelingError,
     "the dimensionality of the {} { name: X } must be zero, but is actually 1"),
    (lambda X, z: 2 ** X, tv.ModelingError,
     "the dimensionality of the {} { name: X } must be zero, but is actually 1"),
    (lambda X, z: X >= 0, tv.ModelingError,
     "the dimensionality of the {} { name: X } must be zero, but is actually 1"),
    (lambda X, z: z / tv.BinaryVar("y"), tv.ModelingError,
     'Cannot divide a {} named "z" by a decision variable or an expression containing a '
     'decision variable (right = y).'),
    (lambda X, z: 2.5 / z, tv.ModelingError,
     'Cannot use a {} named "z" as a divisor (dividend = 2.5).'),
    (lambda X, z: 2 / X, tv.ModelingError,
     'Cannot use a {} named "X" as a divisor (dividend = 2).'),
    (lambda X, z: z[0], tv.ModelingError, "the scalar `{} { name: z }` is not subscriptable"),
    (lambda X, z: X[0, 1], tv.ModelingError,
     "the number of subscripts (= 2) is greater than the dimensionality of the variable `X` "
     "(= 1)"),
    (lambda X, z: X[1:3:2], tv.ModelingError,
     "The 0-th subscript of the {} named 'X' uses a slice with a step `2`. However, the slice "
     "with a step is not supported."),
    (lambda X, z: z + X[:], tv.ModelingError,
     "dummy indexed {} with name 'X' must be called the `sum` or `prod` method to be converted "
     "into an expression."),
    (lambda X, z: bool(z), TypeError,
     "Converting {} to boolean is unsupported to avoid ambiguity and unexpected behavior."),
])
def test_messages_name_the_class(cls, build, error, message):
    bounds = {} if cls is tv.BinaryVar else {"lower_bound": 0, "upper_bound": 1}
    X, z = cls("X", shape=[3], **bounds), cls("z", **bounds)
    raises(error, message.replace("{}", cls.__name__), lambda: build(X, z))


@pytest.mark.parametrize("cls", VARIABLE_CLASSES)
def test_results_keep_the_class_of_the_variable(cls):
    bounds = {} if cls is tv.BinaryVar else {"lower_bound": 0, "upper_bound": 1}
    z = cls("z", **bounds)
    for result in [z + 0, z * 1, (z + 1).terms[0], (z ** 2).base, (z <= 1).left,
                   cls("Z", shape=[2], **bounds)[0].variable]:
        assert type(result) is cls
