"""The operand classes one by one: constructors and their checks, computed
shapes, len_at, subscripting, NumberLit's value and type, ranges and
dummy-indexed variables."""
import pytest

from tarvolin import (
    ArrayLength,
    DataType,
    DummyIndexedVar,
    Element,
    ModelingError,
    NumberLit,
    Placeholder,
    ProdOp,
    Range,
    Subscript,
    SumOp,
)


def raises(exc, message, call):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == message
    return info.value


# ---------------------------------------------------------------- Placeholder


def test_placeholder_ndim_and_shape():
    N = Placeholder("N")
    cases = [
        (Placeholder("a"), 0, ()),
        (Placeholder("a", ndim=0), 0, ()),
        (Placeholder("a", shape=[]), 0, ()),
        (Placeholder("a", shape=(3, None)), 2, ("NumberLit(value=3)", "ArrayLength(array=Placeholder(name='a', ndim=2), axis=1)")),
        (Placeholder("m", ndim=2), 2, ("ArrayLength(array=Placeholder(name='m', ndim=2), axis=0)",
                                       "ArrayLength(array=Placeholder(name='m', ndim=2), axis=1)")),
        (Placeholder("a", shape=[N, None]), 2, ("Placeholder(name='N', ndim=0)",
                                                "ArrayLength(array=Placeholder(name='a', ndim=2), axis=1)")),
        (Placeholder("a", ndim=1, shape=[N + 1]), 1, ("AddOp",)),
    ]
    for p, ndim, shape in cases:
        assert p.ndim == ndim
        items = p.shape
        assert type(items) is tuple and len(items) == len(shape)
        for item, expected in zip(items, shape):
            assert (type(item).__name__ if expected == "AddOp" else repr(item)) == expected
    assert type(Placeholder("a", shape=[3, None]).shape[0]) is NumberLit


def test_placeholder_fields():
    p = Placeholder("a", ndim=1, dtype=DataType.INTEGER, jagged=True, latex="A", description="d")
    assert (p.name, p.ndim, p.dtype, p.jagged, p.description) == ("a", 1, DataType.INTEGER, True, "d")
    q = Placeholder(name="q")
    assert (q.dtype, q.jagged, q.description) == (None, False, None)
    numpy = pytest.importorskip("numpy")
    assert Placeholder("a", jagged=numpy.bool_(True)).jagged is True


PLACEHOLDER_ERRORS = [
    (dict(ndim=2, shape=[None]), ValueError,
     "The length of the shape must be equal to the number of dimensions: expected 2, but got 1."),
    (dict(ndim=2.0), TypeError, "argument 'ndim': 'float' object cannot be interpreted as an integer"),
    (dict(shape="ab"), TypeError, "argument 'shape': Can't extract `str` to `Vec`"),
    (dict(shape=3), TypeError, "argument 'shape': 'int' object cannot be converted to 'Sequence'"),
    (dict(shape=["x"]), TypeError, "argument 'shape': failed to convert into expression."),
    (dict(shape=[Placeholder("v", ndim=1)]), TypeError, "argument 'shape': failed to convert into expression."),
    (dict(jagged=None), TypeError, "argument 'jagged': 'NoneType' object cannot be converted to 'PyBool'"),
    (dict(dtype=1), TypeError, "argument 'dtype': 'int' object cannot be converted to 'DataType'"),
    (dict(latex=1), TypeError, "argument 'latex': 'int' object cannot be converted to 'PyString'"),
    (dict(description=1), TypeError, "argument 'description': 'int' object cannot be converted to 'PyString'"),
    (dict(other=1), TypeError, "Placeholder.__new__() got an unexpected keyword argument 'other'"),
]


@pytest.mark.parametrize("kwargs, exc, message", PLACEHOLDER_ERRORS)
def test_placeholder_constructor_errors(kwargs, exc, message):
    raises(exc, message, lambda: Placeholder("a", **kwargs))


def test_placeholder_constructor_other_errors():
    with pytest.raises(OverflowError):
        Placeholder("a", ndim=-1)
    raises(TypeError, "argument 'name': 'int' object cannot be converted to 'PyString'", lambda: Placeholder(1))
    raises(TypeError, "Placeholder.__new__() takes 1 positional argument but 2 were given",
           lambda: Placeholder("a", 1))


