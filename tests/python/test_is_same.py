"""is_same: structural comparison of model objects and of iterables of them."""
import pytest

import tarvolin as tv


@pytest.fixture(scope="module")
def m():
    class M:
        pass

    m = M()
    m.N = tv.Placeholder("N")
    m.a = tv.Placeholder("a")
    m.b = tv.Placeholder("b")
    m.x = tv.Placeholder("x", ndim=1)
    m.i = tv.Element("i", belong_to=(0, m.N))
    m.xb = tv.BinaryVar("xb")
    m.xs = tv.BinaryVar("xs", shape=[m.N])
    return m


# (label, builder of the pair, expected answer)
PAIRS = [
    ("same placeholder", lambda m: (tv.Placeholder("p"), tv.Placeholder("p")), True),
    ("placeholders differing in ndim", lambda m: (tv.Placeholder("p"),
                                                  tv.Placeholder("p", ndim=2)), False),
    ("placeholders differing in description and latex",
     lambda m: (tv.Placeholder("p", description="d"), tv.Placeholder("p", latex="P")), True),
    ("non-scalar placeholders", lambda m: (tv.Placeholder("p", ndim=1),
                                           tv.Placeholder("p", ndim=1)), True),
    ("int and float", lambda m: (1, 1.0), True),
    ("int and literal", lambda m: (1, tv.NumberLit(1)), True),
    ("float and literal", lambda m: (1.0, tv.NumberLit(1)), True),
    ("different numbers", lambda m: (1, 2), False),
    ("sum and product", lambda m: (tv.sum(m.i, m.x[m.i]), tv.prod(m.i, m.x[m.i])), False),
    ("equal sums", lambda m: (tv.sum(m.i, m.x[m.i]), tv.sum(m.i, m.x[m.i])), True),
    ("subscripts differing in latex",
     lambda m: (m.x[m.i], _with_latex(m.x[m.i], "X")), False),
    ("terms in another order", lambda m: (m.a + m.b, m.b + m.a), False),
    ("equal conditions", lambda m: (m.xb <= m.a, m.xb <= m.a), True),
    ("comparison kinds", lambda m: (m.xb <= m.a, m.xb >= m.a), False),
    ("same element", lambda m: (m.i, tv.Element("i", belong_to=(0, m.N))), True),
    ("elements over other sets", lambda m: (m.i, tv.Element("i", belong_to=(1, m.N))), False),
    ("non-scalar elements", lambda m: (tv.Element("e", belong_to=tv.Placeholder("E", ndim=2)),
                                       tv.Element("e", belong_to=tv.Placeholder("E", ndim=2))),
     True),
    ("ranges", lambda m: (m.i.belong_to, tv.Element("j", belong_to=(0, m.N)).belong_to), True),
    ("ranges differ", lambda m: (m.i.belong_to, tv.Element("j", belong_to=(0, 5)).belong_to),
     False),
    ("shaped variables", lambda m: (m.xs, tv.BinaryVar("xs", shape=[m.N])), True),
    ("scalar and shaped variable", lambda m: (m.xb, tv.BinaryVar("xb", shape=[2])), False),
    ("scalar variables of two kinds",
     lambda m: (m.xb, tv.IntegerVar("xb", lower_bound=0, upper_bound=1)), False),
    ("variables differing in bounds",
     lambda m: (tv.IntegerVar("v", lower_bound=0, upper_bound=1),
                tv.IntegerVar("v", lower_bound=0, upper_bound=2)), False),
    ("non-scalar subscripts", lambda m: (tv.Placeholder("q", ndim=2)[m.i],
                                         tv.Placeholder("q", ndim=2)[m.i]), True),
    ("empty lists", lambda m: ([], []), True),
    ("empty tuple and list", lambda m: ((), []), True),
    ("lists of equal items", lambda m: ([m.a, 1], [tv.Placeholder("a"), 1.0]), True),
    ("lists with a different item", lambda m: ([m.a, 1], [m.a, 2]), False),
]


def _with_latex(obj, text):
    obj.set_latex(text)
    return obj


@pytest.mark.parametrize("label, build, expected", PAIRS,
                         ids=[p[0] for p in PAIRS])
def test_pairs(m, label, build, expected):
    src, dst = build(m)
    assert tv.is_same(src, dst) is expected
    assert tv.is_same(dst, src) is expected
    assert tv.is_same(src=src, dst=dst) is expected


