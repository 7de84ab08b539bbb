"""Conversions between Python objects and expressions: the expression ladder,
node classes, conditions, decision variables, subscript keys, index items,
forall lists, bounds and the getters of the operand classes, each run alone
through the conversion probe, then the same rules seen through the public
classes and functions."""
import decimal
import fractions
import sys

import pytest

import tarvolin

NOT_AN_EXPRESSION = "failed to convert into expression."


@pytest.fixture
def m(conv):
    """A small model: placeholders N (scalar), p (2-d), q (3-d); elements i
    over N, j over 10, k over q; binary x of shape [N, 3], scalar y."""
    class Model:
        pass

    md = Model()
    md.N = conv.placeholder("N")
    md.p = conv.placeholder("p", 2)
    md.q = conv.placeholder("q", 3)
    md.i = conv.element("i", md.N)
    md.j = conv.element("j", 10)
    md.k = conv.element("k", md.q)
    md.x = conv.variable("Binary", "x", [md.N, 3])
    md.y = conv.variable("Binary", "y")
    return md


def kind(debug):
    """'Integer(3)' for a literal, else the node kind of a debug text."""
    if debug.startswith("NumberLit("):
        return debug[len("NumberLit(PyNumberLit { value: "):-len(" })")]
    return debug.split("(", 1)[0]


# ---------------------------------------------------------------- the ladder

class Indexable:
    def __index__(self):
        return 7


class IndexedList(list):
    def __index__(self):
        return 4


class IndexFailsFloatWorks:
    def __index__(self):
        raise ValueError("no index")

    def __float__(self):
        return 2.5


@pytest.mark.parametrize("value,expected", [
    (3, "Integer(3)"),
    (-3, "Integer(-3)"),
    (True, "Integer(1)"),
    (False, "Integer(0)"),
    (2**63 - 1, "Integer(9223372036854775807)"),
    (-2**63, "Integer(-9223372036854775808)"),
    (2**63, "Float(9.223372036854776e18)"),
    (-2**63 - 1, "Float(-9.223372036854776e18)"),
    (2.0, "Float(2.0)"),
    (-0.5, "Float(-0.5)"),
    (Indexable(), "Integer(7)"),
    (IndexedList(), "Integer(4)"),
    (IndexFailsFloatWorks(), "Float(2.5)"),
    (decimal.Decimal("1.5"), "Float(1.5)"),
    (fractions.Fraction(1, 4), "Float(0.25)"),
])
def test_numbers(conv, value, expected):
    assert kind(conv.expression(value)) == expected


@pytest.mark.parametrize("dtype,value,expected", [
    ("int64", 5, "Integer(5)"),
    ("int32", -4, "Integer(-4)"),
    ("uint64", 2**64 - 1, "Float(1.8446744073709552e19)"),
    ("float64", 1.5, "Float(1.5)"),
    ("float32", 0.25, "Float(0.25)"),
])
def test_numpy_numbers(conv, dtype, value, expected):
    np = pytest.importorskip("numpy")
    assert kind(conv.expression(getattr(np, dtype)(value))) == expected


def test_operand_and_operator_objects(conv, m):
    cases = [
        (conv.roundtrip(3), "Integer(3)"),
        (m.N, "Placeholder"),
        (conv.element("t", 5), "Element"),
        (m.y, "DecisionVar"),
        (conv.variable("SemiContinuous", "s"), "DecisionVar"),
        (conv.subscript(m.p, (m.i, m.j)), "Subscript"),
        (conv.array_length(m.p, 1), "ArrayLength"),
        (conv.build("Abs", m.N), "UnaryOp"),
        (conv.build("Log2", m.N), "UnaryOp"),
        (conv.build("Add", m.N, m.y), "CommutativeOp"),
        (conv.build("Mul", m.N, m.y), "CommutativeOp"),
        (conv.build("Max", m.N, 1), "CommutativeOp"),
        (conv.build("Pow", m.N, 2), "BinaryOp"),
        (conv.build("Mod", m.N, 2), "BinaryOp"),
        (conv.reduce("Sum", m.i, m.N), "ReductionOp"),
        (conv.reduce("Prod", m.i, m.N), "ReductionOp"),
    ]
    for obj, expected in cases:
        assert kind(conv.expression(obj)) == expected


def test_refusals(conv, m):
    refused = [
        10**400, "a", "3", b"3", [1], (1,), None, 1 + 2j, {},
        conv.element("t", 5).belong_to,           # a Range
        m.p,                                      # placeholder with ndim 2
        m.x,                                      # decision variable with a shape
        m.k,                                      # element with ndim 2
        conv.subscript(m.q, m.i),                 # subscript with ndim 2
        conv.build("Equal", m.N, 1),              # a condition
        tarvolin.DataType.INTEGER,
    ]
    for value in refused:
        with pytest.raises(TypeError) as info:
            conv.expression(value)
        assert str(info.value) == NOT_AN_EXPRESSION


class _Raising:
    """A number-like object whose conversion hooks raise."""

    def __init__(self, exc):
        self.exc = exc

    def __index__(self):
        raise self.exc

    def __float__(self):
        raise self.exc


@pytest.mark.parametrize("exc,passes_on", [
    (KeyboardInterrupt, True),
    (SystemExit, True),
    (MemoryError, True),
    (ValueError, False),
])
def test_number_hooks_pass_on_fatal_exceptions(exc, passes_on):
    x = tarvolin.Placeholder("x")
    if passes_on:
        with pytest.raises(exc):
            x + _Raising(exc("stop"))
    else:
        with pytest.raises(TypeError, match="failed to convert into expression."):
            x + _Raising(exc("not a number"))