def test_placeholder_shape_with_a_decision_variable_is_refused_when_made(binary_var):
    x = binary_var("x")
    raises(ModelingError, "DecisionVar is not allowed in dimension", lambda: Placeholder("a", shape=[x]))
    raises(ModelingError, "DecisionVar is not allowed in dimension", lambda: Placeholder("a", shape=[Placeholder("n") + x]))


def test_placeholder_len_at():
    a, s = Placeholder("a", ndim=2), Placeholder("s")
    length = a.len_at(1, latex="M", description="cols")
    assert type(length) is ArrayLength
    assert repr(length) == "ArrayLength(array=Placeholder(name='a', ndim=2), axis=1, latex='M', description='cols')"
    assert repr(a.len_at(axis=0)) == "ArrayLength(array=Placeholder(name='a', ndim=2), axis=0)"
    raises(ModelingError, "axis 2 is out of bounds for the axis of the array a", lambda: a.len_at(2))
    raises(ModelingError, "the placeholder s is a scalar", lambda: s.len_at(0))
    with pytest.raises(OverflowError):
        a.len_at(-1)
    raises(TypeError, "argument 'axis': 'float' object cannot be interpreted as an integer", lambda: a.len_at(1.0))
    raises(TypeError, "argument 'latex': 'int' object cannot be converted to 'PyString'",
           lambda: a.len_at(0, latex=1))
    raises(TypeError, "Placeholder.len_at() takes 1 positional argument but 2 were given", lambda: a.len_at(0, "M"))
    assert Placeholder.len_at.__text_signature__ == "($self, axis, *, latex=None, description=None)"


MAX_COUNT = 2**64 - 1
WIDEST = Placeholder("p", ndim=MAX_COUNT)


# Counts are unsigned 64-bit: the largest is kept exactly, derived counts do
# not wrap, and a shape too long for memory fails before anything is built.
@pytest.mark.parametrize("make, expected", [
    (lambda: WIDEST.ndim, MAX_COUNT),
    (lambda: WIDEST[0].ndim, MAX_COUNT - 1),
    (lambda: WIDEST[0, 1].ndim, MAX_COUNT - 2),
    (lambda: Element("e", WIDEST).ndim, MAX_COUNT - 1),
    (lambda: WIDEST.len_at(MAX_COUNT - 1).axis, MAX_COUNT - 1),
    (lambda: Element("e", WIDEST).len_at(MAX_COUNT - 2).axis, MAX_COUNT - 2),
    (lambda: WIDEST.len_at(MAX_COUNT), ModelingError),
    (lambda: ArrayLength(WIDEST, MAX_COUNT), ModelingError),
    (lambda: Element("e", WIDEST).len_at(MAX_COUNT - 1), ModelingError),
    (lambda: Placeholder("q", ndim=MAX_COUNT + 1), OverflowError),
    (lambda: WIDEST.len_at(MAX_COUNT + 1), OverflowError),
    (lambda: ArrayLength(WIDEST, -1), OverflowError),
    (lambda: WIDEST.shape, MemoryError),
    (lambda: WIDEST[0].shape, MemoryError),
    (lambda: Element("e", WIDEST).shape, MemoryError),
])
def test_counts_at_the_64_bit_edges(make, expected):
    if isinstance(expected, type):
        with pytest.raises(expected):
            make()
    else:
        assert make() == expected


# ---------------------------------------------------------------- subscripting


def test_subscripting_placeholders_and_elements(text):
    a = Placeholder("a", ndim=2)
    e = Element("e", Placeholder("b", ndim=3))
    i = Element("i", 3)
    for base, name in ((a, "a"), (e, "e")):
        cases = [(base[0], 1, f"{name}[0]"), (base[0, 1], 0, f"{name}[0, 1]"), (base[0][1], 0, f"{name}[0, 1]"),
                 (base[[0, i]], 0, f"{name}[0, i]"), (base[-1], 1, f"{name}[-1]"), (base[1.5], 1, f"{name}[1.5]"),
                 (base[i + 1], 1, f"{name}[i + 1]")]
        for s, ndim, plain in cases:
            assert type(s) is Subscript
            assert s.ndim == ndim and str(s) == plain


