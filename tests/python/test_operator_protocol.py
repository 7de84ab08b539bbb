"""The expression protocol as the ten operator classes (AbsOp, CeilOp, LnOp,
Log2Op, AddOp, MulOp, MinOp, MaxOp, SumOp, ProdOp) answer it: what each
operator builds from an operator object, the texts, LaTeX, set_latex and the
refusal of truth testing. One table of objects, one table of operations.
The guard of the comparison slot is checked here for every class that
compares, the decision-variable and remaining operator classes included."""

import ctypes

import pytest

import tarvolin as tv

a, b = tv.Placeholder("a"), tv.Placeholder("b")
N = tv.Placeholder("N")
arr = tv.Placeholder("arr", ndim=1)
i = tv.Element("i", belong_to=N)
v = tv.BinaryVar("v")
X = tv.BinaryVar("X", shape=[N])

A_REPR = "Placeholder(name='a', ndim=0)"
B_REPR = "Placeholder(name='b', ndim=0)"
I_REPR = "Element(name='i', belong_to=(NumberLit(value=0), Placeholder(name='N', ndim=0)))"
ARR_I_REPR = f"Placeholder(name='arr', ndim=1)[{I_REPR}]"

# class name: (maker, str, repr, LaTeX)
OPERATORS = {
    "AbsOp": (lambda: tv.abs(a), "|a|", f"abs({A_REPR})", "\\left| a \\right|"),
    "CeilOp": (lambda: tv.ceil(a), "ceil(a)", f"ceil({A_REPR})", "\\left\\lceil a \\right\\rceil"),
    "LnOp": (lambda: tv.ln(a), "ln(a)", f"ln({A_REPR})", "\\ln a"),
    "Log2Op": (lambda: tv.log2(a), "log2(a)", f"log2({A_REPR})", "\\log_{2} a"),
    "AddOp": (lambda: a + b, "a + b", f"{A_REPR} + {B_REPR}", "a + b"),
    "MulOp": (lambda: a * b, "a * b", f"{A_REPR} * {B_REPR}", "a \\cdot b"),
    "MinOp": (lambda: tv.min(a, b), "min(a, b)", f"min({A_REPR}, {B_REPR})",
              "\\min\\left(a, b\\right)"),
    "MaxOp": (lambda: tv.max(a, b), "max(a, b)", f"max({A_REPR}, {B_REPR})",
              "\\max\\left(a, b\\right)"),
    "SumOp": (lambda: tv.sum(i, arr[i]), "sum(i in [0..N), arr[i])",
              f"sum({I_REPR}, {ARR_I_REPR})", "\\sum_{i = 0}^{N - 1} arr_{i}"),
    "ProdOp": (lambda: tv.prod((i, i != 0), arr[i]), "prod(i in [0..N) s.t. i != 0, arr[i])",
               f"prod({I_REPR}, {I_REPR} != NumberLit(value=0), {ARR_I_REPR})",
               "\\prod_{\\substack{i = 0\\\\i \\neq 0}}^{N - 1} arr_{i}"),
}
NAMES = list(OPERATORS)


@pytest.fixture(params=NAMES)
def op(request):
    """(class name, a fresh object of that class, its plain text)."""
    make, plain, _, _ = OPERATORS[request.param]
    return request.param, make(), plain


def kind(obj):
    return type(obj).__name__


def test_texts_and_latex(op):
    name, x, plain = op
    _, _, representation, latex = OPERATORS[name]
    assert kind(x) == name
    assert str(x) == plain
    assert repr(x) == representation
    assert x._repr_latex_() == "$$\\displaystyle " + latex + "$$"


def test_results_that_keep_the_object(op):
    name, x, plain = op
    for label, build in [("x + 0", lambda: x + 0), ("0 + x", lambda: 0 + x),
                         ("x + 0.0", lambda: x + 0.0), ("x - 0", lambda: x - 0),
                         ("x + False", lambda: x + False), ("x * 1", lambda: x * 1),
                         ("1.0 * x", lambda: 1.0 * x)]:
        result = build()
        assert kind(result) == name, label
        assert result is not x, label
        assert str(result) == plain, label