class _StopsIteration(list):
    """A list whose iteration is interrupted."""

    def __iter__(self):
        raise KeyboardInterrupt("iteration")


class _StopsLen(list):
    """A list whose length is interrupted (the length is only a capacity hint)."""

    def __len__(self):
        raise KeyboardInterrupt("len")


# Every conversion that tries several forms stops at a fatal failure instead of
# going on to the next form and reporting its own refusal.
@pytest.mark.parametrize("convert", [
    pytest.param(lambda conv, m, bad: conv.key(bad), id="key"),
    pytest.param(lambda conv, m, bad: conv.key((m.j, bad)), id="key entry"),
    pytest.param(lambda conv, m, bad: conv.key_item(bad), id="key item"),
    pytest.param(lambda conv, m, bad: conv.subscripts(bad), id="subscripts"),
    pytest.param(lambda conv, m, bad: conv.subscripts([bad]), id="subscript entry"),
    pytest.param(lambda conv, m, bad: conv.bound(bad), id="bound"),
])
@pytest.mark.parametrize("exc", [KeyboardInterrupt, SystemExit, MemoryError])
def test_keys_and_bounds_pass_on_fatal_exceptions(conv, m, convert, exc):
    with pytest.raises(exc):
        convert(conv, m, _Raising(exc("stop")))


@pytest.mark.parametrize("convert", [
    pytest.param(lambda conv, m, seq: conv.key(seq), id="key"),
    pytest.param(lambda conv, m, seq: conv.subscripts(seq), id="subscripts"),
    pytest.param(lambda conv, m, seq: conv.reduce("Sum", seq, 1), id="index"),
    pytest.param(lambda conv, m, seq: conv.forall(seq), id="forall"),
])
@pytest.mark.parametrize("make", [_StopsIteration, _StopsLen])
def test_sequences_pass_on_fatal_exceptions(conv, m, convert, make):
    with pytest.raises(KeyboardInterrupt):
        convert(conv, m, make([m.j]))


def test_dummy_indexed_variable_must_be_reduced(conv, m):
    dummy = conv.subscript(m.x, (slice(None), m.j))
    assert type(dummy).__name__ == "DummyIndexedVar"
    with pytest.raises(tarvolin.ModelingError) as info:
        conv.expression(dummy)
    assert str(info.value) == (
        "dummy indexed BinaryVar with name 'x' must be called the `sum` or `prod` method "
        "to be converted into an expression.")


def test_argument_prefix(conv, m):
    with pytest.raises(TypeError) as info:
        conv.roundtrip("a")
    assert str(info.value) == "argument 'obj': " + NOT_AN_EXPRESSION
    # A ModelingError passes the argument wrapper unchanged.
    with pytest.raises(tarvolin.ModelingError, match="^dummy indexed"):
        conv.roundtrip(conv.subscript(m.x, (slice(None), m.j)))


@pytest.mark.parametrize("make", [
    lambda conv, m: m.N,
    lambda conv, m: m.i,
    lambda conv, m: conv.subscript(m.p, (m.i, m.j)),
    lambda conv, m: m.y,
    lambda conv, m: conv.build("Add", m.N, m.y),
])
def test_exclusively_borrowed_operand(conv, m, make):
    obj = make(conv, m)
    converted = conv.expression(obj)
    with pytest.raises(TypeError) as info:
        conv.hold(obj, lambda: conv.expression(obj))
    assert str(info.value) == NOT_AN_EXPRESSION
    assert conv.expression(obj) == converted  # free again afterwards


def test_conversions_leave_no_reference_behind(conv, m):
    class Foreign:
        pass

    foreign = Foreign()
    key = [m.i, foreign]
    watched = [foreign, Foreign, m.N, m.i, m.p, key]
    before = [sys.getrefcount(o) for o in watched]
    attempts = [
        lambda: conv.expression(foreign), lambda: conv.expression(m.p),
        lambda: conv.expression(m.N), lambda: conv.subscripts(key), lambda: conv.key([1, foreign]),
        lambda: conv.key_item(foreign), lambda: conv.reduce("Sum", key, m.N),
        lambda: conv.forall(key), lambda: conv.bound(foreign), lambda: conv.bound(m.p),
        lambda: conv.hold(m.N, lambda: conv.expression(m.N)),
    ]
    for _ in range(20):
        for attempt in attempts:
            try:
                attempt()
            except (TypeError, IndexError, tarvolin.ModelingError):
                pass
    assert [sys.getrefcount(o) for o in watched] == before


def test_converted_value_is_independent_of_its_object(conv, m):
    total = conv.build("Add", m.N, m.y)
    before = conv.expression(total)
    conv.rename(m.N, "M")
    assert conv.expression(total) == before
    assert conv.text(total) == "N + y"


# ---------------------------------------------------------------- node classes