SUBSCRIPT_ERRORS = [
    ("a[0, 1, 2]", IndexError,
     "ModelingError: the number of subscripts (= 3) is greater than the dimensionality of the variable `a` (= 2)"),
    ("a[()]", ModelingError, "the number of subscripts is zero"),
    ("a[[]]", ModelingError, "the number of subscripts is zero"),
    ("a[:]", TypeError, "'slice' object cannot be converted to 'Sequence'"),
    ("a['ab']", TypeError, "Can't extract `str` to `Vec`"),
    ("a[None]", TypeError, "'NoneType' object cannot be converted to 'Sequence'"),
    ("a[0, None]", TypeError, "failed to convert into expression."),
    ("s[0]", TypeError, "ModelingError: the scalar `Placeholder { name: s }` is not subscriptable"),
    ("s['ab']", TypeError, "ModelingError: the scalar `Placeholder { name: s }` is not subscriptable"),
    ("i[0]", TypeError, "ModelingError: the scalar `Element { name: i }` is not subscriptable"),
    ("e[0, 1]", IndexError,
     "ModelingError: the number of subscripts (= 2) is greater than the dimensionality of the variable `e` (= 1)"),
    ("e[()]", ModelingError, "the number of subscripts is zero"),
]


@pytest.mark.parametrize("written, exc, message", SUBSCRIPT_ERRORS)
def test_subscripting_errors(written, exc, message):
    names = {"a": Placeholder("a", ndim=2), "s": Placeholder("s"), "i": Element("i", 3),
             "e": Element("e", Placeholder("b", ndim=2))}
    raises(exc, message, lambda: eval(written, names))


def test_decision_variable_in_a_subscript_key(binary_var):
    a = Placeholder("a", ndim=2)
    x = binary_var("x")
    message = "a subscript contains a decision variable"
    # A key that is one expression is checked like a sequence key.
    for build in (lambda: a[(x,)], lambda: a[x, 0], lambda: a[x], lambda: a[Placeholder("n") + x], lambda: a[0][x],
                  lambda: a[0][(x,)], lambda: Element("e", a)[x]):
        raises(ModelingError, message, build)


def test_subscripting_subscripts(text):
    x = Placeholder("x", ndim=3)
    i, j, k = Element("i", 3), Element("j", 3), Element("k", 3)
    s = x[i]
    assert s.ndim == 2
    sj = s[j]
    assert type(sj) is Subscript and sj.ndim == 1 and str(sj) == "x[i, j]"
    assert repr(sj.variable) == "Placeholder(name='x', ndim=3)"
    assert [str(v) for v in sj.subscripts] == ["i", "j"]
    scalar = s[j][k]
    assert type(scalar) is Subscript and scalar.ndim == 0 and str(scalar) == "x[i, j, k]"
    raises(TypeError, "ModelingError: the scalar `x[i, j, k]` is not subscriptable", lambda: scalar[0])
    raises(IndexError,
           "ModelingError: the number of subscripts (= 3) is greater than the dimensionality of the variable `x[i]` (= 2)",
           lambda: s[j, k, i])
    raises(ModelingError, "the number of subscripts is zero", lambda: s[()])
    raises(TypeError, "Can't extract `str` to `Vec`", lambda: s["a"])
    raises(TypeError, "'slice' object cannot be converted to 'Sequence'", lambda: s[:])
    raises(TypeError, "'dict' object cannot be converted to 'Sequence'", lambda: s[{}])
    s.set_latex("S")
    assert sj._repr_latex_() == "$$\\displaystyle x_{i, j}$$"
    assert s[j]._repr_latex_() == "$$\\displaystyle x_{i, j}$$"


