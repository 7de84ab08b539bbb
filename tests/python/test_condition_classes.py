"""The comparison classes and the logical classes AndOp, OrOp and XorOp: their
shared protocol, the connectives, their texts and the conversion of their
operands into conditions."""
import operator

import pytest

import tarvolin as tv

CONVERSION_MESSAGE = "failed to convert into a conditional expression."


def truth_message(name):
    return (f"Converting {name} to boolean is unsupported to avoid ambiguity "
            "and unexpected behavior.")


@pytest.fixture
def x():
    return tv.Placeholder("x")


@pytest.fixture
def y():
    return tv.Placeholder("y")


@pytest.fixture
def z():
    return tv.Placeholder("z")


def placeholder_repr(name):
    return f"Placeholder(name='{name}', ndim=0)"


# One row per class: how to build an object of it from placeholders x, y, z.
CLASSES = [
    ("EqualOp", lambda x, y, z: x == y),
    ("NotEqualOp", lambda x, y, z: x != y),
    ("LessThanOp", lambda x, y, z: x < y),
    ("LessThanEqualOp", lambda x, y, z: x <= y),
    ("GreaterThanOp", lambda x, y, z: x > y),
    ("GreaterThanEqualOp", lambda x, y, z: x >= y),
    ("AndOp", lambda x, y, z: (x == y) & (y <= z)),
    ("OrOp", lambda x, y, z: (x == y) | (y <= z)),
    ("XorOp", lambda x, y, z: (x == y) ^ (y <= z)),
]
CLASS_IDS = [name for name, _ in CLASSES]


# ---------------------------------------------------------------- the shared protocol

@pytest.mark.parametrize("name,build", CLASSES, ids=CLASS_IDS)
def test_class_protocol(x, y, z, name, build):
    cls = getattr(tv, name)
    c = build(x, y, z)
    assert type(c) is cls
    assert cls.__module__ == "tarvolin"

    for args, kwargs in [((), {}), ((x, y), {}), (([],), {}), ((), {"left": x})]:
        with pytest.raises(TypeError) as info:
            cls(*args, **kwargs)
        assert str(info.value) == f"No constructor defined for {name}"
    with pytest.raises(TypeError):
        type(name + "Sub", (cls,), {})

    # No truth value, whatever asks for one.
    message = truth_message(name)
    for ask in [bool, operator.not_, lambda c: c and True, lambda c: c or True,
                lambda c: 1 if c else 0]:
        with pytest.raises(TypeError) as info:
            ask(c)
        assert str(info.value) == message

    # No arithmetic, inversion, ordering, length or items.
    for op in [operator.add, operator.sub, operator.mul, operator.truediv, operator.mod,
               operator.pow, operator.lt, operator.le, operator.gt, operator.ge]:
        with pytest.raises(TypeError):
            op(c, build(x, y, z))
    for op in [operator.neg, operator.invert, len, lambda c: c[0], lambda c: c + 1]:
        with pytest.raises(TypeError):
            op(c)

    # Identity equality and hashing.
    twin = build(x, y, z)
    assert c == c and not (c != c)
    assert c != twin and not (c == twin)
    assert hash(c) == hash(c)
    assert len({c, twin, c}) == 2

    assert c._repr_latex_.__doc__ is None or c._repr_latex_.__doc__ == ""
    assert cls._repr_latex_.__text_signature__ == "($self)"
    assert cls.set_latex.__text_signature__ == "($self, latex=None)"
    assert cls.set_latex.__doc__.startswith("Set the LaTeX representation of the object.\n")
    assert cls.__doc__.endswith(f"The `{name}` class does not have a constructor.")


@pytest.mark.parametrize("name,build", CLASSES, ids=CLASS_IDS)
def test_set_latex(x, y, z, name, build):
    c = build(x, y, z)
    plain, debug, printed = str(c), repr(c), c._repr_latex_()
    assert printed.startswith("$$\\displaystyle ") and printed.endswith("$$")

    cases = [
        (("\\phi",), {}, "$$\\displaystyle \\phi$$"),
        ((), {"latex": "\\psi"}, "$$\\displaystyle \\psi$$"),
        (("",), {}, "$$\\displaystyle $$"),  # empty is a text, not absence
        ((None,), {}, printed),
        (("\\phi",), {}, "$$\\displaystyle \\phi$$"),
        ((), {}, printed),
    ]
    for args, kwargs, expected in cases:
        assert c.set_latex(*args, **kwargs) is None
        assert c._repr_latex_() == expected
        assert (str(c), repr(c)) == (plain, debug)

    c.set_latex("\\chi")
    for args, kwargs, type_name in [((1,), {}, "int"), ((), {"latex": 1.5}, "float"),
                                    ((["a"],), {}, "list"), ((b"a",), {}, "bytes")]:
        with pytest.raises(TypeError) as info:
            c.set_latex(*args, **kwargs)
        assert str(info.value) == (f"argument 'latex': '{type_name}' object cannot be "
                                   "converted to 'PyString'")
        assert c._repr_latex_() == "$$\\displaystyle \\chi$$"
    with pytest.raises(TypeError):
        c.set_latex("a", "b")
    with pytest.raises(TypeError):
        c.set_latex(text="a")