@pytest.mark.parametrize("kind_name,operands,cls", [
    ("Add", ("N", "y"), "AddOp"),
    ("Mul", ("N", "y"), "MulOp"),
    ("Min", ("N", 1), "MinOp"),
    ("Max", ("N", 1), "MaxOp"),
    ("Pow", ("N", 2), "PowOp"),
    ("Mod", ("N", 2), "ModOp"),
    ("Abs", ("N",), "AbsOp"),
    ("Ceil", ("N",), "CeilOp"),
    ("Floor", ("N",), "FloorOp"),
    ("Ln", ("N",), "LnOp"),
    ("Log10", ("N",), "Log10Op"),
    ("Log2", ("N",), "Log2Op"),
    ("Equal", ("N", 1), "EqualOp"),
    ("NotEqual", ("N", 1), "NotEqualOp"),
    ("LessThan", ("N", 1), "LessThanOp"),
    ("LessThanEqual", ("N", 1), "LessThanEqualOp"),
    ("GreaterThan", ("N", 1), "GreaterThanOp"),
    ("GreaterThanEqual", ("N", 1), "GreaterThanEqualOp"),
])
def test_node_class_follows_kind(conv, m, kind_name, operands, cls):
    args = [getattr(m, o) if isinstance(o, str) else o for o in operands]
    obj = conv.build(kind_name, *args)
    assert type(obj).__name__ == cls
    assert type(obj).__module__ == "tarvolin"


def test_class_follows_node_actually_built(conv, m):
    assert type(conv.build("Add", m.N, 0)).__name__ == "Placeholder"
    assert type(conv.build("Mul", m.y, 1)).__name__ == "BinaryVar"
    assert type(conv.build("Add", 1, 2)).__name__ == "NumberLit"
    assert type(conv.reduce("Sum", m.i, m.N)).__name__ == "SumOp"
    assert type(conv.reduce("Prod", m.i, m.N)).__name__ == "ProdOp"
    for var_kind in ["Binary", "Integer", "Continuous", "SemiInteger", "SemiContinuous"]:
        assert type(conv.variable(var_kind, "v")).__name__ == var_kind + "Var"
        assert type(conv.roundtrip(conv.variable(var_kind, "v"))).__name__ == var_kind + "Var"


@pytest.mark.parametrize("connective,cls", [("And", "AndOp"), ("Or", "OrOp"), ("Xor", "XorOp")])
def test_logical_classes(conv, m, connective, cls):
    a = conv.build("Equal", m.N, 1)
    b = conv.build("LessThan", m.N, 5)
    obj = conv.build(connective, a, b)
    assert type(obj).__name__ == cls
    assert conv.condition(obj).startswith("LogicalOp(")


def test_condition_extraction(conv, m):
    assert conv.condition(conv.build("Equal", m.N, 1)).startswith("ComparisonOp(")
    for value in [1, None, m.N, conv.build("Add", m.N, m.y), "a"]:
        with pytest.raises(TypeError) as info:
            conv.condition(value)
        assert str(info.value) == "failed to convert into a conditional expression."


def test_decision_var_extraction(conv, m):
    # Any shape: no scalar check here.
    assert '"x"' in conv.decision_var(m.x)
    assert "SemiInteger" in conv.decision_var(conv.variable("SemiInteger", "s", [3]))
    for value in [m.N, 1, conv.build("Add", m.N, m.y), None]:
        with pytest.raises(TypeError) as info:
            conv.decision_var(value)
        assert str(info.value) == "failed to convert into decision var"


# ---------------------------------------------------------------- subscript keys

def test_subscripts_of_placeholders(conv, m):
    cases = [
        (m.i, ["i"]),
        ((m.i, m.j), ["i", "j"]),
        ([m.i, 0], ["i", "0"]),
        (conv.subscript(m.p, (m.i, m.j)), ["p[i, j]"]),
    ]
    for key, expected in cases:
        assert [conv.text(s) for s in conv.subscripts(key)] == expected
    np = pytest.importorskip("numpy")
    assert [conv.text(s) for s in conv.subscripts(np.array([1, 2]))] == ["1", "2"]


@pytest.mark.parametrize("key,error,message", [
    ("a", TypeError, "Can't extract `str` to `Vec`"),
    (slice(1, 3), TypeError, "'slice' object cannot be converted to 'Sequence'"),
    ((slice(1, 3), 0), TypeError, NOT_AN_EXPRESSION),
    (None, TypeError, "'NoneType' object cannot be converted to 'Sequence'"),
    ((), tarvolin.ModelingError, "the number of subscripts is zero"),
    ([0, "a"], TypeError, NOT_AN_EXPRESSION),
])
def test_subscript_key_refusals(conv, key, error, message):
    with pytest.raises(error) as info:
        conv.subscripts(key)
    assert type(info.value) is error
    assert str(info.value) == message


def test_subscript_with_decision_variable_is_refused(conv, m):
    for key in [m.y, (m.y, 0)]:
        with pytest.raises(tarvolin.ModelingError,
                           match="^a subscript contains a decision variable$"):
            conv.subscripts(key)


def test_subscript_of_subscript_merges(conv, m):
    s = conv.subscript(conv.subscript(m.p, m.i), m.j)
    assert conv.expression(s) == conv.expression(conv.subscript(m.p, (m.i, m.j)))
    with pytest.raises(tarvolin.ModelingError) as info:
        conv.subscript(conv.subscript(m.p, m.i), (m.j, m.j))
    assert str(info.value) == (
        "the number of subscripts (= 2) is greater than the dimensionality of the variable "
        "`p[i]` (= 1)")


def test_decision_variable_keys(conv, m):
    cases = [
        (m.i, "exprs [i]"),
        (3, "exprs [3]"),
        ((m.i, 0), "exprs [i, 0]"),
        ((), "exprs []"),
        (slice(None), "items [None:None:None]"),
        ((slice(1, None), m.j), "items [1:None:None, j]"),
        ([m.i, slice(None, 5, 2)], "items [i, None:5:2]"),
    ]
    for key, expected in cases:
        assert conv.key(key) == expected