def test_subscript_shape_and_len_at(binary_var, subscript_of):
    x = Placeholder("x", ndim=3)
    i, j, k = Element("i", 3), Element("j", 3), Element("k", 3)
    shape = x[i].shape
    assert [repr(a) for a in shape] == [
        f"ArrayLength(array=Placeholder(name='x', ndim=3)[{repr(i)}], axis={axis})" for axis in (0, 1)]
    assert x[i, j, k].shape == ()
    length = x[i].len_at(0, latex="N", description="rows")
    assert (type(length), length.axis, length.description, length._repr_latex_()) == (
        ArrayLength, 0, "rows", "$$\\displaystyle N$$")
    raises(ModelingError, "axis 2 is out of bounds for the axis of the array x[i]", lambda: x[i].len_at(2))
    raises(ModelingError, "Can't get length of a scalar", lambda: x[i, j, k].len_at(0))
    with pytest.raises(OverflowError):
        x[i].len_at(-1)
    raises(TypeError, "argument 'axis': 'float' object cannot be interpreted as an integer",
           lambda: x[i].len_at(0.5))
    raises(TypeError, "argument 'description': 'int' object cannot be converted to 'PyString'",
           lambda: x[i].len_at(0, description=3))

    n, m = Placeholder("n"), Placeholder("m")
    v = subscript_of(binary_var("v", [n, m, 5]), i)
    assert [type(a) for a in v.shape] == [Placeholder, NumberLit]
    assert [str(a) for a in v.shape] == ["m", "5"]
    raises(ModelingError, "the subscripted variable v[i] is a decision variable", lambda: v.len_at(0))
    raises(TypeError, "No constructor defined for Subscript", Subscript)


# ---------------------------------------------------------------- across the array classes


# An array of ndim 2 of each class that has len_at and [], with its display
# text in messages, and a scalar of the class with the message of its refusal.
def _arrays_of_ndim_two():
    i = Element("i", 3)
    return {
        "Placeholder": (Placeholder("a", ndim=2), "a", Placeholder("s"), "the placeholder s is a scalar",
                        "the scalar `Placeholder { name: s }` is not subscriptable"),
        "Element": (Element("a", Placeholder("b", ndim=3)), "a", Element("s", 3), "the element s is a scalar",
                    "the scalar `Element { name: s }` is not subscriptable"),
        "Subscript": (Placeholder("x", ndim=3)[i], "x[i]", Placeholder("x", ndim=1)[i], "Can't get length of a scalar",
                      "the scalar `x[i]` is not subscriptable"),
    }


ARRAY_CLASSES = list(_arrays_of_ndim_two())


@pytest.mark.parametrize("kind", ARRAY_CLASSES)
def test_len_at_across_classes(kind):
    array, shown, scalar, scalar_message, _ = _arrays_of_ndim_two()[kind]
    cls = type(array)
    assert cls.len_at.__text_signature__ == "($self, axis, *, latex=None, description=None)"
    length = array.len_at(axis=1, latex="L", description="d")
    assert (type(length), length.axis, length.description, length._repr_latex_()) == (
        ArrayLength, 1, "d", "$$\\displaystyle L$$")
    assert type(length.array) is cls and str(length.array) == shown
    assert array.len_at(True).axis == 1
    raises(ModelingError, f"axis 2 is out of bounds for the axis of the array {shown}", lambda: array.len_at(2))
    raises(ModelingError, scalar_message, lambda: scalar.len_at(0))
    with pytest.raises(OverflowError):
        array.len_at(-1)
    errors = [
        (lambda: array.len_at(0.5), "argument 'axis': 'float' object cannot be interpreted as an integer"),
        (lambda: array.len_at("0"), "argument 'axis': 'str' object cannot be interpreted as an integer"),
        (lambda: array.len_at(0, latex=1), "argument 'latex': 'int' object cannot be converted to 'PyString'"),
        (lambda: array.len_at(0, description=b"d"),
         "argument 'description': 'bytes' object cannot be converted to 'PyString'"),
        (lambda: array.len_at(0, "L"), f"{kind}.len_at() takes 1 positional argument but 2 were given"),
        (lambda: array.len_at(), f"{kind}.len_at() missing 1 required positional argument: 'axis'"),
        (lambda: array.len_at(0, tex="L"), f"{kind}.len_at() got an unexpected keyword argument 'tex'"),
    ]
    for call, message in errors:
        raises(TypeError, message, call)


