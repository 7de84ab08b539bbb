"""extract_variables and extract_nodes: what they accept, what they find and
in which order."""
import pytest
from helpers import keys

import tarvolin as tv

VAR_CLASSES = (tv.Placeholder, tv.Element, tv.ArrayLength, tv.BinaryVar, tv.IntegerVar,
               tv.ContinuousVar, tv.SemiIntegerVar, tv.SemiContinuousVar)


@pytest.fixture(scope="module")
def m():
    class M:
        pass

    m = M()
    m.N = tv.Placeholder("N")
    m.n = tv.Placeholder("n")
    m.L = tv.Placeholder("L")
    m.U = tv.Placeholder("U")
    m.a = tv.Placeholder("a")
    m.b = tv.Placeholder("b")
    m.x1 = tv.Placeholder("x", ndim=1)
    m.p2 = tv.Placeholder("p", ndim=2)
    m.i = tv.Element("i", belong_to=(0, m.n))
    m.xb = tv.BinaryVar("xb")
    m.xs = tv.BinaryVar("xs", shape=[10])
    m.y = tv.ContinuousVar("y", lower_bound=m.L, upper_bound=m.U)
    return m


# ---------------------------------------------------------------- extract_variables

VARIABLE_CASES = [
    ("number", lambda m: 3, []),
    ("float", lambda m: 2.5, []),
    ("bounds, upper first", lambda m: m.y, [("ContinuousVar", "y"), ("Placeholder", "U"),
                                            ("Placeholder", "L")]),
    ("element chain", lambda m: tv.Element("j", belong_to=tv.Element("i2", belong_to=m.p2)),
     [("Element", "j"), ("Element", "i2"), ("Placeholder", "p")]),
    ("array length, then its array", lambda m: tv.ArrayLength(m.x1, 0),
     [("ArrayLength", 0), ("Placeholder", "x")]),
    ("subscript: variable, then index and its set", lambda m: m.x1[m.i],
     [("Placeholder", "x"), ("Element", "i"), ("Placeholder", "n")]),
    ("placeholder shape is not walked",
     lambda m: tv.Placeholder("s", ndim=1, shape=[m.N])[m.i],
     [("Placeholder", "s"), ("Element", "i"), ("Placeholder", "n")]),
    ("each once, first met", lambda m: m.a * m.xb + m.a + m.xb,
     [("Placeholder", "a"), ("BinaryVar", "xb")]),
    ("sum: index before operand", lambda m: tv.sum(m.i, m.xs[m.i] * m.a),
     [("Element", "i"), ("Placeholder", "n"), ("BinaryVar", "xs"), ("Placeholder", "a")]),
    ("condition", lambda m: m.xb + m.a <= m.b,
     [("BinaryVar", "xb"), ("Placeholder", "a"), ("Placeholder", "b")]),
    ("variables of one name and different kinds",
     lambda m: tv.BinaryVar("v") + tv.IntegerVar("v", lower_bound=0, upper_bound=1),
     [("BinaryVar", "v"), ("IntegerVar", "v")]),
    ("placeholders of one name and different ndim", lambda m: m.x1[m.i] + tv.Placeholder("x"),
     [("Placeholder", "x"), ("Element", "i"), ("Placeholder", "n"), ("Placeholder", "x")]),
    ("one-dimensional element as a forall item", lambda m: tv.Element("e", belong_to=m.p2),
     [("Element", "e"), ("Placeholder", "p")]),
    ("forall item with condition", lambda m: (m.i, m.i != m.a),
     [("Element", "i"), ("Placeholder", "n"), ("Placeholder", "a")]),
    ("forall list", lambda m: [m.i, (tv.Element("k", belong_to=m.N), m.i != m.b)],
     [("Element", "i"), ("Placeholder", "n"), ("Element", "k"), ("Placeholder", "N"),
      ("Placeholder", "b")]),
]


@pytest.mark.parametrize("label, build, expected", VARIABLE_CASES,
                         ids=[c[0] for c in VARIABLE_CASES])
def test_extract_variables_order(m, label, build, expected):
    found = tv.extract_variables(build(m))
    assert type(found) is list
    assert keys(found) == expected
    assert all(isinstance(v, VAR_CLASSES) for v in found)


def test_extract_variables_keeps_the_first_of_equal_variables():
    first = tv.Placeholder("a", description="first")
    second = tv.Placeholder("a", description="second")
    found = tv.extract_variables(first + second)
    assert len(found) == 1
    assert found[0].description == "first"