@pytest.mark.parametrize("name,build", CLASSES, ids=CLASS_IDS)
def test_borrow_conflicts(probe, x, y, z, name, build):
    c = build(x, y, z)
    readers = [str, repr, lambda c: c._repr_latex_(), bool]
    readers += ([lambda c: c.left, lambda c: c.right] if hasattr(c, "left")
                else [lambda c: c.terms])
    for read in readers:
        with pytest.raises(RuntimeError) as info:
            probe.hold_condition(c, True, lambda: read(c))
        assert str(info.value) == "Already mutably borrowed"
    # set_latex binds its arguments, then borrows, then reads the text.
    for call in [lambda: c.set_latex("a"), lambda: c.set_latex(1)]:
        with pytest.raises(RuntimeError) as info:
            probe.hold_condition(c, False, call)
        assert str(info.value) == "Already borrowed"
    with pytest.raises(TypeError):
        probe.hold_condition(c, False, lambda: c.set_latex("a", "b"))
    # Shared borrows coexist: reads succeed under one.
    assert probe.hold_condition(c, False, lambda: str(c)) == str(c)
    assert c._repr_latex_() == build(x, y, z)._repr_latex_()


# ---------------------------------------------------------------- comparisons

COMPARISONS = [
    ("EqualOp", operator.eq, " == ", " = "),
    ("NotEqualOp", operator.ne, " != ", " \\neq "),
    ("LessThanOp", operator.lt, " < ", " < "),
    ("LessThanEqualOp", operator.le, " <= ", " \\leq "),
    ("GreaterThanOp", operator.gt, " > ", " > "),
    ("GreaterThanEqualOp", operator.ge, " >= ", " \\geq "),
]


@pytest.mark.parametrize("name,op,text,latex", COMPARISONS, ids=[r[0] for r in COMPARISONS])
def test_comparison_texts_and_sides(x, y, name, op, text, latex):
    c = op(x, 2.5)
    assert type(c).__name__ == name
    assert str(c) == f"x{text}2.5"
    assert repr(c) == f"{placeholder_repr('x')}{text}NumberLit(value=2.5)"
    assert c._repr_latex_() == f"$$\\displaystyle x{latex}2.5$$"

    left, right = c.left, c.right
    assert type(left) is tv.Placeholder and left.name == "x"
    assert type(right) is tv.NumberLit and right.value == 2.5
    # Every read is a new, independent object.
    assert c.left is not left
    left.set_latex("\\lambda")
    assert c._repr_latex_() == f"$$\\displaystyle x{latex}2.5$$"
    for side in ("left", "right"):
        with pytest.raises(AttributeError):
            setattr(c, side, x)
        assert getattr(type(c), side).__doc__ in (None, "")
    # The class of a side follows its root node.
    assert type(op(x, y + 1).right) is tv.AddOp
    assert type(op(x, y).right) is tv.Placeholder


def test_comparison_operand_latex_is_printed_but_not_the_comparisons_own(x, y):
    x.set_latex("\\xi")
    c = x <= y
    assert c._repr_latex_() == "$$\\displaystyle \\xi \\leq y$$"
    c.set_latex("C")
    assert (c & (x == y))._repr_latex_() == "$$\\displaystyle \\xi \\leq y \\land \\xi = y$$"


def test_number_on_the_left_is_mirrored(x):
    c = 1 <= x
    assert type(c) is tv.GreaterThanEqualOp
    assert type(c.left) is tv.Placeholder and c.left.name == "x"
    assert type(c.right) is tv.NumberLit and c.right.value == 1
    assert str(c) == "x >= 1"


def test_chained_comparison_refuses_truth(x, y, z):
    # The first comparison is tested for truth; a number on its left is mirrored.
    for chain, first in [(lambda: x <= y <= z, "LessThanEqualOp"),
                         (lambda: 0 <= x <= y, "GreaterThanEqualOp")]:
        with pytest.raises(TypeError) as info:
            chain()
        assert str(info.value) == truth_message(first)


# ---------------------------------------------------------------- connectives

CONNECTIVES = [
    (operator.and_, "AndOp"),
    (operator.or_, "OrOp"),
    (operator.xor, "XorOp"),
]