# Key, exception, message ("{a}" is the array's display text).
KEY_ERRORS = [
    ("ab", TypeError, "Can't extract `str` to `Vec`"),
    ((), ModelingError, "the number of subscripts is zero"),
    ([], ModelingError, "the number of subscripts is zero"),
    (slice(None), TypeError, "'slice' object cannot be converted to 'Sequence'"),
    (None, TypeError, "'NoneType' object cannot be converted to 'Sequence'"),
    ({}, TypeError, "'dict' object cannot be converted to 'Sequence'"),
    ((0, None), TypeError, "failed to convert into expression."),
    ((0, "a"), TypeError, "failed to convert into expression."),
    ((0, 1, 2), IndexError,
     "ModelingError: the number of subscripts (= 3) is greater than the dimensionality of the variable `{a}` (= 2)"),
]


@pytest.mark.parametrize("kind", ARRAY_CLASSES)
@pytest.mark.parametrize("key, exc, message", KEY_ERRORS, ids=[repr(k[0]) for k in KEY_ERRORS])
def test_subscript_keys_across_classes(kind, key, exc, message):
    array, shown, *_ = _arrays_of_ndim_two()[kind]
    raises(exc, message.format(a=shown), lambda: array[key])


@pytest.mark.parametrize("kind", ARRAY_CLASSES)
def test_scalars_refuse_subscripting_before_the_key(kind):
    *_, scalar, _, message = _arrays_of_ndim_two()[kind]
    # The key is not looked at: even a bad key gives the scalar's refusal.
    for key in (0, "ab", (), None):
        raises(TypeError, f"ModelingError: {message}", lambda: scalar[key])


# ---------------------------------------------------------------- Element


def test_element_sets(text):
    N = Placeholder("N")
    j = Element("j", 5)
    cases = [
        (Element("i", 10), "[0..10)"),
        (Element("i", (0, 10)), "[0..10)"),
        (Element("i", True), "[0..1)"),
        (Element("i", 2.5), "[0..2.5)"),
        (Element("i", NumberLit(4)), "[0..4)"),
        (Element("i", N), "[0..N)"),
        (Element("i", (0, N)), "[0..N)"),
        (Element("i", (j, N)), "[j..N)"),
        (Element("i", (1, N + 1)), "[1..N + 1)"),
        (Element("i", Placeholder("a", ndim=2).len_at(0)), "[0..len(a, 0))"),
        (Element("i", Placeholder("a", ndim=1)[j]), "[0..a[j])"),
        (Element("i", 2**70), "[0..1180591620717411300000)"),
    ]
    for e, set_text in cases:
        assert e.ndim == 0
        assert type(e.belong_to) is Range and str(e.belong_to) == set_text


def test_element_over_arrays():
    a = Placeholder("a", ndim=2)
    E = Placeholder("E", ndim=1)
    assert Element("e", E).ndim == 0 and type(Element("e", E).belong_to) is Placeholder
    e = Element("e", a)
    assert e.ndim == 1
    assert [repr(s) for s in e.shape] == [f"ArrayLength(array={repr(e)}, axis=0)"]
    assert type(e[123]) is Subscript and e[123].ndim == 0
    raises(ModelingError, "axis 1 is out of bounds for the axis of the array e", lambda: e.len_at(1))
    assert repr(e.len_at(0, latex="L")) == f"ArrayLength(array={repr(e)}, axis=0, latex='L')"
    f = Element("f", e)
    assert f.ndim == 0 and type(f.belong_to) is Element
    sub = Placeholder("x", ndim=3)[0]
    g = Element("g", sub)
    assert g.ndim == 1 and type(g.belong_to) is Subscript


def test_element_scalar_shape_and_len_at():
    i = Element("i", 3)
    assert i.shape == ()
    raises(ModelingError, "the element i is a scalar", lambda: i.len_at(0))
    with pytest.raises(OverflowError):
        Element("e", Placeholder("a", ndim=2)).len_at(-1)


def test_element_fields():
    e = Element("i", 3, latex="I", description="rows")
    assert (e.name, e.ndim, e.description) == ("i", 0, "rows")
    assert e._repr_latex_() == "$$\\displaystyle I$$"
    assert Element(name="k", belong_to=2).description is None


