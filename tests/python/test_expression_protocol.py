"""The protocol the operand classes share: arithmetic, power and comparison
slots, texts, LaTeX and the refusal of truth testing, as tables across the
classes rather than copies per class."""
import math

import pytest

from tarvolin import (
    AddOp,
    ArrayLength,
    Element,
    EqualOp,
    GreaterThanEqualOp,
    GreaterThanOp,
    LessThanEqualOp,
    LessThanOp,
    ModelingError,
    ModOp,
    MulOp,
    NotEqualOp,
    NumberLit,
    Placeholder,
    PowOp,
    Subscript,
)


# The four operand classes whose objects are not literals: a scalar object of
# each and its plain text. NumberLit folds with numbers and has its own table.
def _scalar_operands():
    a = Placeholder("a", ndim=1)
    return {
        "Placeholder": (Placeholder("x"), "x"),
        "Element": (Element("i", 10), "i"),
        "Subscript": (a[0], "a[0]"),
        "ArrayLength": (a.len_at(0), "len(a, 0)"),
    }


SCALARS = _scalar_operands()
SCALAR_IDS = list(SCALARS)


@pytest.fixture(params=SCALAR_IDS)
def scalar(request):
    obj, plain = _scalar_operands()[request.param]
    return obj, plain


# Written form, class of the result, plain text of the node ("{o}" is the
# operand). The reflected rows prove the builder got the operands in the
# written order.
ARITHMETIC = [
    ("o + 1", AddOp, "{o} + 1"),
    ("1 + o", AddOp, "{o} + 1"),
    ("o - 5", AddOp, "{o} - 5"),
    ("5 - o", AddOp, "- {o} + 5"),
    ("o * 2", MulOp, "2 * {o}"),
    ("2 * o", MulOp, "2 * {o}"),
    ("o / 2", MulOp, "{o} * 2 ** -1"),
    ("2 / o", MulOp, "2 * {o} ** -1"),
    ("1 / o", PowOp, "({o} ** -1)"),
    ("o % 3", ModOp, "({o} % 3)"),
    ("3 % o", ModOp, "(3 % {o})"),
    ("-o", MulOp, "- {o}"),
    ("o ** 2", PowOp, "({o} ** 2)"),
    ("2 ** o", PowOp, "(2 ** {o})"),
    ("o ** True", PowOp, "({o} ** 1)"),
    ("o ** 0.5", PowOp, "({o} ** 0.5)"),
    ("pow(o, 2, 3)", ModOp, "({o} ** 2 % 3)"),
    ("pow(2, o, 3)", ModOp, "(2 ** {o} % 3)"),
    ("pow(o, 2, None)", PowOp, "({o} ** 2)"),
    ("o + y", AddOp, "{o} + y"),
    ("y + o", AddOp, "y + {o}"),
    ("o - y", AddOp, "{o} - y"),
    ("y - o", AddOp, "y - {o}"),
    ("o * y", MulOp, "{o} * y"),
    ("o ** y", PowOp, "({o} ** y)"),
    ("y ** o", PowOp, "(y ** {o})"),
    ("0 / o", NumberLit, "0"),
]


@pytest.mark.parametrize("written, cls, plain", ARITHMETIC, ids=[r[0] for r in ARITHMETIC])
def test_operators_build_nodes(scalar, text, written, cls, plain):
    o, name = scalar
    result = eval(written, {"o": o, "y": Placeholder("y")})
    assert type(result) is cls
    assert text(result) == plain.format(o=name)


# Python code, class of the comparison, plain text: the slot's own object is
# always on the left; Python mirrors the operator for a number on the left.
COMPARISONS = [
    ("o == 5", EqualOp, "{o} == 5"),
    ("5 == o", EqualOp, "{o} == 5"),
    ("o != 5", NotEqualOp, "{o} != 5"),
    ("5 != o", NotEqualOp, "{o} != 5"),
    ("o < 5", LessThanOp, "{o} < 5"),
    ("5 > o", LessThanOp, "{o} < 5"),
    ("o <= 5", LessThanEqualOp, "{o} <= 5"),
    ("5 >= o", LessThanEqualOp, "{o} <= 5"),
    ("o > 5", GreaterThanOp, "{o} > 5"),
    ("5 < o", GreaterThanOp, "{o} > 5"),
    ("o >= 5", GreaterThanEqualOp, "{o} >= 5"),
    ("5 <= o", GreaterThanEqualOp, "{o} >= 5"),
    ("o <= y", LessThanEqualOp, "{o} <= y"),
    ("o == o", EqualOp, "{o} == {o}"),
    ("o.__eq__(1)", EqualOp, "{o} == 1"),
]