def test_results_that_fold_to_zero(op):
    _, x, _ = op
    for build in [lambda: x * 0, lambda: 0 * x, lambda: x * 0.0, lambda: 0 / x]:
        result = build()
        assert kind(result) == "NumberLit"
        assert repr(result.value) == "0"


def test_operations_build_new_nodes(op):
    name, x, plain = op
    term = plain if name != "AddOp" else f"({plain})"
    factor = plain if name not in ("AddOp", "MulOp") else f"({plain})"
    cases = [
        ("x + a", lambda: x + a, "AddOp", None),
        ("x ** 2", lambda: x ** 2, "PowOp", None),
        ("2 ** x", lambda: 2 ** x, "PowOp", None),
        ("pow(x, 2, 3)", lambda: pow(x, 2, 3), "ModOp", None),
        ("1 / x", lambda: 1 / x, "PowOp", None),
        ("1.0 / x", lambda: 1.0 / x, "PowOp", None),
        ("x % 3", lambda: x % 3, "ModOp", None),
        ("3 % x", lambda: 3 % x, "ModOp", None),
        ("0 % x", lambda: 0 % x, "ModOp", None),
        ("x < 1", lambda: x < 1, "LessThanOp", f"{plain} < 1"),
        ("x <= a", lambda: x <= a, "LessThanEqualOp", f"{plain} <= a"),
        ("x == 1", lambda: x == 1, "EqualOp", f"{plain} == 1"),
        ("x != 1", lambda: x != 1, "NotEqualOp", f"{plain} != 1"),
        ("x > 1", lambda: x > 1, "GreaterThanOp", f"{plain} > 1"),
        ("x >= 1", lambda: x >= 1, "GreaterThanEqualOp", f"{plain} >= 1"),
        # The mirrored comparison keeps the operator object on the left.
        ("1 < x", lambda: 1 < x, "GreaterThanOp", f"{plain} > 1"),
        ("x * a", lambda: x * a, "MulOp", None),
        ("x / 2", lambda: x / 2, "MulOp", None),
        ("2 / x", lambda: 2 / x, "MulOp", None),
        # Nothing cancels; a sum on the left is merged, the subtracted one is not.
        ("x - x", lambda: x - x, "AddOp", f"{plain} - {term}"),
        ("x / x", lambda: x / x, "MulOp", None),
    ]
    if name != "MulOp":
        cases.append(("x * a text", lambda: x * a, "MulOp", f"{factor} * a"))
    for label, build, cls, text in cases:
        result = build()
        assert kind(result) == cls, label
        if text is not None:
            assert str(result) == text, label


def test_negation_and_reflected_subtraction(op):
    name, x, _ = op
    negated = -x
    assert kind(negated) == "MulOp"
    first = negated.terms[0]
    assert kind(first) == "NumberLit" and repr(first.value) == "-1"
    if name == "MulOp":
        assert [str(t) for t in negated.terms[1:]] == ["a", "b"]
    else:
        assert [str(t) for t in negated.terms[1:]] == [str(x)]
    reflected = 2 - x
    assert kind(reflected) == "AddOp"
    terms = reflected.terms
    assert str(terms[0]) == str(negated)
    assert repr(terms[1].value) == "2"
    assert str(0 - x) == str(negated)


def test_division_of_a_product_keeps_the_divisor_as_a_power(op):
    name, x, _ = op
    terms = (x / 2).terms
    assert kind(terms[-1]) == "PowOp"
    assert (terms[-1].base.value, terms[-1].exponent.value) == (2, -1)
    assert len(terms) == (3 if name == "MulOp" else 2)