ELEMENT_ERRORS = [
    ((0,), {}, ValueError, "`Range.start` (= 0) is equal to `Range.end` (= 0)"),
    ((-3,), {}, ValueError, "`Range.start` (= 0) is larger than `Range.end` (= -3)"),
    (((5, 2),), {}, ValueError, "`Range.start` (= 5) is larger than `Range.end` (= 2)"),
    (((2.0, 2),), {}, ValueError, "`Range.start` (= 2) is equal to `Range.end` (= 2)"),
    # A NaN bound would make the element unequal to itself.
    (((float("nan"), 1),), {}, ValueError, "`Range.start` must not be NaN"),
    (((0, float("nan")),), {}, ValueError, "`Range.end` must not be NaN"),
    ((float("nan"),), {}, ValueError, "`Range.end` must not be NaN"),
    (([0, 10],), {}, TypeError, "failed to convert into a set"),
    (((0, 5, 1),), {}, TypeError, "failed to convert into a set"),
    (((0, "a"),), {}, TypeError, "failed to convert into a set"),
    ((range(10),), {}, TypeError, "failed to convert into a set"),
    ((None,), {}, TypeError, "failed to convert into a set"),
    (([0, 10],), {"latex": 3}, TypeError, "argument 'latex': 'int' object cannot be converted to 'PyString'"),
    ((3,), {"description": 3}, TypeError,
     "argument 'description': 'int' object cannot be converted to 'PyString'"),
    ((), {}, TypeError, "Element.__new__() missing 1 required positional argument: 'belong_to'"),
]


@pytest.mark.parametrize("args, kwargs, exc, message", ELEMENT_ERRORS)
def test_element_constructor_errors(args, kwargs, exc, message):
    raises(exc, message, lambda: Element("i", *args, **kwargs))


def test_element_set_errors_of_other_kinds(binary_var):
    x = binary_var("x")
    i = Element("i", 3)
    raises(TypeError, "failed to convert into a set", lambda: Element("j", i.belong_to))
    raises(ModelingError, "the upper bound contains a decision variable", lambda: Element("i", x))
    raises(ModelingError, "the upper bound contains a decision variable", lambda: Element("i", (0, x)))
    raises(ModelingError, "the lower bound contains a decision variable", lambda: Element("i", (x, 5)))
    raises(TypeError, "argument 'name': 'int' object cannot be converted to 'PyString'", lambda: Element(1, 3))


class _Raising:
    """A number-like object whose conversion hooks raise."""

    def __init__(self, exc):
        self.exc = exc

    def __index__(self):
        raise self.exc

    def __float__(self):
        raise self.exc


# An interrupt, an exit or running out of memory inside a number hook ends the
# conversion; any other exception only means "not this form".
RAISING_HOOKS = [(KeyboardInterrupt, True), (SystemExit, True), (MemoryError, True), (ValueError, False)]


@pytest.mark.parametrize("exc, passes_on", RAISING_HOOKS)
@pytest.mark.parametrize("form", ["alone", "start", "end"])
def test_element_set_hooks_pass_on_fatal_exceptions(exc, passes_on, form):
    raising = _Raising(exc("stop"))
    belong_to = {"alone": raising, "start": (raising, 5), "end": (0, raising)}[form]
    if passes_on:
        with pytest.raises(exc):
            Element("i", belong_to)
    else:
        raises(TypeError, "failed to convert into a set", lambda: Element("i", belong_to))


# ---------------------------------------------------------------- ArrayLength


def test_array_length_constructor(binary_var, subscript_of):
    a = Placeholder("a", ndim=2)
    length = ArrayLength(a, 1)
    assert (length.axis, length.description, repr(length.array)) == (1, None, repr(a))
    assert length.array is not length.array
    tagged = ArrayLength(array=a, axis=0, latex="L", description="d")
    assert (tagged.description, tagged._repr_latex_()) == ("d", "$$\\displaystyle L$$")
    i = Element("i", Placeholder("b", ndim=2))
    assert type(ArrayLength(i, 0).array) is Element
    raises(ModelingError, "axis 1 is out of bounds for the axis of the array i", lambda: ArrayLength(i, 1))
    sub = Placeholder("x", ndim=3)[0]
    assert type(ArrayLength(sub, 1).array) is Subscript
    v = subscript_of(binary_var("v", [Placeholder("n"), Placeholder("m")]), Element("j", 3))
    assert ArrayLength(v, 0).axis == 0  # accepted here, unlike v.len_at(0)