@pytest.mark.parametrize("written, cls, plain", COMPARISONS, ids=[r[0] for r in COMPARISONS])
def test_comparisons_build_conditions(scalar, text, written, cls, plain):
    o, name = scalar
    result = eval(written, {"o": o, "y": Placeholder("y")})
    assert type(result) is cls
    assert text(result) == plain.format(o=name)


def test_result_class_follows_the_node_built(scalar):
    o, _ = scalar
    for same in (o - 0, o + 0, 0 + o, o + 0.0, o + False, o * 1, 1.0 * o):
        assert type(same) is type(o)
        assert same is not o
        assert same.__class__ is o.__class__
    assert type(o * 0) is NumberLit and (o * 0).value == 0


# NumberLit: sums, differences and products of two literals fold; nothing else does.
NUMBER_LIT = [
    ("n + 3", NumberLit, "5"),
    ("3 + n", NumberLit, "5"),
    ("n - 5", NumberLit, "-3"),
    ("5 - n", NumberLit, "3"),
    ("n * 4", NumberLit, "8"),
    ("n * 0.5", NumberLit, "1"),
    ("n + NumberLit(1.5)", NumberLit, "3.5"),
    ("n / 4", MulOp, "2 * 4 ** -1"),
    ("n % 7", ModOp, "(2 % 7)"),
    ("NumberLit(7) % 2", ModOp, "(7 % 2)"),
    ("n ** 3", PowOp, "(2 ** 3)"),
    ("3 ** n", PowOp, "(3 ** 2)"),
    ("n == 1", EqualOp, "2 == 1"),
    ("1 < n", GreaterThanOp, "2 > 1"),
    ("n + x", AddOp, "x + 2"),
]


@pytest.mark.parametrize("written, cls, plain", NUMBER_LIT, ids=[r[0] for r in NUMBER_LIT])
def test_number_lit_operators(text, written, cls, plain):
    result = eval(written, {"n": NumberLit(2), "NumberLit": NumberLit, "x": Placeholder("x")})
    assert type(result) is cls
    assert text(result) == plain


@pytest.mark.parametrize(
    "value, expected",
    [(3, -3), (-3, 3), (2.5, -2.5), (0, 0), (2**63 - 1, -(2**63 - 1))],
)
def test_number_lit_negates_its_value(value, expected):
    result = -NumberLit(value)
    assert type(result) is NumberLit
    assert result.value == expected
    assert type(result.value) is type(value)


def test_number_lit_negation_of_special_values():
    zero = (-NumberLit(0.0)).value
    assert zero == 0.0 and math.copysign(1.0, zero) == -1.0
    assert math.isnan((-NumberLit(float("nan"))).value)
    assert (-NumberLit(float("inf"))).value == float("-inf")
    # The one integer without a negation becomes a float, as in the builders.
    smallest = (-NumberLit(-(2**63))).value
    assert type(smallest) is float and smallest == 2.0**63


def test_negation_puts_the_integer_minus_one_in_front(scalar, conv):
    o, _ = scalar
    assert "NumberLit(PyNumberLit { value: Integer(-1) })" in conv.expression(-o)


# Division and modulo by a zero literal, either way round the literal is the divisor.
@pytest.mark.parametrize(
    "written, message",
    [
        ("o / 0", "division by zero"),
        ("o / 0.0", "division by zero"),
        ("o / -0.0", "division by zero"),
        ("o / NumberLit(0)", "division by zero"),
        ("o % 0", "modulo by zero"),
        ("o % 0.0", "modulo by zero"),
        ("pow(o, 2, 0)", "modulo by zero"),
    ],
)
def test_zero_divisors(scalar, written, message):
    o, _ = scalar
    with pytest.raises(ZeroDivisionError, match=f"^{message}$"):
        eval(written, {"o": o, "NumberLit": NumberLit})


def test_number_lit_zero_power():
    with pytest.raises(ZeroDivisionError, match="^zero cannot be raised to a negative power$"):
        NumberLit(0) ** -1
    assert type(NumberLit(0) ** 2) is PowOp


def test_decision_variables_in_division_modulo_and_power(scalar, binary_var, subscript_of):
    o, _ = scalar
    n = Placeholder("n")
    s = subscript_of(binary_var("x", [n]), 0)
    cases = [
        (lambda: o / s, "a decision variable can be raised to only a positive power"),
        (lambda: s % 0, "the modulo op contains a decision variable"),
        (lambda: o % s, "the modulo op contains a decision variable"),
        (lambda: s % o, "the modulo op contains a decision variable"),
        (lambda: o ** s, "the exponent contains a decision variable"),
        (lambda: 2 ** s, "the exponent contains a decision variable"),
        (lambda: s ** 0, "a decision variable can be raised to only a positive power"),
        (lambda: s ** o, "a decision variable can be raised to only a positive power"),
        (lambda: pow(s, 2, 3), "the modulo op contains a decision variable"),
    ]
    for build, message in cases:
        with pytest.raises(ModelingError, match=f"^{message}$"):
            build()
    assert type(s ** 2) is PowOp
    assert type(s / o) is MulOp