def test_builder_refusals(op):
    _, x, _ = op
    cases = [
        (lambda: x / 0, ZeroDivisionError, "division by zero"),
        (lambda: x / 0.0, ZeroDivisionError, "division by zero"),
        (lambda: x % 0, ZeroDivisionError, "modulo by zero"),
        (lambda: pow(x, 2, 0), ZeroDivisionError, "modulo by zero"),
        (lambda: pow(2, x, 0.0), ZeroDivisionError, "modulo by zero"),
        (lambda: x ** None, TypeError, "failed to convert into expression."),
        (lambda: None ** x, TypeError, "failed to convert into expression."),
        (lambda: x / v, tv.ModelingError, "a decision variable can be raised to only a positive power"),
        (lambda: x / (v + 1), tv.ModelingError,
         "a decision variable can be raised to only a positive power"),
        (lambda: x % v, tv.ModelingError, "the modulo op contains a decision variable"),
        (lambda: (v + 1) % x, tv.ModelingError, "the modulo op contains a decision variable"),
        (lambda: x ** v, tv.ModelingError, "the exponent contains a decision variable"),
        (lambda: x + None, TypeError, "failed to convert into expression."),
        (lambda: x * "a", TypeError, "failed to convert into expression."),
        (lambda: None + x, TypeError, "failed to convert into expression."),
        (lambda: [1] + x, TypeError, "failed to convert into expression."),
        (lambda: x < "a", TypeError, "failed to convert into expression."),
        (lambda: x + arr, TypeError, "failed to convert into expression."),
    ]
    for build, error, text in cases:
        with pytest.raises(error) as excinfo:
            build()
        assert str(excinfo.value) == text


# Operator objects whose own node holds a decision variable.
HOLDING = {"AddOp": lambda: v + 1, "MulOp": lambda: 2 * v, "SumOp": lambda: tv.sum(i, X[i])}
POSITIVE_POWER = "a decision variable can be raised to only a positive power"
MODULO = "the modulo op contains a decision variable"


@pytest.mark.parametrize("name", list(HOLDING))
@pytest.mark.parametrize("label,build,error,message", [
    ("1 / w", lambda w: 1 / w, tv.ModelingError, POSITIVE_POWER),
    ("0 / w", lambda w: 0 / w, tv.ModelingError, POSITIVE_POWER),
    ("a / w", lambda w: a / w, tv.ModelingError, POSITIVE_POWER),
    # a division never examines its dividend
    ("w / 0", lambda w: w / 0, ZeroDivisionError, "division by zero"),
    ("w % 3", lambda w: w % 3, tv.ModelingError, MODULO),
    ("3 % w", lambda w: 3 % w, tv.ModelingError, MODULO),
    ("w % 0", lambda w: w % 0, tv.ModelingError, MODULO),
    ("w ** 0", lambda w: w ** 0, tv.ModelingError, POSITIVE_POWER),
    ("w ** -1", lambda w: w ** -1, tv.ModelingError, POSITIVE_POWER),
    ("w ** -0.0", lambda w: w ** -0.0, tv.ModelingError, POSITIVE_POWER),
    ("w ** a", lambda w: w ** a, tv.ModelingError, POSITIVE_POWER),
    ("2 ** w", lambda w: 2 ** w, tv.ModelingError, "the exponent contains a decision variable"),
    ("pow(w, 2, 3)", lambda w: pow(w, 2, 3), tv.ModelingError, MODULO),
    ("pow(w, 2, 'a')", lambda w: pow(w, 2, "a"), TypeError, "failed to convert into expression."),
])
def test_operator_objects_holding_a_decision_variable(name, label, build, error, message):
    w = HOLDING[name]()
    with pytest.raises(error) as excinfo:
        build(w)
    assert type(excinfo.value) is error, label
    assert str(excinfo.value) == message, label


@pytest.mark.parametrize("name", list(HOLDING))
def test_positive_powers_of_an_operator_object_holding_a_decision_variable(name):
    w = HOLDING[name]()
    for build in [lambda: w ** 2, lambda: w ** 0.5]:
        assert kind(build()) == "PowOp"
    assert kind(w / 2) == "MulOp"


def test_power_operands_keep_their_places(op):
    _, x, plain = op
    forward, reflected = x ** 2, 2 ** x
    assert (str(forward.base), forward.exponent.value) == (plain, 2)
    assert (reflected.base.value, str(reflected.exponent)) == (2, plain)
    with_modulo = pow(2, x, 3)
    assert kind(with_modulo) == "ModOp"
    assert (str(with_modulo.left), with_modulo.right.value) == (str(reflected), 3)
    # No modulo when it is None; the slot declines when only the modulo is its object.
    assert kind(pow(x, 2, None)) == "PowOp" and str(pow(x, 2, None)) == str(forward)
    with pytest.raises(TypeError, match="unsupported operand"):
        pow(2, 3, x)