def test_array_length_constructor_errors():
    a, p = Placeholder("a", ndim=2), Placeholder("p")
    raises(ModelingError, "axis 2 is out of bounds for the axis of the array a", lambda: ArrayLength(a, 2))
    raises(ModelingError, "axis 0 is out of bounds for the axis of the array p", lambda: ArrayLength(p, 0))
    err = raises(TypeError, "argument 'array': failed to extract enum Array ('Placeholder | Element | "
                 "SubscriptedVariable')\n"
                 "- variant Placeholder (Placeholder): TypeError: failed to extract field Array::Placeholder.0, "
                 "caused by TypeError: 'int' object cannot be converted to 'Placeholder'\n"
                 "- variant Element (Element): TypeError: failed to extract field Array::Element.0, "
                 "caused by TypeError: 'int' object cannot be converted to 'Element'\n"
                 "- variant SubscriptedVariable (SubscriptedVariable): TypeError: failed to extract field "
                 "Array::SubscriptedVariable.0, caused by TypeError: 'int' object cannot be converted to "
                 "'Subscript'", lambda: ArrayLength(1, 0))
    assert err is not None
    with pytest.raises(OverflowError):
        ArrayLength(a, -1)
    raises(TypeError, "argument 'axis': 'float' object cannot be interpreted as an integer", lambda: ArrayLength(a, 1.5))
    raises(TypeError, "ArrayLength.__new__() takes 2 positional arguments but 3 were given",
           lambda: ArrayLength(a, 0, "L"))
    raises(TypeError, "argument 'latex': 'int' object cannot be converted to 'PyString'",
           lambda: ArrayLength(a, 0, latex=1))
    raises(TypeError, "ArrayLength.__new__() missing 1 required positional argument: 'axis'", lambda: ArrayLength(a))


def test_array_length_keeps_a_copy_of_its_array():
    a = Placeholder("a", ndim=1)
    length = ArrayLength(a, 0)
    a.set_latex("A")
    assert length._repr_latex_() == "$$\\displaystyle \\mathrm{len}\\left(a, 0\\right)$$"


# ---------------------------------------------------------------- NumberLit


@pytest.mark.parametrize(
    "value, stored, dtype",
    [
        (123, 123, DataType.INTEGER),
        (1.23, 1.23, DataType.FLOAT),
        (True, 1, DataType.INTEGER),
        (3.0, 3.0, DataType.FLOAT),
        (2**63, 9223372036854775808.0, DataType.FLOAT),
        (-(2**63), -(2**63), DataType.INTEGER),
    ],
)
def test_number_lit_value_and_dtype(value, stored, dtype):
    n = NumberLit(value)
    assert n.value == stored and type(n.value) is type(stored)
    assert n.dtype == dtype


def test_number_lit_special_values():
    import math

    assert math.isnan(NumberLit(float("nan")).value)
    assert NumberLit(float("-inf")).value == float("-inf")
    assert NumberLit(value=2).value == 2
    assert NumberLit(2).dtype is not NumberLit(2).dtype


class _Index:
    def __index__(self):
        return 7


class _Real:
    def __float__(self):
        return 2.5


def test_number_lit_from_number_protocols():
    assert (NumberLit(_Index()).value, NumberLit(_Real()).value) == (7, 2.5)


@pytest.mark.parametrize("value", ["3", None, [1], NumberLit(3), 10**400])
def test_number_lit_refused_values(value):
    # The causes are the interpreter's own messages; the report around them is ours.
    with pytest.raises(TypeError) as info:
        NumberLit(value)
    lines = str(info.value).split("\n")
    assert lines[0] == "argument 'value': failed to extract enum NumericValue ('Integer | Float')"
    assert lines[1].startswith("- variant Integer (Integer): TypeError: failed to extract field "
                               "NumericValue::Integer.0, caused by ")
    assert lines[2].startswith("- variant Float (Float): TypeError: failed to extract field "
                               "NumericValue::Float.0, caused by ")
    assert len(lines) == 3