# Arrays refused by their own slots (forward or reflected) with their own
# dimensionality message; as the other operand they fail the conversion.
def _arrays():
    a = Placeholder("A", ndim=1)
    x2 = Placeholder("x", ndim=2)
    return {
        "Placeholder": (a, "the dimensionality of the Placeholder { name: A } must be zero, but is actually 1"),
        "Element": (
            Element("e", Placeholder("b", ndim=2)),
            "the dimensionality of the Element { name: e } must be zero, but is actually 1",
        ),
        "Subscript": (
            x2[Element("i", 3)],
            "the dimensionality of the subscripted variable `x[i]` must be zero, but actually 1",
        ),
    }


# The own object is converted before the divisor is looked at, and in a
# reflected power before the modulo.
OWN_SIDE = ["A + 1", "1 + A", "A * y", "-A", "A ** 2", "2 ** A", "A == 1", "1 == A", "A + 'a'", "A < None",
            "A / 0", "1 / A", "A % 0", "pow(A, 2, 'm')", "pow(2, A, 'm')"]
OTHER_SIDE = ["y + A", "y ** A", "y == A", "'a' + A", "None + A", "'a' ** A", "y / A", "y % A"]


@pytest.mark.parametrize("kind", list(_arrays()))
def test_non_scalar_operands(kind):
    array, message = _arrays()[kind]
    names = {"A": array, "y": Placeholder("y")}
    for written in OWN_SIDE:
        with pytest.raises(ModelingError) as info:
            eval(written, names)
        assert str(info.value) == message, written
    for written in OTHER_SIDE:
        with pytest.raises(TypeError, match=r"^failed to convert into expression\.$"):
            eval(written, names)


UNCONVERTIBLE = ["o + None", "None + o", "o * [1, 2]", "o - 'a'", "'a' ** o", "None ** o",
                 "o == None", "None == o", "o != 'a'", "o < []", "o + (y == 1)", "(y == 1) == o",
                 "o / {}", "pow(o, 2, 'm')", "pow(o, y, 'm')"]


@pytest.mark.parametrize("written", UNCONVERTIBLE)
def test_other_operand_that_does_not_convert(scalar, written):
    o, _ = scalar
    with pytest.raises(TypeError, match=r"^failed to convert into expression\.$"):
        eval(written, {"o": o, "y": Placeholder("y")})


def test_dummy_indexed_operand(scalar, binary_var, subscript_of):
    o, _ = scalar
    d = subscript_of(binary_var("x", [Placeholder("n")]), slice(None))
    message = (
        "dummy indexed BinaryVar with name 'x' must be called the `sum` or `prod` method "
        "to be converted into an expression."
    )
    for build in (lambda: o + d, lambda: d + o, lambda: o == d, lambda: o ** d):
        with pytest.raises(ModelingError) as info:
            build()
        assert str(info.value) == message


def test_slot_only_declines_when_neither_operand_is_of_its_class(scalar):
    o, _ = scalar
    with pytest.raises(TypeError, match="unsupported operand"):
        pow(2, 3, o)
    # The other operand never makes the slot decline: Python tries nothing else.
    with pytest.raises(TypeError, match="failed to convert"):
        o.__add__(object())
    with pytest.raises(TypeError, match="failed to convert"):
        o.__radd__(object())


UNSUPPORTED = ["+o", "abs(o)", "o // 2", "2 // o", "divmod(o, 2)", "o @ o"]


@pytest.mark.parametrize("written", UNSUPPORTED)
def test_operators_the_classes_do_not_have(scalar, written):
    o, _ = scalar
    with pytest.raises(TypeError, match="unsupported operand|bad operand"):
        eval(written, {"o": o})


def test_augmented_assignment_rebinds(scalar, text):
    o, name = scalar
    before = o
    o += 1
    assert type(o) is AddOp and text(o) == f"{name} + 1"
    assert text(before) == name


ALL_OPERANDS = SCALAR_IDS + ["NumberLit"]


def _any_operand(kind):
    return NumberLit(0) if kind == "NumberLit" else _scalar_operands()[kind][0]