def test_a_decision_variable_as_the_modulo(op):
    _, x, _ = op
    with pytest.raises(tv.ModelingError, match=f"^{MODULO}$"):
        pow(x, 2, v)
    # the modulo is converted before the power's tests run
    with pytest.raises(TypeError, match="^failed to convert into expression.$"):
        pow(x, v, "a")


def test_operators_the_classes_do_not_have(op):
    _, x, _ = op
    for build in [lambda: x // 2, lambda: +x, lambda: divmod(x, 2), lambda: abs(x),
                  lambda: x @ x, lambda: hash(x)]:
        with pytest.raises(TypeError):
            build()


def test_comparison_operands_that_do_not_convert(op):
    # The failure is raised, never answered with NotImplemented, so Python
    # neither asks the other operand nor falls back to identity.
    _, x, plain = op
    for label, build in [("x == None", lambda: x == None),  # noqa: E711
                         ("None == x", lambda: None == x),  # noqa: E711
                         ("x != 'a'", lambda: x != "a"), ("x < []", lambda: x < []),
                         ("x == (b == 1)", lambda: x == (b == 1)),
                         ("(b == 1) == x", lambda: (b == 1) == x),
                         ("x.__lt__('a')", lambda: x.__lt__("a"))]:
        with pytest.raises(TypeError) as excinfo:
            build()
        assert str(excinfo.value) == "failed to convert into expression.", label
    equal = x.__eq__(b)
    assert kind(equal) == "EqualOp" and str(equal) == f"{plain} == b"
    with pytest.raises(TypeError) as excinfo:
        x in [b]
    assert str(excinfo.value) == ("Converting EqualOp to boolean is unsupported to avoid "
                                  "ambiguity and unexpected behavior.")


def test_truth_testing_is_refused(op):
    name, x, _ = op
    text = f"Converting {name} to boolean is unsupported to avoid ambiguity and unexpected behavior."
    for test in [lambda: bool(x), lambda: not x, lambda: x or 0, lambda: 1 if x else 0]:
        with pytest.raises(TypeError) as excinfo:
            test()
        assert str(excinfo.value) == text
    assert x in [x]


def test_set_latex(op):
    name, x, plain = op
    rendered = x._repr_latex_()
    assert x.set_latex("X") is None
    assert x._repr_latex_() == "$$\\displaystyle X$$"
    assert str(x) == plain
    x.set_latex("")
    assert x._repr_latex_() == "$$\\displaystyle $$"
    x.set_latex(latex="\\frac{$}{}")
    assert x._repr_latex_() == "$$\\displaystyle \\frac{$}{}$$"
    for clear in [lambda: x.set_latex(), lambda: x.set_latex(None),
                  lambda: x.set_latex(latex=None)]:
        x.set_latex("X")
        clear()
        assert x._repr_latex_() == rendered

    x.set_latex("X")
    cases = [
        ((3,), {}, TypeError, "argument 'latex': 'int' object cannot be converted to 'PyString'"),
        ((b"X",), {}, TypeError,
         "argument 'latex': 'bytes' object cannot be converted to 'PyString'"),
        (("a", "b"), {}, TypeError,
         f"{name}.set_latex() takes from 0 to 1 positional arguments but 2 were given"),
        ((), {"tex": "a"}, TypeError, f"{name}.set_latex() got an unexpected keyword argument 'tex'"),
        (("a",), {"latex": "b"}, TypeError,
         f"{name}.set_latex() got multiple values for argument 'latex'"),
    ]
    for args, kwargs, error, text in cases:
        with pytest.raises(error) as excinfo:
            x.set_latex(*args, **kwargs)
        assert str(excinfo.value) == text
    with pytest.raises(UnicodeEncodeError):
        x.set_latex("\udc80")
    assert x._repr_latex_() == "$$\\displaystyle X$$"

    class Text(str):
        pass

    x.set_latex(Text("T"))
    assert x._repr_latex_() == "$$\\displaystyle T$$"