@pytest.mark.parametrize("key,text", [
    ("a", "'a'"), (None, "None"), ((1, "a"), "(1, 'a')"), ([None], "[None]"), (1.5j, "1.5j"),
])
def test_invalid_decision_variable_key(conv, key, text):
    with pytest.raises(IndexError) as info:
        conv.key(key)
    assert str(info.value) == "Invalid index: " + text


def test_key_component_union_report(conv):
    assert conv.key_item(slice(1)) == "slice"
    assert conv.key_item(1) == "expr"
    with pytest.raises(TypeError) as info:
        conv.key_item("a")
    assert str(info.value) == "\n".join([
        "failed to extract enum Item ('Slice | Expr')",
        "- variant Slice (Slice): TypeError: failed to extract field Item::Slice.0, caused by "
        "TypeError: 'str' object cannot be converted to 'PySlice'",
        "- variant Expr (Expr): TypeError: failed to extract field Item::Expr.0, caused by "
        "TypeError: failed to convert into expression.",
    ])


@pytest.mark.parametrize("key,error,message", [
    ((slice(None), slice(None), slice(None)), tarvolin.ModelingError,
     "the number of subscripts (= 3) is greater than the dimensionality of the variable `x` (= 2)"),
    ((slice(None, None, 2), 0), tarvolin.ModelingError,
     "The 0-th subscript of the BinaryVar named 'x' uses a slice with a step `2`. However, the "
     "slice with a step is not supported."),
    ((0, slice(None, None, 1)), tarvolin.ModelingError,
     "The 1-th subscript of the BinaryVar named 'x' uses a slice with a step `1`. However, the "
     "slice with a step is not supported."),
    ((slice(2, 2), 0), ValueError, "`Range.start` (= 2) is equal to `Range.end` (= 2)"),
    ((slice(None, -1), 0), ValueError, "`Range.start` (= 0) is larger than `Range.end` (= -1)"),
    # The step is converted before the step test, the stop before the start check.
    ((slice(None, None, "a"), 0), TypeError, NOT_AN_EXPRESSION),
    ((slice(3, "a", 2), 0), TypeError, NOT_AN_EXPRESSION),
])
def test_slices_of_decision_variables(conv, m, key, error, message):
    with pytest.raises(error) as info:
        conv.subscript(m.x, key)
    assert type(info.value) is error
    assert str(info.value) == message


def test_slices_make_dummy_indices(conv, m):
    dummy = conv.subscript(m.x, (slice(-1, None), m.j))
    assert type(dummy).__name__ == "DummyIndexedVar"
    scalar = conv.variable("Binary", "z")
    assert type(conv.subscript(scalar, slice(0, 2))).__name__ == "DummyIndexedVar"
    with pytest.raises(tarvolin.ModelingError) as info:
        conv.subscript(scalar, slice(None))
    assert str(info.value) == (
        "the number of subscripts (= 1) is greater than the dimensionality of the variable `z` "
        "(= 0)")


# ---------------------------------------------------------------- index of sum and prod

def index_report(*lines):
    return "\n".join(["argument 'index': failed to extract enum Index ('Single | Sequence')",
                      *lines])


ITEM_UNION = "TypeError: failed to extract enum IndexItem ('Element | ConditionalElement')"


def element_line(type_name):
    return ("- variant Element (Element): TypeError: failed to extract field IndexItem::Element.0, "
            f"caused by TypeError: '{type_name}' object cannot be converted to 'Element'")


def single_line():
    return ("- variant Single (Single): TypeError: failed to extract field Index::Single.0, "
            "caused by " + ITEM_UNION)


def test_index_report_of_a_number(conv, m):
    with pytest.raises(TypeError) as info:
        conv.reduce("Sum", 3, m.y)
    assert str(info.value) == index_report(
        single_line(),
        element_line("int"),
        "- variant ConditionalElement (ConditionalElement): TypeError: 'int' object cannot be "
        "converted to 'PyTuple'",
        "- variant Sequence (Sequence): TypeError: failed to extract field Index::Sequence.0, "
        "caused by TypeError: 'int' object cannot be converted to 'Sequence'",
    )


def test_index_report_of_a_wrong_condition(conv, m):
    with pytest.raises(TypeError) as info:
        conv.reduce("Sum", (m.i, 5), m.y)
    assert str(info.value) == index_report(
        single_line(),
        element_line("tuple"),
        "- variant ConditionalElement (ConditionalElement): TypeError: failed to extract field "
        "IndexItem::ConditionalElement.1, caused by TypeError: failed to convert into a "
        "conditional expression.",
        "- variant Sequence (Sequence): TypeError: failed to extract field Index::Sequence.0, "
        "caused by " + ITEM_UNION,
        element_line("int"),
        "- variant ConditionalElement (ConditionalElement): TypeError: 'int' object cannot be "
        "converted to 'PyTuple'",
    )


def test_index_report_of_a_string(conv, m):
    with pytest.raises(TypeError) as info:
        conv.reduce("Sum", "i", m.y)
    assert str(info.value) == index_report(
        single_line(),
        element_line("str"),
        "- variant ConditionalElement (ConditionalElement): TypeError: 'str' object cannot be "
        "converted to 'PyTuple'",
        "- variant Sequence (Sequence): TypeError: failed to extract field Index::Sequence.0, "
        "caused by TypeError: Can't extract `str` to `Vec`",
    )