@pytest.mark.parametrize("op,result", CONNECTIVES, ids=[r[1] for r in CONNECTIVES])
def test_connectives_between_every_pair_of_classes(x, y, z, op, result):
    # The class of the result follows the operator alone; the terms are the
    # two operands, left first, each of its own class.
    for left_name, build_left in CLASSES:
        for right_name, build_right in CLASSES:
            node = op(build_left(x, y, z), build_right(z, x, y))
            assert type(node).__name__ == result
            terms = node.terms
            assert [type(t).__name__ for t in terms] == [left_name, right_name]
            assert str(terms[0]) == str(build_left(x, y, z))
            assert str(terms[1]) == str(build_right(z, x, y))


def test_nested_connectives_are_never_flattened(x, y, z):
    c1, c2, c3 = x == 1, y <= 2, z > 3

    left_nested = (c1 & c2) & c3
    assert [type(t) for t in left_nested.terms] == [tv.AndOp, tv.GreaterThanOp]
    assert [type(t) for t in left_nested.terms[0].terms] == [tv.EqualOp, tv.LessThanEqualOp]

    right_nested = c1 & (c2 & c3)
    assert [type(t) for t in right_nested.terms] == [tv.EqualOp, tv.AndOp]

    mixed = (c1 & c2) | c3
    assert type(mixed) is tv.OrOp
    assert [type(t) for t in mixed.terms] == [tv.AndOp, tv.GreaterThanOp]

    xors = (c1 ^ c2) ^ (c2 ^ c3)
    assert [type(t) for t in xors.terms] == [tv.XorOp, tv.XorOp]

    chain = c1 ^ c2 ^ c3 ^ c1
    depth = 0
    while type(chain) is tv.XorOp:
        assert len(chain.terms) == 2
        chain, depth = chain.terms[0], depth + 1
    assert depth == 3


def test_same_object_on_both_sides(x):
    c = x == 1
    node = c & c
    first, second = node.terms
    assert type(first) is type(second) is tv.EqualOp
    assert first is not second and str(first) == str(second) == "x == 1"
    assert str(c | c) == "x == 1 or x == 1"


def test_in_place_operator_rebinds(x, y):
    c = x == 1
    before = c
    c &= y == 2
    assert type(c) is tv.AndOp and c is not before
    assert type(before) is tv.EqualOp and str(before) == "x == 1"


def test_operands_that_are_not_conditions(x):
    c, node = x == 1, (x == 1) & (x == 2)
    others = [1, 0, 2.5, True, False, None, "x == 1", [c], (c,), {c}, x, x + 1, x ** 2]
    for cond in (c, node):
        for other in others:
            for op, _ in CONNECTIVES:
                for operands in [(cond, other), (other, cond)]:
                    with pytest.raises(TypeError) as info:
                        op(*operands)
                    assert str(info.value) == CONVERSION_MESSAGE, operands
        # The operands are unchanged by the failed attempts.
        assert str(cond) in ("x == 1", "x == 1 and x == 2")


def test_exclusively_borrowed_operand_fails_like_a_foreign_one(probe, x):
    c, d = x == 1, x <= 2
    for op, _ in CONNECTIVES:
        # d is the other operand: its conversion fails with the conversion message.
        with pytest.raises(TypeError) as info:
            probe.hold_condition(d, True, lambda: op(c, d))
        assert str(info.value) == CONVERSION_MESSAGE
        with pytest.raises(TypeError) as info:
            probe.hold_condition(d, True, lambda: op(d, c))
        assert str(info.value) == CONVERSION_MESSAGE
    # Under a shared borrow both operands still convert.
    assert type(probe.hold_condition(d, False, lambda: c & d)) is tv.AndOp


# ---------------------------------------------------------------- texts of logical nodes

def test_texts_of_nested_logical_nodes(x, y, z):
    c1, c2, c3 = x == 1, y <= 2, z > 3
    r1 = f"{placeholder_repr('x')} == NumberLit(value=1)"
    r2 = f"{placeholder_repr('y')} <= NumberLit(value=2)"
    r3 = f"{placeholder_repr('z')} > NumberLit(value=3)"
    rows = [
        (c1 & c2, "x == 1 and y <= 2", f"{r1} & {r2}", "x = 1 \\land y \\leq 2"),
        (c1 | c2, "x == 1 or y <= 2", f"{r1} | {r2}", "x = 1 \\lor y \\leq 2"),
        (c1 ^ c2, "x == 1 xor y <= 2", f"{r1} ^ {r2}", "x = 1 \\oplus y \\leq 2"),
        ((c1 & c2) & c3, "x == 1 and y <= 2 and z > 3", f"{r1} & {r2} & {r3}",
         "x = 1 \\land y \\leq 2 \\land z > 3"),
        (c1 & (c2 & c3), "x == 1 and y <= 2 and z > 3", f"{r1} & {r2} & {r3}",
         "x = 1 \\land y \\leq 2 \\land z > 3"),
        ((c1 | c2) & c3, "x == 1 or y <= 2 and z > 3", f"{r1} | {r2} & {r3}",
         "x = 1 \\lor y \\leq 2 \\land z > 3"),
        (c1 ^ (c2 | c3), "x == 1 xor y <= 2 or z > 3", f"{r1} ^ {r2} | {r3}",
         "x = 1 \\oplus y \\leq 2 \\lor z > 3"),
        ((c1 & c2) ^ (c3 | c1), "x == 1 and y <= 2 xor z > 3 or x == 1",
         f"{r1} & {r2} ^ {r3} | {r1}",
         "x = 1 \\land y \\leq 2 \\oplus z > 3 \\lor x = 1"),
    ]
    for node, plain, debug, latex in rows:
        assert str(node) == plain
        assert repr(node) == debug
        assert node._repr_latex_() == f"$$\\displaystyle {latex}$$"