def test_first_different_item_ends_the_walk(m):
    read = []

    def items(values):
        for v in values:
            read.append(v)
            yield v

    assert tv.is_same(items([1, 2, 3]), items([1, 5, 3])) is False
    assert read == [1, 1, 2, 5]


@pytest.mark.parametrize("label, build, message", [
    ("src longer", lambda m: ([m.a, m.b], [m.a]),
     "Iterables were not of the same size, src is longer"),
    ("dst longer", lambda m: ([m.a], [m.a, m.b]),
     "Iterables were not of the same size, dst is longer"),
    ("nested lists", lambda m: ([[m.a]], [[m.a]]),
     "type at position 0 of src, dst iterables (src[0] = list,  dst[0] = list) differ or are "
     "unsupported"),
    ("strings", lambda m: ("ab", "ab"),
     "type at position 0 of src, dst iterables (src[0] = str,  dst[0] = str) differ or are "
     "unsupported"),
    ("unsupported item later", lambda m: ([m.a, m.b, None], [m.a, m.b, None]),
     "type at position 2 of src, dst iterables (src[2] = NoneType,  dst[2] = NoneType) differ "
     "or are unsupported"),
    ("mixed item types", lambda m: ([m.a], [m.a == 1]),
     "type at position 0 of src, dst iterables (src[0] = Placeholder,  dst[0] = EqualOp) "
     "differ or are unsupported"),
    ("dummy-indexed variables", lambda m: (m.xs[:], m.xs[:]),
     "Type of src (=DummyIndexedVar) and/or dst (=DummyIndexedVar) not supported"),
    ("expression and condition", lambda m: (m.a, m.a == 1),
     "the type of src (= Placeholder) is different from the type of dst (= EqualOp)"),
    ("scalar and shaped variables of two classes",
     lambda m: (m.xb, tv.IntegerVar("xi", shape=[2], lower_bound=0, upper_bound=1)),
     "the type of src (= BinaryVar) is different from the type of dst (= IntegerVar)"),
    ("None twice", lambda m: (None, None),
     "Type of src (=NoneType) and/or dst (=NoneType) not supported"),
], ids=lambda v: v if isinstance(v, str) and len(v) < 50 else None)
def test_errors(m, label, build, message):
    src, dst = build(m)
    with pytest.raises(TypeError) as info:
        tv.is_same(src, dst)
    assert str(info.value) == message
    assert info.value.args == (message,)


def test_size_message_wins_over_an_error_of_the_longer_side(m):
    def failing():
        yield m.a
        raise ValueError("boom")

    with pytest.raises(TypeError, match="src is longer"):
        tv.is_same(failing(), [m.a])


def test_iteration_errors_propagate(m):
    def failing():
        raise ValueError("boom")
        yield  # pragma: no cover

    with pytest.raises(ValueError, match="boom"):
        tv.is_same(failing(), [m.a])


def test_fatal_errors_are_not_swallowed(m):
    class Interrupting:
        def __iter__(self):
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        tv.is_same(Interrupting(), [1])
    with pytest.raises(KeyboardInterrupt):
        tv.is_same([1], Interrupting())

    def interrupted():
        yield m.a
        raise SystemExit

    with pytest.raises(SystemExit):
        tv.is_same(interrupted(), [m.a, m.b])


@pytest.mark.parametrize("exception", [KeyboardInterrupt, SystemExit, MemoryError])
def test_fatal_errors_of_the_longer_side_win_over_the_size_message(m, exception):
    def longer():
        yield m.a
        raise exception

    with pytest.raises(exception):
        tv.is_same(longer(), [m.a])
    with pytest.raises(exception):
        tv.is_same([m.a], longer())

    # The other side is not advanced after the interruption.
    read = []

    def other():
        read.append(1)
        yield m.a
        read.append(2)
        yield m.b

    with pytest.raises(exception):
        tv.is_same(longer(), other())
    assert read == [1]

    read.clear()
    def first_fails():
        raise exception
        yield  # pragma: no cover

    with pytest.raises(exception):
        tv.is_same(first_fails(), other())
    assert read == []


def test_arguments_are_not_changed(m):
    s = m.x[m.i]
    tv.is_same(s, s)
    assert repr(s) == repr(m.x[m.i])
    with pytest.raises(TypeError, match=r"^is_same\(\) missing 1 required positional argument: "
                                        r"'dst'$"):
        tv.is_same(m.a)