def test_index_report_of_a_long_tuple(conv, m):
    with pytest.raises(TypeError) as info:
        conv.reduce("Sum", (m.i, m.j, 3), m.y)
    assert str(info.value) == index_report(
        single_line(),
        element_line("tuple"),
        "- variant ConditionalElement (ConditionalElement): ValueError: expected tuple of length "
        "2, but got tuple of length 3",
        "- variant Sequence (Sequence): TypeError: failed to extract field Index::Sequence.0, "
        "caused by " + ITEM_UNION,
        element_line("int"),
        "- variant ConditionalElement (ConditionalElement): TypeError: 'int' object cannot be "
        "converted to 'PyTuple'",
    )


def test_index_report_of_a_bad_first_entry(conv, m):
    with pytest.raises(TypeError) as info:
        conv.reduce("Sum", (1, conv.build("Equal", m.N, 1)), m.y)
    lines = str(info.value).split("\n")
    assert lines[3] == (
        "- variant ConditionalElement (ConditionalElement): TypeError: failed to extract field "
        "IndexItem::ConditionalElement.0, caused by TypeError: 'int' object cannot be converted "
        "to 'Element'")


def test_index_report_of_a_bad_sequence_entry(conv, m):
    with pytest.raises(TypeError) as info:
        conv.reduce("Sum", [m.i, 3], m.y)
    lines = str(info.value).split("\n")
    assert lines[-3:] == [
        "- variant Sequence (Sequence): TypeError: failed to extract field Index::Sequence.0, "
        "caused by " + ITEM_UNION,
        element_line("int"),
        "- variant ConditionalElement (ConditionalElement): TypeError: 'int' object cannot be "
        "converted to 'PyTuple'",
    ]


def test_index_forms(conv, m):
    xij = conv.subscript(m.x, (m.i, m.j))
    j_ne_i = conv.build("NotEqual", m.j, m.i)
    cases = [
        (m.i, conv.subscript(m.x, (m.i, 0)), "sum(i in [0..N), x[i, 0])"),
        ((m.i, conv.build("NotEqual", m.i, 0)), m.N, "sum(i in [0..N) s.t. i != 0, N)"),
        ([m.i, (m.j, j_ne_i)], xij, "sum(i in [0..N), sum(j in [0..10) s.t. j != i, x[i, j]))"),
        ((m.i, m.j), xij, "sum(i in [0..N), sum(j in [0..10), x[i, j]))"),
    ]
    for index, operand, expected in cases:
        assert conv.text(conv.reduce("Sum", index, operand)) == expected
    # None is no condition of a reduction, and (i, None) is no sequence of items either.
    with pytest.raises(TypeError, match="^argument 'index': failed to extract enum Index"):
        conv.reduce("Sum", (m.i, None), m.N)


def test_condition_with_decision_variable(conv, m):
    with pytest.raises(tarvolin.ModelingError,
                       match="^the condition expression contains a decision variable$"):
        conv.reduce("Sum", (m.i, conv.build("GreaterThanEqual", m.y, 1)), m.N)


def test_operand_argument(conv, m):
    with pytest.raises(TypeError) as info:
        conv.reduce("Sum", m.i, "a")
    assert str(info.value) == "argument 'operand': " + NOT_AN_EXPRESSION


# ---------------------------------------------------------------- forall lists

def pairs(conv, value):
    return [(a.name, None if b is None else conv.text(b)) for a, b in value]


def test_forall_forms(conv, m):
    j_ne_i = conv.build("NotEqual", m.j, m.i)
    cases = [
        (m.j, [("j", None)]),
        ([m.j], [("j", None)]),
        ((m.j, None), [("j", None)]),
        ([m.i, (m.j, None)], [("i", None), ("j", None)]),
        ((m.i, m.j), [("i", None), ("j", None)]),
        ((m.j, j_ne_i), None),  # one item whose condition is out of scope: then a sequence fails
        ([m.i, (m.j, j_ne_i)], [("i", None), ("j", "j != i")]),
        ((m.i, conv.build("NotEqual", m.i, 0)), [("i", "i != 0")]),
        ([], []),
    ]
    for value, expected in cases:
        if expected is None:
            with pytest.raises(TypeError):
                conv.forall(value)
            continue
        result = conv.forall(value)
        assert isinstance(result, list)
        assert all(isinstance(pair, tuple) and len(pair) == 2 for pair in result)
        assert all(type(a).__name__ == "Element" for a, _ in result)
        assert pairs(conv, result) == expected


def test_forall_refusals(conv, m):
    j_ne_i = conv.build("NotEqual", m.j, m.i)
    other_i = conv.element("i", 5)  # same name, another set: a distinct element
    assert pairs(conv, conv.forall([m.i, other_i])) == [("i", None), ("i", None)]
    for value in ["i", 3, None, [m.i, m.i], [(m.j, j_ne_i), m.i], [m.i, 3], [(m.i, 1)],
                  (m.i, m.i)]:
        with pytest.raises(TypeError) as info:
            conv.forall(value)
        assert str(info.value) == "argument 'forall': failed to create a forall list object"


def test_forall_item_errors(conv, m):
    with pytest.raises(TypeError, match="^'int' object cannot be converted to 'PyTuple'$"):
        conv.forall_item(3)
    with pytest.raises(ValueError,
                       match="^expected tuple of length 2, but got tuple of length 1$"):
        conv.forall_item((m.i,))
    with pytest.raises(TypeError, match="^'int' object cannot be converted to 'Element'$"):
        conv.forall_item((1, None))
    with pytest.raises(TypeError, match="^failed to convert into a conditional expression.$"):
        conv.forall_item((m.i, 1))


# ---------------------------------------------------------------- bounds