def test_deep_chain_prints_without_parentheses(x):
    node = x == 0
    for i in range(1, 200):
        node = node | (x == i)
    assert str(node) == " or ".join(f"x == {i}" for i in range(200))


# ---------------------------------------------------------------- copies

def test_terms_are_independent_copies(x, y, z):
    c1, c2 = x == 1, y <= 2
    c1.set_latex("P")
    node = c1 & c2
    first = node.terms[0]
    assert first._repr_latex_() == "$$\\displaystyle P$$"
    # The printer ignores the custom texts of terms.
    assert node._repr_latex_() == "$$\\displaystyle x = 1 \\land y \\leq 2$$"

    c1.set_latex("Q")
    c1.set_latex()
    assert node.terms[0]._repr_latex_() == "$$\\displaystyle P$$"

    terms_a, terms_b = node.terms, node.terms
    assert terms_a is not terms_b
    assert all(a is not b for a, b in zip(terms_a, terms_b))
    terms_a[1].set_latex("R")
    terms_a.append(z == 3)
    assert len(node.terms) == 2
    assert node.terms[1]._repr_latex_() == "$$\\displaystyle y \\leq 2$$"
    with pytest.raises(AttributeError):
        node.terms = []
    assert type(node).terms.__doc__ in (None, "")


def test_custom_latex_of_a_node_is_not_used_by_nodes_built_from_it(x, y, z):
    node = (x == 1) & (y == 2)
    plain, debug = str(node), repr(node)
    node.set_latex("Q")
    assert node._repr_latex_() == "$$\\displaystyle Q$$"
    assert (str(node), repr(node)) == (plain, debug)
    outer = node & (z == 3)
    assert outer._repr_latex_() == "$$\\displaystyle x = 1 \\land y = 2 \\land z = 3$$"
    assert outer.terms[0]._repr_latex_() == "$$\\displaystyle Q$$"
    node.set_latex()
    assert outer.terms[0]._repr_latex_() == "$$\\displaystyle Q$$"


# ---------------------------------------------------------------- docstrings

COMPARISON_DOC_WORDS = [
    ("EqualOp", "equal", "=="),
    ("NotEqualOp", "not equal", "!="),
    ("LessThanOp", "less than", "<"),
    ("LessThanEqualOp", "less than equal", "<="),
    ("GreaterThanOp", "greater than", ">"),
    ("GreaterThanEqualOp", "greater than equal", ">="),
]


@pytest.mark.parametrize("name,words,symbol", COMPARISON_DOC_WORDS,
                         ids=[r[0] for r in COMPARISON_DOC_WORDS])
def test_comparison_docstrings(name, words, symbol):
    assert getattr(tv, name).__doc__ == (
        f"A class for representing the {words} operator\n\n"
        f"The `{name}` class is used to represent the {words} operator (`{symbol}`).\n"
        "The number of dimensions of each operand is zero.\n\n"
        "Attributes\n-----------\n"
        "- `left`: The left-hand operand.\n"
        "- `right`: The right-hand operand.\n\n"
        "Note\n-----\n"
        f"The `{name}` class does not have a constructor.")


@pytest.mark.parametrize("name,word,symbol,attribute", [
    ("AndOp", "AND", "&", "terms"),
    ("OrOp", "OR", "|", "terms"),
    ("XorOp", "XOR", "^", "terms- "),
])
def test_logical_docstrings(name, word, symbol, attribute):
    assert getattr(tv, name).__doc__ == "\n".join([
        f"A class for representing logical {word}",
        "",
        f"The `{name}` class is used to represent logical {word} (`{symbol}`) of an "
        "arbitrary number of operands.",
        f"For example `a {symbol} b {symbol} c {symbol} d` would be one `{name}` object.",
        "The number of dimensions of each operand is zero.",
        "",
        "Attributes",
        "-----------",
        f"- `{attribute}`: A sequence of operands to apply the {word} operation.",
        "",
        "Note",
        "-----",
        f"The `{name}` class does not have a constructor.",
    ])