@pytest.mark.parametrize("exc, passes_on", RAISING_HOOKS)
def test_number_lit_hooks_pass_on_fatal_exceptions(exc, passes_on):
    if passes_on:
        with pytest.raises(exc):
            NumberLit(_Raising(exc("stop")))
    else:
        with pytest.raises(TypeError, match="^argument 'value': failed to extract enum NumericValue"):
            NumberLit(_Raising(exc("not a number")))


def test_number_lit_argument_errors():
    raises(TypeError, "NumberLit.__new__() missing 1 required positional argument: 'value'", NumberLit)
    raises(TypeError, "NumberLit.__new__() takes 1 positional argument but 2 were given", lambda: NumberLit(1, 2))
    raises(TypeError, "NumberLit.__new__() got an unexpected keyword argument 'v'", lambda: NumberLit(v=1))
    with pytest.raises(TypeError):
        NumberLit(1)[0]


# ---------------------------------------------------------------- Range and DummyIndexedVar


def test_range_bounds_and_texts():
    N = Placeholder("N")
    r = Element("i", (0, N)).belong_to
    assert type(r.start) is NumberLit and r.start.value == 0
    assert type(r.end) is Placeholder and r.end.name == "N"
    assert r.start is not r.start
    assert str(r) == "[0..N)"
    assert repr(r) == "(NumberLit(value=0), Placeholder(name='N', ndim=0))"
    assert str(Element("i", (0, N**2)).belong_to) == "[0..(N ** 2))"
    assert str(Element("i", (1, N % 3)).belong_to) == "[1..(N % 3))"
    assert bool(r) is True
    raises(TypeError, "No constructor defined for Range", Range)
    for missing in ("set_latex", "_repr_latex_", "__add__", "__getitem__"):
        assert not hasattr(r, missing)


def test_dummy_indexed_var_sum_and_prod(binary_var, subscript_of, text):
    n, m = Placeholder("n"), Placeholder("m")
    x = binary_var("x", [n, m])
    j = Element("j", m)
    d = subscript_of(x, (slice(None), j))
    assert type(d) is DummyIndexedVar and bool(d) is True
    assert repr(d).startswith("<tarvolin.DummyIndexedVar object at ")
    total = d.sum()
    assert type(total) is SumOp
    assert text(total) == "sum(__dummy_x_0 in [0..n), x[__dummy_x_0, j])"
    again = d.sum()
    assert again is not total and text(again) == text(total)
    product = subscript_of(x, (slice(None), slice(None))).prod()
    assert type(product) is ProdOp
    assert text(product) == "prod(__dummy_x_0 in [0..n), prod(__dummy_x_1 in [0..m), x[__dummy_x_0, __dummy_x_1]))"
    assert text(subscript_of(x, (slice(1, None), j)).sum()) == "sum(__dummy_x_0 in [1..n), x[__dummy_x_0, j])"
    assert text(subscript_of(x, (slice(1, 3), j)).sum()) == "sum(__dummy_x_0 in [1..3), x[__dummy_x_0, j])"


def test_dummy_indexed_var_errors(binary_var, subscript_of):
    n, m = Placeholder("n"), Placeholder("m")
    x = binary_var("x", [n, m])
    raises(ModelingError, "the dimensionality of the subscripted variable `x[__dummy_x_0]` must be zero, but actually 1",
           lambda: subscript_of(x, slice(None)).sum())
    raises(ModelingError, "the number of subscripts (= 3) is greater than the dimensionality of the variable `x` (= 2)",
           lambda: subscript_of(x, (slice(None), slice(None), 0)).prod())
    y = binary_var("y")
    raises(ModelingError, "the scalar `BinaryVar { name: y }` is not subscriptable",
           lambda: subscript_of(y, slice(0, 3)).sum())
    raises(TypeError, "No constructor defined for DummyIndexedVar", DummyIndexedVar)
    d = subscript_of(x, (slice(None), 0))
    for missing in ("set_latex", "_repr_latex_", "__add__"):
        assert not hasattr(d, missing)
    assert DummyIndexedVar.sum.__text_signature__ == "($self)"
    assert DummyIndexedVar.sum.__doc__.startswith(
        "Take a sum of the decision variable over the elements for which the slice is given and return a SumOp object.")
    assert DummyIndexedVar.prod.__doc__.startswith(
        "Take a product of the decision variable over the elements for which the slice is given and return a ProdOp")