@pytest.mark.parametrize("kind", ALL_OPERANDS)
def test_objects_are_unhashable(kind):
    with pytest.raises(TypeError, match="unhashable"):
        hash(_any_operand(kind))
    with pytest.raises(TypeError):
        {_any_operand(kind)}


@pytest.mark.parametrize("kind", ALL_OPERANDS)
def test_truth_testing_is_refused(kind):
    o = _any_operand(kind)
    message = f"Converting {kind} to boolean is unsupported to avoid ambiguity and unexpected behavior."
    for test in (bool, lambda v: not v, lambda v: 1 if v else 0, lambda v: v or 1):
        with pytest.raises(TypeError) as info:
            test(o)
        assert str(info.value) == message


def test_membership_compares_by_building_conditions(scalar):
    o, _ = scalar
    assert o in [o]
    with pytest.raises(TypeError, match="Converting EqualOp to boolean"):
        o in [Placeholder("y")]
    with pytest.raises(TypeError, match="Converting GreaterThanEqualOp to boolean"):
        0 <= o <= 1


# ---------------------------------------------------------------- borrows


def test_exclusively_borrowed_object(conv):
    x = Placeholder("x")
    seen = {}

    def inside():
        seen["add"] = x.__add__(1)
        seen["radd"] = x.__radd__(1)
        seen["eq"] = x.__eq__(1)
        seen["pow"] = x.__pow__(2)
        for name, call in [("neg", lambda: -x), ("str", lambda: str(x)), ("repr", lambda: repr(x)),
                           ("latex", x._repr_latex_), ("bool", lambda: bool(x))]:
            with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
                call()
            seen[name] = True
        with pytest.raises(RuntimeError, match="^Already borrowed$"):
            x.set_latex("t")
        return None

    conv.hold(x, inside)
    assert seen["add"] is NotImplemented and seen["radd"] is NotImplemented
    assert seen["eq"] is NotImplemented and seen["pow"] is NotImplemented
    assert type(x + 1) is AddOp  # released afterwards


def test_same_object_on_both_sides(scalar, text):
    o, name = scalar
    assert text(o * o) == f"{name} * {name}"
    assert text(o - o) == f"{name} - {name}"


# ---------------------------------------------------------------- texts


def _text_cases():
    a = Placeholder("a", ndim=2)
    x3 = Placeholder("x", ndim=3)
    i, j = Element("i", 10), Element("j", (0, Placeholder("N")))
    tagged = Placeholder("a", ndim=1, latex="A", description="data")
    return [
        ("placeholder", Placeholder("x"), "x", "Placeholder(name='x', ndim=0)", "$$\\displaystyle x$$"),
        ("placeholder tail", tagged, "a", "Placeholder(name='a', ndim=1, latex='A', description='data')",
         "$$\\displaystyle A$$"),
        ("element", i, "i", "Element(name='i', belong_to=(NumberLit(value=0), NumberLit(value=10)))",
         "$$\\displaystyle i$$"),
        ("element over N", j, "j",
         "Element(name='j', belong_to=(NumberLit(value=0), Placeholder(name='N', ndim=0)))",
         "$$\\displaystyle j$$"),
        ("element over array", Element("e", a), "e",
         "Element(name='e', belong_to=Placeholder(name='a', ndim=2))", "$$\\displaystyle e$$"),
        ("element tail", Element("k", 3, latex="K", description="d"), "k",
         "Element(name='k', belong_to=(NumberLit(value=0), NumberLit(value=3)), latex='K', "
         "description='d')", "$$\\displaystyle K$$"),
        ("subscript", a[123], "a[123]", "Placeholder(name='a', ndim=2)[NumberLit(value=123)]",
         "$$\\displaystyle a_{123}$$"),
        ("subscript of subscript", x3[i][j], "x[i, j]",
         "Placeholder(name='x', ndim=3)[Element(name='i', belong_to=(NumberLit(value=0), "
         "NumberLit(value=10))), Element(name='j', belong_to=(NumberLit(value=0), "
         "Placeholder(name='N', ndim=0)))]", "$$\\displaystyle x_{i, j}$$"),
        ("array length", ArrayLength(a, 1), "len(a, 1)",
         "ArrayLength(array=Placeholder(name='a', ndim=2), axis=1)",
         "$$\\displaystyle \\mathrm{len}\\left(a, 1\\right)$$"),
        ("array length tail", a.len_at(0, latex="M", description="rows"), "len(a, 0)",
         "ArrayLength(array=Placeholder(name='a', ndim=2), axis=0, latex='M', description='rows')",
         "$$\\displaystyle M$$"),
        ("integer", NumberLit(2), "2", "NumberLit(value=2)", "2"),
        ("negative", NumberLit(-2), "-2", "NumberLit(value=-2)", "(-2)"),
        ("integral float", NumberLit(1.0), "1", "NumberLit(value=1)", "1"),
        ("float", NumberLit(0.5), "0.5", "NumberLit(value=0.5)", "0.5"),
        ("negative zero", NumberLit(-0.0), "-0", "NumberLit(value=-0)", "(-0)"),
        ("nan", NumberLit(float("nan")), "NaN", "NumberLit(value=NaN)", "NaN"),
        ("minus infinity", NumberLit(float("-inf")), "-inf", "NumberLit(value=-inf)", "(-inf)"),
    ]