def test_bounds(conv, m):
    cases = [
        (1.5, "NumberLit"),
        (0, "NumberLit"),
        (m.N, "Placeholder"),                          # scalar: an expression bound
        (m.p, "Placeholder"),                          # array of bounds
        (conv.subscript(m.q, m.i), "Subscript"),       # subscript of rank 2
        (conv.subscript(m.p, (m.i, m.j)), "Subscript"),  # scalar subscript: an expression
        (conv.build("Add", m.N, 1), "AddOp"),
        (m.y, "BinaryVar"),
    ]
    for value, cls in cases:
        assert type(conv.bound(value)).__name__ == cls
    refused = ["a", None, m.x, conv.subscript(m.k, m.i), conv.subscript(m.x, m.i)]
    for value in refused:
        with pytest.raises(tarvolin.ModelingError) as info:
            conv.bound(value)
        assert str(info.value) == "the input object is not used as the bound of a decision variable"


# ---------------------------------------------------------------- element shapes

def test_element_shape_dict(conv, m):
    d = conv.element_shape(None, 2, True)
    assert list(d) == ["element", "dim", "shape"]
    assert d == {"element": tarvolin.DataType.INTEGER, "dim": 2, "shape": None}
    d = conv.element_shape([m.N, None, 3], 3, False)
    assert d["element"] == tarvolin.DataType.FLOAT
    assert [type(e).__name__ for e in d["shape"][::2]] == ["Placeholder", "NumberLit"]
    assert d["shape"][1] is None


# ---------------------------------------------------------------- getters

def test_belong_to_classes(conv, m):
    sub = conv.subscript(m.q, m.i)
    cases = [
        (m.j, "Range", "[0..10)"),
        (m.i, "Range", "[0..N)"),
        (m.k, "Placeholder", None),
        (conv.element("e", m.k), "Element", None),
        (conv.element("s", sub), "Subscript", None),
    ]
    for element, cls, text in cases:
        belong_to = element.belong_to
        assert type(belong_to).__name__ == cls
        if text is not None:
            assert conv.text(belong_to) == text
    assert m.k.belong_to.name == "q"
    assert m.k.belong_to.ndim == 3


def test_subscript_getters(conv, m):
    s = conv.subscript(m.p, (m.i, 2))
    assert type(s.variable).__name__ == "Placeholder"
    assert s.variable.name == "p"
    assert [type(t).__name__ for t in s.subscripts] == ["Element", "NumberLit"]
    assert [conv.text(t) for t in s.subscripts] == ["i", "2"]
    assert s.ndim == 0
    assert type(conv.subscript(m.k, m.i).variable).__name__ == "Element"
    xv = conv.subscript(conv.variable("Integer", "w", [3]), 0).variable
    assert type(xv).__name__ == "IntegerVar"
    assert '"w"' in conv.decision_var(xv)


def test_array_getter(conv, m):
    cases = [
        (conv.array_length(m.p, 1), "Placeholder"),
        (conv.array_length(m.k, 0), "Element"),
        (conv.array_length(conv.subscript(m.q, m.i), 1), "Subscript"),
    ]
    for length, cls in cases:
        assert type(length.array).__name__ == cls
        assert length.array is not length.array


def test_getters_hand_out_copies(conv, m):
    s = conv.subscript(m.p, (m.i, m.j))
    assert s.variable is not s.variable
    assert s.subscripts is not s.subscripts
    assert m.k.belong_to is not m.k.belong_to
    # Changing what a getter returned leaves the source as it was ...
    variable = s.variable
    conv.rename(variable, "changed")
    assert variable.name == "changed"
    assert s.variable.name == "p"
    index = s.subscripts[0]
    conv.rename(index, "changed")
    assert s.subscripts[0].name == "i"
    # ... and changing the source never shows in a value read earlier.
    earlier = m.k.belong_to
    conv.rename(m.q, "renamed")
    assert earlier.name == "q"
    assert m.k.belong_to.name == "q"  # the element holds its own copy of q


def test_getter_refuses_while_mutated(conv, probe, m):
    s = conv.subscript(m.p, (m.i, m.j))
    for read in [lambda: s.variable, lambda: s.subscripts, lambda: s.ndim]:
        with pytest.raises(RuntimeError) as info:
            conv.hold(s, read)
        assert str(info.value) == "Already mutably borrowed"
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        conv.hold(m.i, lambda: m.i.belong_to)
    assert type(s.variable).__name__ == "Placeholder"
    assert type(m.i.belong_to).__name__ == "Range"


def test_getters_are_read_only(conv, m):
    s = conv.subscript(m.p, (m.i, m.j))
    with pytest.raises(AttributeError):
        s.variable = m.p
    with pytest.raises(AttributeError):
        m.i.belong_to = m.N


# ---------------------------------------------------------------- through the public surface

@pytest.fixture
def pub():
    """The model of `m` built with the public classes: placeholders N (scalar),
    p (2-d), q (3-d); elements i over N, j over 10, k over q; binary x of
    shape [N, 3], scalar y."""
    class Model:
        pass

    md = Model()
    md.N = tarvolin.Placeholder("N")
    md.p = tarvolin.Placeholder("p", ndim=2)
    md.q = tarvolin.Placeholder("q", ndim=3)
    md.i = tarvolin.Element("i", belong_to=md.N)
    md.j = tarvolin.Element("j", belong_to=10)
    md.k = tarvolin.Element("k", belong_to=md.q)
    md.x = tarvolin.BinaryVar("x", shape=[md.N, 3])
    md.y = tarvolin.BinaryVar("y")
    return md