def test_extract_variables_returns_new_objects(m):
    found = tv.extract_variables(m.a)
    assert found[0] is not m.a
    found[0].set_latex("A")
    assert repr(m.a) == "Placeholder(name='a', ndim=0)"
    assert tv.is_same(found[0], m.a)


@pytest.mark.parametrize("label, build, type_name", [
    ("shaped variable", lambda m: m.xs, "BinaryVar"),
    ("array placeholder", lambda m: m.x1, "Placeholder"),
    ("array subscript", lambda m: m.p2[m.i], "Subscript"),
    ("dummy-indexed variable", lambda m: m.xs[:], "DummyIndexedVar"),
    ("string", lambda m: "x", "str"),
    ("None", lambda m: None, "NoneType"),
    ("list of non-items", lambda m: [m.i, 1], "list"),
    ("repeated element", lambda m: [m.i, m.i], "list"),
], ids=lambda v: v if isinstance(v, str) else None)
def test_extract_variables_refusals(m, label, build, type_name):
    with pytest.raises(TypeError) as info:
        tv.extract_variables(build(m))
    assert str(info.value) == f"the type of obj (= {type_name}) is unsupported"


def test_extract_variables_arguments(m):
    assert keys(tv.extract_variables(obj=m.a)) == [("Placeholder", "a")]
    with pytest.raises(TypeError, match=r"^extract_variables\(\) missing 1 required positional "
                                        r"argument: 'obj'$"):
        tv.extract_variables()


# ---------------------------------------------------------------- extract_nodes

NODE_CASES = [
    ("root is tested", lambda m: m.xb, tv.BinaryVar, [("BinaryVar", "xb")]),
    ("terms in order", lambda m: m.a + m.b, tv.Placeholder,
     [("Placeholder", "a"), ("Placeholder", "b")]),
    ("number", lambda m: 3, tv.NumberLit, [("NumberLit", 3)]),
    ("no node class", lambda m: m.a + m.b, int, []),
    ("object", lambda m: m.a + m.b, object, []),
    ("empty tuple", lambda m: m.a + m.b, (), []),
    ("class twice", lambda m: m.a + m.b, (tv.Placeholder, tv.Placeholder),
     [("Placeholder", "a"), ("Placeholder", "b")]),
    ("bounds, upper first", lambda m: m.y, tv.Placeholder,
     [("Placeholder", "U"), ("Placeholder", "L")]),
    ("subscript: variable, then the index's set", lambda m: m.x1[m.i], tv.Placeholder,
     [("Placeholder", "x"), ("Placeholder", "n")]),
    ("sum: index set, operand, set again", lambda m: tv.sum(m.i, m.x1[m.i]), tv.Placeholder,
     [("Placeholder", "n"), ("Placeholder", "x"), ("Placeholder", "n")]),
    ("sum: index and its occurrence", lambda m: tv.sum(m.i, m.x1[m.i]), tv.Element,
     [("Element", "i"), ("Element", "i")]),
    ("one-dimensional element as a forall item", lambda m: tv.Element("j", belong_to=m.p2),
     tv.Element, [("Element", "j")]),
    ("several classes in visit order; upper bound before lower",
     lambda m: m.xb * m.a + 2, (tv.NumberLit, tv.BinaryVar),
     [("BinaryVar", "xb"), ("NumberLit", 1), ("NumberLit", 0), ("NumberLit", 2)]),
    ("the condition itself", lambda m: m.xb + m.a <= m.b, tv.LessThanEqualOp,
     [("LessThanEqualOp", "xb + a <= b")]),
    ("inside a condition", lambda m: m.xb + m.a <= m.b, tv.AddOp, [("AddOp", "xb + a")]),
    ("element chain, inner first",
     lambda m: tv.Element("k", belong_to=tv.Element("e", belong_to=m.p2)), tv.Element,
     [("Element", "k"), ("Element", "e")]),
]


@pytest.mark.parametrize("label, build, classes, expected", NODE_CASES,
                         ids=[c[0] for c in NODE_CASES])
def test_extract_nodes_order(m, label, build, classes, expected):
    found = tv.extract_nodes(build(m), classes)
    assert type(found) is list
    assert keys(found) == expected