@pytest.mark.parametrize("label, obj, plain, rep, latex", _text_cases(), ids=[c[0] for c in _text_cases()])
def test_texts(label, obj, plain, rep, latex):
    assert str(obj) == plain
    assert repr(obj) == rep
    assert obj._repr_latex_() == latex


LATEX_CLASSES = {
    "Placeholder": lambda: Placeholder("x"),
    "Element": lambda: Element("i", 10),
    "Subscript": lambda: Placeholder("a", ndim=1)[0],
    "ArrayLength": lambda: Placeholder("a", ndim=1).len_at(0),
}


@pytest.mark.parametrize("kind", list(LATEX_CLASSES))
def test_set_latex(kind):
    obj = LATEX_CLASSES[kind]()
    plain, rep, computed = str(obj), repr(obj), obj._repr_latex_()
    assert obj.set_latex(r"\alpha") is None
    assert obj._repr_latex_() == r"$$\displaystyle \alpha$$"
    assert str(obj) == plain
    obj.set_latex("")
    assert obj._repr_latex_() == "$$\\displaystyle $$"
    for clear in (lambda: obj.set_latex(), lambda: obj.set_latex(None), lambda: obj.set_latex(latex=None)):
        obj.set_latex(r"\beta")
        assert clear() is None
        assert obj._repr_latex_() == computed
    obj.set_latex(latex="$a{b}\\c$")
    assert obj._repr_latex_() == "$$\\displaystyle $a{b}\\c$$$"
    if kind == "Subscript":
        assert repr(obj) == rep  # a subscript's repr has no tail
    else:
        assert repr(obj).endswith(", latex='$a{b}\\c$')")


@pytest.mark.parametrize("kind", list(LATEX_CLASSES))
def test_set_latex_argument_errors(kind):
    obj = LATEX_CLASSES[kind]()
    obj.set_latex("kept")
    errors = [
        (lambda: obj.set_latex(5), "argument 'latex': 'int' object cannot be converted to 'PyString'"),
        (lambda: obj.set_latex(b"x"), "argument 'latex': 'bytes' object cannot be converted to 'PyString'"),
        (lambda: obj.set_latex("a", "b"),
         f"{kind}.set_latex() takes from 0 to 1 positional arguments but 2 were given"),
        (lambda: obj.set_latex(tex="a"), f"{kind}.set_latex() got an unexpected keyword argument 'tex'"),
        (lambda: obj.set_latex("a", latex="b"), f"{kind}.set_latex() got multiple values for argument 'latex'"),
    ]
    for call, message in errors:
        with pytest.raises(TypeError) as info:
            call()
        assert str(info.value) == message
    assert obj._repr_latex_() == "$$\\displaystyle kept$$"


def test_latex_methods_signatures():
    for cls in (Placeholder, Element, Subscript, ArrayLength):
        assert cls.set_latex.__text_signature__ == "($self, latex=None)"
        assert cls.set_latex.__doc__.startswith("Set the LaTeX representation of the object.")
        assert cls._repr_latex_.__text_signature__ == "($self)"
    assert NumberLit._repr_latex_.__text_signature__ == "($self)"
    assert not hasattr(NumberLit, "set_latex")


def test_custom_latex_is_copied_when_an_expression_is_built():
    x = Placeholder("x")
    before = x - 0  # a copy of x, built before the change
    x.set_latex("X")
    after = x - 0
    assert before._repr_latex_() == "$$\\displaystyle x$$"
    assert after._repr_latex_() == "$$\\displaystyle X$$"
    x.set_latex("Y")
    assert after._repr_latex_() == "$$\\displaystyle X$$"


def test_subscript_keeps_its_own_custom_latex_only():
    s = Placeholder("x", ndim=2)[Element("i", 3)]
    s.set_latex("S")
    assert s._repr_latex_() == "$$\\displaystyle S$$"
    assert s[0]._repr_latex_() == "$$\\displaystyle x_{i, 0}$$"