# `abs` wraps its operand as converted, without folding, so `.operand` shows
# the node the ladder made and its class.
PUBLIC_NUMBERS = [
    (3, 3, int),
    (-3, -3, int),
    (True, 1, int),
    (False, 0, int),
    (2**63 - 1, 2**63 - 1, int),
    (-2**63, -2**63, int),
    (2**63, 2.0**63, float),
    (-2**63 - 1, -(2.0**63), float),
    (2.0, 2.0, float),
    (Indexable(), 7, int),
    (IndexFailsFloatWorks(), 2.5, float),
    (fractions.Fraction(1, 4), 0.25, float),
]


@pytest.mark.parametrize("value,stored,number_type", PUBLIC_NUMBERS)
def test_public_ladder_numbers(value, stored, number_type):
    operand = tarvolin.abs(value).operand
    assert type(operand) is tarvolin.NumberLit
    assert type(operand.value) is number_type
    assert operand.value == stored


@pytest.mark.parametrize("dtype,value,stored,number_type", [
    ("int64", 5, 5, int),
    ("int32", -4, -4, int),
    ("uint64", 2**64 - 1, 2.0**64, float),
    ("float64", 1.5, 1.5, float),
    ("float32", 0.25, 0.25, float),
])
def test_public_ladder_numpy_scalars(dtype, value, stored, number_type):
    np = pytest.importorskip("numpy")
    operand = tarvolin.abs(getattr(np, dtype)(value)).operand
    assert type(operand.value) is number_type
    assert operand.value == stored


PUBLIC_OBJECTS = [
    (lambda m: tarvolin.NumberLit(3), "NumberLit"),
    (lambda m: m.N, "Placeholder"),
    (lambda m: m.i, "Element"),
    (lambda m: m.y, "BinaryVar"),
    (lambda m: tarvolin.IntegerVar("v", lower_bound=0, upper_bound=3), "IntegerVar"),
    (lambda m: tarvolin.ContinuousVar("v", lower_bound=0, upper_bound=3), "ContinuousVar"),
    (lambda m: tarvolin.SemiIntegerVar("v", lower_bound=0, upper_bound=3), "SemiIntegerVar"),
    (lambda m: tarvolin.SemiContinuousVar("v", lower_bound=0, upper_bound=3),
     "SemiContinuousVar"),
    (lambda m: m.p[m.i, m.j], "Subscript"),
    (lambda m: m.x[m.i, 0], "Subscript"),
    (lambda m: m.p.len_at(1), "ArrayLength"),
    (lambda m: tarvolin.abs(m.N), "AbsOp"),
    (lambda m: tarvolin.ceil(m.N), "CeilOp"),
    (lambda m: tarvolin.floor(m.N), "FloorOp"),
    (lambda m: tarvolin.log2(m.N), "Log2Op"),
    (lambda m: tarvolin.log10(m.N), "Log10Op"),
    (lambda m: tarvolin.ln(m.N), "LnOp"),
    (lambda m: m.N + m.y, "AddOp"),
    (lambda m: m.N * m.y, "MulOp"),
    (lambda m: m.N ** 2, "PowOp"),
    (lambda m: m.N % 2, "ModOp"),
    (lambda m: tarvolin.min(m.N, 1), "MinOp"),
    (lambda m: tarvolin.max(m.N, 1), "MaxOp"),
    (lambda m: tarvolin.sum(m.i, m.N), "SumOp"),
    (lambda m: tarvolin.prod(m.i, m.N), "ProdOp"),
]


@pytest.mark.parametrize("make,cls", PUBLIC_OBJECTS, ids=[c[1] for c in PUBLIC_OBJECTS])
def test_public_ladder_objects(pub, make, cls):
    obj = make(pub)
    operand = tarvolin.sum(pub.j, obj).operand
    assert type(operand).__name__ == cls
    assert operand is not obj
    assert str(operand) == str(obj)


# What no step of the ladder takes: the operator raises (it does not answer
# NotImplemented), and a named argument carries its name in front.
PUBLIC_REFUSALS = [
    ("too large for a float", lambda m: 10**400),
    ("str", lambda m: "3"),
    ("bytes", lambda m: b"3"),
    ("list", lambda m: [1]),
    ("tuple", lambda m: (1,)),
    ("None", lambda m: None),
    ("dict", lambda m: {}),
    ("complex", lambda m: 1 + 2j),
    ("Range", lambda m: m.j.belong_to),
    ("placeholder of ndim 2", lambda m: m.p),
    ("element of ndim 2", lambda m: m.k),
    ("variable with a shape", lambda m: m.x),
    ("subscript of ndim 2", lambda m: m.q[m.i]),
    ("condition", lambda m: m.N == 1),
    ("enum value", lambda m: tarvolin.DataType.INTEGER),
]


@pytest.mark.parametrize("make", [c[1] for c in PUBLIC_REFUSALS],
                         ids=[c[0] for c in PUBLIC_REFUSALS])
def test_public_ladder_refusals(pub, make):
    value = make(pub)
    with pytest.raises(TypeError) as info:
        pub.N + value
    assert str(info.value) == NOT_AN_EXPRESSION
    with pytest.raises(TypeError) as info:
        tarvolin.abs(value)
    assert str(info.value) == "argument 'operand': " + NOT_AN_EXPRESSION


def test_public_dummy_indexed_variable_passes_unchanged(pub):
    message = ("dummy indexed BinaryVar with name 'x' must be called the `sum` or `prod` "
               "method to be converted into an expression.")
    for call in [lambda d: pub.N + d, lambda d: d + pub.N, lambda d: tarvolin.abs(d)]:
        with pytest.raises(tarvolin.ModelingError) as info:
            call(pub.x[:, pub.j])
        assert str(info.value) == message