def test_custom_latex_is_copied_into_what_is_built(op):
    name, x, plain = op
    before = x + 1
    x.set_latex("X")
    after = x + 1
    kept = x + 0
    assert "X" not in before._repr_latex_()
    assert "X" in after._repr_latex_()
    assert str(after) == str(before)
    assert kept._repr_latex_() == "$$\\displaystyle X$$"
    assert str(kept) == plain


def test_no_constructor_and_no_subclass(op):
    name, x, _ = op
    cls = type(x)
    with pytest.raises(TypeError) as excinfo:
        cls(a)
    assert str(excinfo.value) == "No constructor defined for " + name
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})
    with pytest.raises(AttributeError):
        x.anything = 1
    assert cls.__hash__ is None


def test_exclusively_borrowed_operator(conv):
    s = a + b
    seen = {}

    def inside():
        seen["add"] = s.__add__(1)
        seen["radd"] = s.__radd__(1)
        seen["lt"] = s.__lt__(1)
        seen["pow"] = s.__pow__(2)
        seen["rpow"] = s.__rpow__(2)
        for call in [lambda: -s, lambda: str(s), lambda: s.terms, lambda: bool(s)]:
            with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
                call()
        # the arguments are bound before the borrow, converted after it
        with pytest.raises(TypeError, match=r"^AddOp\.set_latex\(\) takes from 0 to 1 "):
            s.set_latex("t", "u")
        for latex in ["t", 3]:
            with pytest.raises(RuntimeError, match="^Already borrowed$"):
                s.set_latex(latex)

    conv.hold(s, inside)
    assert seen == {"add": NotImplemented, "radd": NotImplemented, "lt": NotImplemented,
                    "pow": NotImplemented, "rpow": NotImplemented}
    assert str(s + 1) == "a + b + 1"


# ---------------------------------------------------------------- comparison codes

_TP_RICHCOMPARE = 67  # the slot number of tp_richcompare


def richcompare_slot(cls):
    """The class's comparison slot, callable with any code, as native code could call it."""
    get_slot = ctypes.pythonapi.PyType_GetSlot
    get_slot.restype = ctypes.c_void_p
    get_slot.argtypes = [ctypes.py_object, ctypes.c_int]
    signature = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.py_object, ctypes.py_object,
                                  ctypes.c_int)
    return signature(get_slot(cls, _TP_RICHCOMPARE))


COMPARING = {
    **{name: make for name, (make, _, _, _) in OPERATORS.items()},
    "Log10Op": lambda: tv.log10(a),
    "FloorOp": lambda: tv.floor(a),
    "ModOp": lambda: a % 3,
    "PowOp": lambda: a ** 2,
    "BinaryVar": lambda: tv.BinaryVar("x"),
    "IntegerVar": lambda: tv.IntegerVar("x", lower_bound=0, upper_bound=1),
    "ContinuousVar": lambda: tv.ContinuousVar("x", lower_bound=0, upper_bound=1),
    "SemiIntegerVar": lambda: tv.SemiIntegerVar("x", lower_bound=0, upper_bound=1),
    "SemiContinuousVar": lambda: tv.SemiContinuousVar("x", lower_bound=0, upper_bound=1),
}


@pytest.mark.parametrize("name", list(COMPARING))
def test_comparison_codes_outside_the_table_are_a_fault(name):
    x = COMPARING[name]()
    assert kind(x) == name
    compare = richcompare_slot(type(x))
    assert kind(compare(x, 1, 2)) == "EqualOp"
    assert compare(1, 1, 2) is NotImplemented
    # the code is checked before the object is looked at
    for self in (x, 1):
        for code in (6, -1):
            with pytest.raises(BaseException) as excinfo:
                compare(self, 1, code)
            # the boundary's fault, which no `except Exception` catches
            assert not isinstance(excinfo.value, Exception)
            assert str(excinfo.value) == "invalid compareop"
    assert str(x == 1).endswith(" == 1")