def test_extract_nodes_every_node_class(m):
    """One expression holding every node class; each class finds exactly its
    own nodes, each a whole copy of the subtree."""
    i = m.i
    cond = ((i == 1) | (i != 2)) & ((i < 3) ^ (i <= 4)) & (i > 0) & (i >= 0)
    data = (tv.abs(m.a) + tv.ceil(m.a) + tv.floor(m.a) + tv.ln(m.a) + tv.log10(m.a)
            + tv.log2(m.a) + m.a ** 2 + m.a % m.b + tv.min(m.a, m.b) + tv.max(m.a, m.b)
            + tv.ArrayLength(m.x1, 0))
    expr = tv.sum((i, cond), m.xs[i] * data) + tv.prod(i, m.x1[i]) + m.y + \
        tv.IntegerVar("iv", lower_bound=0, upper_bound=1) + \
        tv.SemiIntegerVar("si", lower_bound=0, upper_bound=1) + \
        tv.SemiContinuousVar("sc", lower_bound=0, upper_bound=1)
    expected = {
        tv.AbsOp: 1, tv.CeilOp: 1, tv.FloorOp: 1, tv.LnOp: 1, tv.Log10Op: 1, tv.Log2Op: 1,
        tv.PowOp: 1, tv.ModOp: 1, tv.MinOp: 1, tv.MaxOp: 1, tv.ArrayLength: 1, tv.SumOp: 1,
        tv.ProdOp: 1, tv.EqualOp: 1, tv.NotEqualOp: 1, tv.LessThanOp: 1,
        tv.LessThanEqualOp: 1, tv.GreaterThanOp: 1, tv.GreaterThanEqualOp: 1, tv.OrOp: 1,
        tv.XorOp: 1, tv.BinaryVar: 1, tv.IntegerVar: 1, tv.ContinuousVar: 1,
        tv.SemiIntegerVar: 1, tv.SemiContinuousVar: 1,
    }
    for cls, count in expected.items():
        found = tv.extract_nodes(expr, cls)
        assert len(found) == count, cls
        assert all(type(f) is cls for f in found)
    assert len(tv.extract_nodes(expr, tv.AndOp)) >= 1
    assert len(tv.extract_nodes(expr, tv.Subscript)) == 2
    adds = tv.extract_nodes(expr, tv.AddOp)
    assert tv.is_same(adds[0], expr)
    assert tv.is_same(tv.extract_nodes(expr, tv.MulOp)[0], m.xs[i] * data)
    everything = tv.extract_nodes(expr, tuple(expected) + (tv.AddOp, tv.MulOp))
    assert len(everything) == sum(expected.values()) + len(adds) + \
        len(tv.extract_nodes(expr, tv.MulOp))


def test_extract_nodes_returns_copies(m):
    expr = m.a + m.b
    found = tv.extract_nodes(expr, tv.Placeholder)
    found[0].set_latex("A")
    assert tv.extract_nodes(expr, tv.Placeholder)[0]._repr_latex_() == "$$\\displaystyle a$$"


@pytest.mark.parametrize("label, build, type_name", [
    ("string", lambda m: "x", "str"),
    ("array placeholder", lambda m: m.x1, "Placeholder"),
    ("shaped variable", lambda m: m.xs, "BinaryVar"),
    ("dummy-indexed variable", lambda m: m.xs[:], "DummyIndexedVar"),
    ("list of non-items", lambda m: [1, 2], "list"),
], ids=lambda v: v if isinstance(v, str) else None)
def test_extract_nodes_refused_objects(m, label, build, type_name):
    with pytest.raises(TypeError) as info:
        tv.extract_nodes(build(m), tv.Placeholder)
    assert str(info.value) == f"the type of obj (= {type_name}) is unsupported"


@pytest.mark.parametrize("classes, message", [
    ([tv.Placeholder], "argument 'class_or_tuple': 2nd arg of extract_node() must be a type "
                       "or tuple of types, but the given type is list"),
    (tv.Placeholder("q"), "argument 'class_or_tuple': 2nd arg of extract_node() must be a "
                          "type or tuple of types, but the given type is Placeholder"),
    ((tv.Placeholder, 1), "argument 'class_or_tuple': the type of obj (= int) is unsupported"),
    ((tv.Placeholder, (tv.Element,)),
     "argument 'class_or_tuple': the type of obj (= tuple) is unsupported"),
])
def test_extract_nodes_class_argument_errors(m, classes, message):
    for obj in [m.a, "not a model object"]:  # the classes are checked first
        with pytest.raises(TypeError) as info:
            tv.extract_nodes(obj, classes)
        assert str(info.value) == message


def test_extract_nodes_arguments(m):
    assert keys(tv.extract_nodes(class_or_tuple=tv.Placeholder, obj=m.a)) == [("Placeholder", "a")]
    with pytest.raises(TypeError, match=r"^extract_nodes\(\) missing 1 required positional "
                                        r"argument: 'class_or_tuple'$"):
        tv.extract_nodes(m.a)