def test_public_conversion_copies_the_object(pub):
    total = pub.N + 1
    wrapped = tarvolin.abs(pub.N)
    pub.N.set_latex("M")
    assert total._repr_latex_() == "$$\\displaystyle N + 1$$"
    assert wrapped.operand._repr_latex_() == "$$\\displaystyle N$$"


# Every read of these attributes builds a new object from a copy of the field.
PUBLIC_GETTERS = [
    ("Subscript.variable", lambda m: m.p[m.i, m.j], lambda o: o.variable),
    ("Subscript.subscripts", lambda m: m.p[m.i, m.j], lambda o: o.subscripts[0]),
    ("Subscript.variable of a variable", lambda m: m.x[m.i, 0], lambda o: o.variable),
    ("Element.belong_to", lambda m: m.k, lambda o: o.belong_to),
    ("Element.belong_to element",
     lambda m: tarvolin.Element("e", belong_to=m.k), lambda o: o.belong_to),
    ("Element.belong_to subscript",
     lambda m: tarvolin.Element("e", belong_to=m.q[m.i]), lambda o: o.belong_to),
    ("ArrayLength.array", lambda m: m.p.len_at(1), lambda o: o.array),
    ("PowOp.base", lambda m: m.N ** 2, lambda o: o.base),
    ("ModOp.left", lambda m: m.N % 2, lambda o: o.left),
    ("AbsOp.operand", lambda m: tarvolin.abs(m.N), lambda o: o.operand),
    ("AddOp.terms", lambda m: m.N + m.y, lambda o: o.terms[0]),
    ("SumOp.index", lambda m: tarvolin.sum((m.i, m.i != 0), m.N), lambda o: o.index),
    ("SumOp.condition", lambda m: tarvolin.sum((m.i, m.i != 0), m.N), lambda o: o.condition),
    ("SumOp.operand", lambda m: tarvolin.sum((m.i, m.i != 0), m.N), lambda o: o.operand),
    ("EqualOp.left", lambda m: m.N == 1, lambda o: o.left),
]


@pytest.mark.parametrize("make,read", [c[1:] for c in PUBLIC_GETTERS],
                         ids=[c[0] for c in PUBLIC_GETTERS])
def test_public_getters_hand_out_copies(pub, make, read):
    obj = make(pub)
    source_latex = obj._repr_latex_()
    first = read(obj)
    assert read(obj) is not first
    latex = first._repr_latex_()
    first.set_latex("changed")
    assert read(obj)._repr_latex_() == latex
    assert obj._repr_latex_() == source_latex


def test_public_getters_of_plain_fields(pub):
    a = tarvolin.Placeholder("a", ndim=2, dtype=tarvolin.DataType.INTEGER, description="d")
    assert (a.name, a.ndim, a.jagged, a.description) == ("a", 2, False, "d")
    assert a.dtype == tarvolin.DataType.INTEGER and a.dtype is not a.dtype
    assert pub.N.dtype is None and pub.N.description is None
    e = tarvolin.Element("e", belong_to=a, description="")
    assert (e.name, e.ndim, e.description) == ("e", 1, "")
    length = a.len_at(1)
    assert (length.axis, length.description) == (1, None)
    assert pub.p[pub.i].ndim == 1


def test_public_set_belongs_to_the_element(pub):
    # An element holds its own copy of its set: neither the object it was made
    # with nor a set read earlier is tied to it.
    a = tarvolin.Placeholder("a", ndim=2)
    e = tarvolin.Element("e", belong_to=a)
    earlier = e.belong_to
    a.set_latex("A")
    assert e.belong_to._repr_latex_() == "$$\\displaystyle a$$"
    assert earlier._repr_latex_() == "$$\\displaystyle a$$"
    assert e.belong_to is not a


PUBLIC_FIELDS = [
    (lambda m: tarvolin.Placeholder("a", ndim=1), ["name", "ndim", "dtype", "jagged",
                                                    "description", "shape"]),
    (lambda m: m.k, ["name", "ndim", "belong_to", "description"]),
    (lambda m: m.p[m.i], ["variable", "subscripts", "ndim"]),
    (lambda m: m.p.len_at(0), ["array", "axis", "description"]),
]


@pytest.mark.parametrize("make,names", PUBLIC_FIELDS,
                         ids=["Placeholder", "Element", "Subscript", "ArrayLength"])
def test_public_getters_refuse_while_mutated(conv, pub, make, names):
    obj = make(pub)
    for name in names:
        with pytest.raises(RuntimeError) as info:
            conv.hold(obj, lambda: getattr(obj, name))
        assert str(info.value) == "Already mutably borrowed"
        getattr(obj, name)  # free again afterwards


@pytest.mark.parametrize("make", [c[0] for c in PUBLIC_OBJECTS[1:]],
                         ids=[c[1] for c in PUBLIC_OBJECTS[1:]])
def test_public_exclusively_borrowed_operand(conv, pub, make):
    obj = make(pub)
    other = tarvolin.Placeholder("L")
    with pytest.raises(TypeError) as info:
        conv.hold(obj, lambda: tarvolin.sum(pub.j, obj))
    assert str(info.value) == "argument 'operand': " + NOT_AN_EXPRESSION
    with pytest.raises(TypeError) as info:
        conv.hold(obj, lambda: other + obj)
    assert str(info.value) == NOT_AN_EXPRESSION
    assert type(tarvolin.sum(pub.j, obj).operand) is type(obj)
