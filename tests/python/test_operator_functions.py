"""The module functions that build operator nodes (abs, ceil, ln, log2, min,
max, sum, prod), the attributes that read the nodes back (operand, terms,
index, condition), and the term lists that sums and products keep."""

import pytest

import tarvolin as tv
from tarvolin import _tarvolin as native

NO_VARIABLE = "failed to convert into expression."


@pytest.fixture(scope="module")
def m():
    class Model:
        pass

    m = Model()
    m.a = tv.Placeholder("a")
    m.b = tv.Placeholder("b")
    m.c = tv.Placeholder("c")
    m.N = tv.Placeholder("N")
    m.arr = tv.Placeholder("arr", ndim=1)
    m.grid = tv.Placeholder("grid", ndim=2)
    m.i = tv.Element("i", belong_to=m.N)
    m.j = tv.Element("j", belong_to=m.N)
    m.x = tv.BinaryVar("x")
    m.y = tv.BinaryVar("y")
    m.z = tv.BinaryVar("z", shape=[m.N])
    m.w = tv.BinaryVar("w", shape=[m.N, m.N])
    return m


def tree(obj):
    """A small structural picture of an expression object: literals by the
    repr of their value (so 5 and 5.0 differ), named operands by name,
    operators by class and children."""
    kind = type(obj).__name__
    if kind == "NumberLit":
        return repr(obj.value)
    if kind in ("AddOp", "MulOp", "MinOp", "MaxOp"):
        return (kind, [tree(t) for t in obj.terms])
    if kind in ("AbsOp", "CeilOp", "LnOp", "Log2Op"):
        return (kind, tree(obj.operand))
    if kind in ("SumOp", "ProdOp"):
        cond = obj.condition
        return (kind, obj.index.name, None if cond is None else str(cond), tree(obj.operand))
    if kind == "Subscript":
        return (tree(obj.variable), [tree(s) for s in obj.subscripts])
    return obj.name


def message(excinfo):
    return str(excinfo.value)


# ---------------------------------------------------------------- unary functions

UNARY = [
    (tv.abs, "abs", "AbsOp"),
    (tv.ceil, "ceil", "CeilOp"),
    (tv.ln, "ln", "LnOp"),
    (tv.log2, "log2", "Log2Op"),
]


@pytest.mark.parametrize("function, name, cls", UNARY)
def test_unary_function_builds_its_own_class_without_folding(m, function, name, cls):
    for operand, expected in [(3, "3"), (-2, "-2"), (2.5, "2.5"), (0, "0"), (-1, "-1")]:
        node = function(operand)
        assert type(node) is getattr(native, cls)
        assert type(node.operand).__name__ == "NumberLit"
        assert tree(node) == (cls, expected)
    assert tree(function(m.a)) == (cls, "a")
    assert tree(function(operand=m.a)) == (cls, "a")
    assert tree(function(tv.abs(m.a))) == (cls, ("AbsOp", "a"))


@pytest.mark.parametrize("function, name, cls", UNARY)
def test_unary_function_argument_errors(m, function, name, cls):
    cases = [
        ((), {}, f"{name}() missing 1 required positional argument: 'operand'"),
        ((m.a, m.a), {}, f"{name}() takes 1 positional argument but 2 were given"),
        ((m.a,), {"operand": m.a}, f"{name}() got multiple values for argument 'operand'"),
        ((), {"value": m.a}, f"{name}() got an unexpected keyword argument 'value'"),
        ((None,), {}, "argument 'operand': " + NO_VARIABLE),
        (("a",), {}, "argument 'operand': " + NO_VARIABLE),
        (([m.a],), {}, "argument 'operand': " + NO_VARIABLE),
        ((m.arr,), {}, "argument 'operand': " + NO_VARIABLE),
        ((m.z,), {}, "argument 'operand': " + NO_VARIABLE),
        ((m.i > 0,), {}, "argument 'operand': " + NO_VARIABLE),
    ]
    for args, kwargs, text in cases:
        with pytest.raises(TypeError) as excinfo:
            function(*args, **kwargs)
        assert message(excinfo) == text


def test_unary_functions_refuse_decision_variables(m):
    refused = [
        lambda: tv.ln(m.x),
        lambda: tv.abs(m.x + 1),
        lambda: tv.ceil(2 * m.x),
        lambda: tv.log2(m.z[m.i]),
        lambda: tv.abs(m.x ** 2),
        lambda: tv.abs(m.w[m.i, m.j]),
        # Subscripting twice flattens into one subscript of the variable.
        lambda: tv.abs(m.w[m.i][m.j]),
        lambda: tv.ceil(tv.min(m.a) + m.x),
        lambda: tv.ln(tv.sum(m.i, m.z[m.i])),
    ]
    for build in refused:
        with pytest.raises(tv.ModelingError) as excinfo:
            build()
        assert message(excinfo) == "the operand of the unary op contains a decision variable"


def test_unary_function_passes_on_a_dummy_indexed_variable_error(m):
    with pytest.raises(tv.ModelingError) as excinfo:
        tv.abs(m.z[:])
    assert message(excinfo).startswith("dummy indexed BinaryVar with name 'z' must be called")


def test_unary_operand_is_a_fresh_copy(m):
    node = tv.abs(m.a)
    assert node.operand is not m.a
    assert node.operand is not node.operand
    first = node.operand
    first.set_latex("A")
    assert node.operand._repr_latex_() != "$$\\displaystyle A$$"
    with pytest.raises(AttributeError):
        node.operand = m.a
    with pytest.raises(AttributeError):
        del node.operand


def test_custom_latex_travels_with_the_copied_operand(m):
    q = tv.abs(m.a)
    q.set_latex("Q")
    outer = tv.ceil(q)
    q.set_latex("R")
    assert type(outer.operand).__name__ == "AbsOp"
    assert outer.operand._repr_latex_() == "$$\\displaystyle Q$$"


# ---------------------------------------------------------------- min and max

MIN_MAX = [(tv.min, "min", "MinOp"), (tv.max, "max", "MaxOp")]


@pytest.mark.parametrize("function, name, cls", MIN_MAX)
def test_min_max_keep_their_operands_as_given(m, function, name, cls):
    cases = [
        ((), []),
        ((m.a,), ["a"]),
        ((1, 2), ["1", "2"]),
        ((1.5, 1.5), ["1.5", "1.5"]),
        ((m.a, 3, m.a), ["a", "3", "a"]),
        ((tv.min(m.a, m.b), m.c), [("MinOp", ["a", "b"]), "c"]),
        ((tv.max(m.a, m.b), m.c), [("MaxOp", ["a", "b"]), "c"]),
        ((m.a + 1, tv.abs(m.b)), [("AddOp", ["a", "1"]), ("AbsOp", "b")]),
        (tuple([m.a, m.b]), ["a", "b"]),
    ]
    for operands, terms in cases:
        node = function(*operands)
        assert type(node) is getattr(native, cls)
        assert tree(node) == (cls, terms)


@pytest.mark.parametrize("function, name, cls", MIN_MAX)
def test_min_max_argument_errors(m, function, name, cls):
    cases = [
        ((m.a, m.b), {"key": len}, TypeError, f"{name}() got an unexpected keyword argument 'key'"),
        ((m.a,), {"default": 0}, TypeError,
         f"{name}() got an unexpected keyword argument 'default'"),
        (([m.a, m.b],), {}, TypeError, "argument 'operands': " + NO_VARIABLE),
        ((m.a, None), {}, TypeError, "argument 'operands': " + NO_VARIABLE),
        # Every operand is converted before any is checked.
        ((m.x, None), {}, TypeError, "argument 'operands': " + NO_VARIABLE),
        ((m.a, m.arr), {}, TypeError, "argument 'operands': " + NO_VARIABLE),
    ]
    for args, kwargs, kind, text in cases:
        with pytest.raises(kind) as excinfo:
            function(*args, **kwargs)
        assert message(excinfo) == text
    with pytest.raises(tv.ModelingError) as excinfo:
        function(m.a, m.z[:])
    assert message(excinfo).startswith("dummy indexed BinaryVar")


@pytest.mark.parametrize("function", [tv.min, tv.max])
def test_min_max_refuse_the_first_term_with_a_decision_variable(m, function):
    cases = [
        ((m.x,), 0),
        ((m.a, m.x), 1),
        ((m.a, m.b, m.x + 1), 2),
        ((m.x, m.y), 0),
        ((2, m.x), 1),
        ((m.x, 2), 0),
        ((m.a, m.z[m.i]), 1),
        ((m.a, m.w[m.i][m.j]), 1),
        ((tv.sum(m.i, m.z[m.i]), m.a), 0),
        ((m.a, m.b * m.x + m.a), 1),
    ]
    for operands, position in cases:
        with pytest.raises(tv.ModelingError) as excinfo:
            function(*operands)
        assert message(excinfo) == f"the {position}-th term contains a decision variable"


def test_terms_are_fresh_copies(m):
    node = tv.min(m.a, m.b)
    terms = node.terms
    assert terms is not node.terms
    assert [type(t).__name__ for t in terms] == ["Placeholder", "Placeholder"]
    assert terms[0] is not m.a
    terms.append(m.c)
    terms[0].set_latex("A")
    assert len(node.terms) == 2
    assert node.terms[0]._repr_latex_() != "$$\\displaystyle A$$"
    with pytest.raises(AttributeError):
        node.terms = []


def test_min_keeps_the_custom_latex_of_an_operand(m):
    inner = tv.min(m.a, m.b)
    inner.set_latex("M")
    outer = tv.min(inner, m.c)
    assert outer._repr_latex_() != "$$\\displaystyle M$$"
    assert outer.terms[0]._repr_latex_() == "$$\\displaystyle M$$"


# ---------------------------------------------------------------- term lists of sums and products


def test_term_lists_after_flattening(m):
    x, y, z = m.x, m.y, m.a
    b, c, d = m.b, m.c, m.N
    cases = [
        ("sum of two", lambda: x + y, ("AddOp", ["x", "y"])),
        ("literals folded", lambda: x + 2 + 3, ("AddOp", ["x", "5"])),
        ("float literal folded", lambda: x + 1.5 + 1, ("AddOp", ["x", "2.5"])),
        ("literal kept last", lambda: 1 + x, ("AddOp", ["x", "1"])),
        ("left merged", lambda: (x + y) + z, ("AddOp", ["x", "y", "a"])),
        ("right merged, left goes last", lambda: x + (y + z), ("AddOp", ["y", "a", "x"])),
        ("both merged", lambda: (x + y) + (z + b), ("AddOp", ["x", "y", "a", "b"])),
        ("subtraction", lambda: x - y, ("AddOp", ["x", ("MulOp", ["-1", "y"])])),
        ("subtracted literal", lambda: x - 2, ("AddOp", ["x", "-2"])),
        ("product literal first", lambda: x * y * 2, ("MulOp", ["2", "x", "y"])),
        ("product literal given first", lambda: 2 * x * y, ("MulOp", ["2", "x", "y"])),
        ("coefficients multiplied", lambda: (2 * z * b) * (3 * c * d),
         ("MulOp", ["6", "a", "b", "N", "c"])),
        ("coefficient stays 1.0", lambda: (2 * x) * 0.5, ("MulOp", ["1.0", "x"])),
        ("product in a sum", lambda: x * y + z, ("AddOp", [("MulOp", ["x", "y"]), "a"])),
        ("negated product", lambda: -(3 * z), ("MulOp", ["-3", "a"])),
        ("double negation", lambda: -(-(z + 2)), ("MulOp", ["1", ("AddOp", ["a", "2"])])),
    ]
    for label, build, expected in cases:
        assert tree(build()) == expected, label


def test_sums_that_cancel_to_one_term(m):
    s = m.a + 2
    for label, build in [("plus", lambda: s + (-2)), ("reflected", lambda: (-2) + s),
                         ("minus", lambda: s - 2), ("float", lambda: s - 2.0),
                         ("variable", lambda: m.x + 1 - 1)]:
        assert type(build()).__name__ in ("Placeholder", "BinaryVar"), label


def test_custom_latex_keeps_a_sum_whole(m):
    s = m.x + m.y
    assert tree(s + m.a) == ("AddOp", ["x", "y", "a"])
    s.set_latex("S")
    terms = (s + m.a).terms
    assert tree(terms[0]) == ("AddOp", ["x", "y"])
    assert terms[0]._repr_latex_() == "$$\\displaystyle S$$"
    assert tree(terms[1]) == "a"


# ---------------------------------------------------------------- sum and prod

REDUCTIONS = [(tv.sum, "sum", "SumOp"), (tv.prod, "prod", "ProdOp")]


@pytest.mark.parametrize("function, name, cls", REDUCTIONS)
def test_reduction_nests_one_level_per_item(m, function, name, cls):
    i, j, a = m.i, m.j, m.grid[m.i, m.j]
    inner = (cls, "j", None, ("grid", ["i", "j"]))
    cases = [
        ("element", lambda: function(i, m.z[i]), (cls, "i", None, ("z", ["i"]))),
        ("keywords", lambda: function(index=i, operand=m.z[i]), (cls, "i", None, ("z", ["i"]))),
        ("pair", lambda: function((i, i > 0), m.z[i]), (cls, "i", "i > 0", ("z", ["i"]))),
        ("list", lambda: function([i, j], a), (cls, "i", None, inner)),
        ("tuple of elements", lambda: function((i, j), a), (cls, "i", None, inner)),
        ("nested call", lambda: function(i, function(j, a)), (cls, "i", None, inner)),
        ("conditional first item", lambda: function([(i, i != 0), j], a),
         (cls, "i", "i != 0", inner)),
        ("conditional last item", lambda: function([i, (j, j < i)], a),
         (cls, "i", None, (cls, "j", "j < i", ("grid", ["i", "j"])))),
        ("same element twice", lambda: function([i, i], m.z[i]),
         (cls, "i", None, (cls, "i", None, ("z", ["i"])))),
        ("condition without the element", lambda: function((i, m.N > 0), m.a),
         (cls, "i", "N > 0", "a")),
        ("list of one", lambda: function([i], m.a), (cls, "i", None, "a")),
        ("number operand", lambda: function(i, 2), (cls, "i", None, "2")),
        ("operand with a variable", lambda: function(i, m.x), (cls, "i", None, "x")),
    ]
    for label, build, expected in cases:
        node = build()
        assert type(node) is getattr(native, cls), label
        assert tree(node) == expected, label


@pytest.mark.parametrize("function, name, cls", REDUCTIONS)
def test_reduction_attributes_are_fresh_copies(m, function, name, cls):
    node = function((m.i, m.i != 2), m.z[m.i])
    index = node.index
    assert type(index).__name__ == "Element"
    assert index is not m.i and index is not node.index
    assert (index.name, index.ndim) == ("i", 0)
    assert type(node.condition).__name__ == "NotEqualOp"
    assert node.condition is not node.condition
    assert type(node.operand).__name__ == "Subscript"
    assert node.operand is not node.operand
    assert function(m.i, m.z[m.i]).condition is None
    for attribute in ("index", "condition", "operand"):
        with pytest.raises(AttributeError):
            setattr(node, attribute, None)


def test_later_changes_to_the_index_do_not_reach_the_node(m):
    i = tv.Element("k", belong_to=m.N)
    node = tv.sum(i, m.z[i])
    before = node._repr_latex_()
    i.set_latex("K")
    assert node._repr_latex_() == before
    node.index.set_latex("L")
    assert node._repr_latex_() == before


def element_repr(name):
    return (f"Element(name='{name}', belong_to=(NumberLit(value=0), "
            "Placeholder(name='N', ndim=0)))")


I_REPR, J_REPR = element_repr("i"), element_repr("j")


def over_set(m):
    e = tv.Element("e", belong_to=m.arr)
    return tv.prod((e, e >= m.a), m.a)


SUM_TEXTS = [
    ("plain", lambda m: tv.sum(m.i, m.arr[m.i]),
     "sum(i in [0..N), arr[i])",
     "sum(Element(name='i', belong_to=(NumberLit(value=0), Placeholder(name='N', ndim=0))), "
     "Placeholder(name='arr', ndim=1)[Element(name='i', belong_to=(NumberLit(value=0), "
     "Placeholder(name='N', ndim=0)))])",
     "\\sum_{i = 0}^{N - 1} arr_{i}"),
    ("comparison", lambda m: tv.sum((m.i, m.i != 2), m.arr[m.i]),
     "sum(i in [0..N) s.t. i != 2, arr[i])",
     "sum(Element(name='i', belong_to=(NumberLit(value=0), Placeholder(name='N', ndim=0))), "
     "Element(name='i', belong_to=(NumberLit(value=0), Placeholder(name='N', ndim=0))) != "
     "NumberLit(value=2), "
     "Placeholder(name='arr', ndim=1)[Element(name='i', belong_to=(NumberLit(value=0), "
     "Placeholder(name='N', ndim=0)))])",
     "\\sum_{\\substack{i = 0\\\\i \\neq 2}}^{N - 1} arr_{i}"),
    ("over a placeholder set", lambda m: over_set(m),
     "prod(e in arr s.t. e >= a, a)",
     "prod(Element(name='e', belong_to=Placeholder(name='arr', ndim=1)), "
     "Element(name='e', belong_to=Placeholder(name='arr', ndim=1)) >= "
     "Placeholder(name='a', ndim=0), Placeholder(name='a', ndim=0))",
     "\\prod_{\\substack{e \\in arr\\\\e \\geq a}} a"),
    # A logical condition prints with the joiners of each mode and no parentheses.
    ("exclusive-or condition", lambda m: tv.sum((m.i, (m.i > 0) ^ (m.i < 3)), m.arr[m.i]),
     "sum(i in [0..N) s.t. i > 0 xor i < 3, arr[i])",
     f"sum({I_REPR}, {I_REPR} > NumberLit(value=0) ^ {I_REPR} < NumberLit(value=3), "
     f"Placeholder(name='arr', ndim=1)[{I_REPR}])",
     "\\sum_{\\substack{i = 0\\\\i > 0 \\oplus i < 3}}^{N - 1} arr_{i}"),
    # Each level of a list of items carries its own condition.
    ("two levels", lambda m: tv.prod([(m.i, (m.i > 0) & (m.i < m.N)),
                                      (m.j, (m.j != m.i) | (m.j == 0))], m.arr[m.j]),
     "prod(i in [0..N) s.t. i > 0 and i < N, prod(j in [0..N) s.t. j != i or j == 0, arr[j]))",
     f"prod({I_REPR}, {I_REPR} > NumberLit(value=0) & {I_REPR} < Placeholder(name='N', ndim=0), "
     f"prod({J_REPR}, {J_REPR} != {I_REPR} | {J_REPR} == NumberLit(value=0), "
     f"Placeholder(name='arr', ndim=1)[{J_REPR}]))",
     "\\prod_{\\substack{i = 0\\\\i > 0 \\land i < N}}^{N - 1} "
     "\\prod_{\\substack{j = 0\\\\j \\neq i \\lor j = 0}}^{N - 1} arr_{j}"),
]


@pytest.mark.parametrize("label, build, plain, representation, latex", SUM_TEXTS,
                         ids=[c[0] for c in SUM_TEXTS])
def test_reduction_texts(m, label, build, plain, representation, latex):
    node = build(m)
    assert str(node) == plain
    assert repr(node) == representation
    assert node._repr_latex_() == "$$\\displaystyle " + latex + "$$"


@pytest.mark.parametrize("function, name, cls", REDUCTIONS)
def test_reduction_argument_errors(m, function, name, cls):
    i = m.i
    cases = [
        ((i, m.z[i], i), {}, f"{name}() takes 2 positional arguments but 3 were given"),
        ((i,), {}, f"{name}() missing 1 required positional argument: 'operand'"),
        ((), {}, f"{name}() missing 2 required positional arguments: 'index' and 'operand'"),
        ((i, m.a), {"x": 1}, f"{name}() got an unexpected keyword argument 'x'"),
        ((i,), {"index": i}, f"{name}() got multiple values for argument 'index'"),
        ((i, m.z[i]), {"index": i}, f"{name}() got multiple values for argument 'index'"),
        ((i, "a"), {}, "argument 'operand': " + NO_VARIABLE),
        ((i, None), {}, "argument 'operand': " + NO_VARIABLE),
        ((i, m.arr), {}, "argument 'operand': " + NO_VARIABLE),
        ((i, i > 0), {}, "argument 'operand': " + NO_VARIABLE),
    ]
    for args, kwargs, text in cases:
        with pytest.raises(TypeError) as excinfo:
            function(*args, **kwargs)
        assert message(excinfo) == text


# The lines of the report of a refused index.
INDEX_HEAD = "argument 'index': failed to extract enum Index ('Single | Sequence')"
SINGLE_ITEM = ("- variant Single (Single): TypeError: failed to extract field Index::Single.0, "
               "caused by TypeError: failed to extract enum IndexItem "
               "('Element | ConditionalElement')")
SEQUENCE_ITEM = ("- variant Sequence (Sequence): TypeError: failed to extract field "
                 "Index::Sequence.0, caused by TypeError: failed to extract enum IndexItem "
                 "('Element | ConditionalElement')")
NOT_A_CONDITION = ("- variant ConditionalElement (ConditionalElement): TypeError: failed to "
                   "extract field IndexItem::ConditionalElement.1, caused by TypeError: failed "
                   "to convert into a conditional expression.")


def not_an_element(kind):
    return ("- variant Element (Element): TypeError: failed to extract field "
            f"IndexItem::Element.0, caused by TypeError: '{kind}' object cannot be converted "
            "to 'Element'")


def not_a_pair(kind):
    return (f"- variant ConditionalElement (ConditionalElement): TypeError: '{kind}' object "
            "cannot be converted to 'PyTuple'")


def not_a_sequence(cause):
    return ("- variant Sequence (Sequence): TypeError: failed to extract field "
            f"Index::Sequence.0, caused by TypeError: {cause}")


WRONG_INDICES = [
    ("number", lambda m: 3, [
        INDEX_HEAD, SINGLE_ITEM, not_an_element("int"), not_a_pair("int"),
        not_a_sequence("'int' object cannot be converted to 'Sequence'")]),
    ("None", lambda m: None, [
        INDEX_HEAD, SINGLE_ITEM, not_an_element("NoneType"), not_a_pair("NoneType"),
        not_a_sequence("'NoneType' object cannot be converted to 'Sequence'")]),
    ("str", lambda m: "i", [
        INDEX_HEAD, SINGLE_ITEM, not_an_element("str"), not_a_pair("str"),
        not_a_sequence("Can't extract `str` to `Vec`")]),
    ("pair with a number as condition", lambda m: (m.i, 5), [
        INDEX_HEAD, SINGLE_ITEM, not_an_element("tuple"), NOT_A_CONDITION,
        SEQUENCE_ITEM, not_an_element("int"), not_a_pair("int")]),
    ("list with a bare condition", lambda m: [m.i, m.i > 0], [
        INDEX_HEAD, SINGLE_ITEM, not_an_element("list"), not_a_pair("list"),
        SEQUENCE_ITEM, not_an_element("GreaterThanOp"), not_a_pair("GreaterThanOp")]),
    ("triple", lambda m: (m.i, m.i > 0, m.j), [
        INDEX_HEAD, SINGLE_ITEM, not_an_element("tuple"),
        "- variant ConditionalElement (ConditionalElement): ValueError: expected tuple of "
        "length 2, but got tuple of length 3",
        SEQUENCE_ITEM, not_an_element("GreaterThanOp"), not_a_pair("GreaterThanOp")]),
]


@pytest.mark.parametrize("label, index, lines", WRONG_INDICES, ids=[c[0] for c in WRONG_INDICES])
@pytest.mark.parametrize("function", [tv.sum, tv.prod])
def test_wrong_index_reports_every_variant(m, function, label, index, lines):
    # The index is converted before the operand, so a wrong operand changes nothing.
    for operand in (m.a, "a"):
        with pytest.raises(TypeError) as excinfo:
            function(index(m), operand)
        assert message(excinfo) == "\n".join(lines)


@pytest.mark.parametrize("function", [tv.sum, tv.prod])
def test_empty_index_is_refused(m, function):
    for index in ([], (), range(0)):
        with pytest.raises(tv.ModelingError) as excinfo:
            function(index, m.a)
        assert message(excinfo) == "the index of a reduction must not be empty"


@pytest.mark.parametrize("function", [tv.sum, tv.prod])
def test_index_too_long_to_walk_is_refused(m, function):
    # The longest accepted nest stays usable; one more item is refused when built.
    longest = function([m.i] * 2000, m.a)
    assert str(longest + 1).endswith(" + 1")
    with pytest.raises(RecursionError, match="nested too deeply"):
        function([m.i] * 2001, m.a)


def test_conditions_must_not_hold_decision_variables(m):
    i, j = m.i, m.j
    on_x = m.z[i] >= 1
    refused = [
        lambda: tv.sum((i, on_x), m.a),
        lambda: tv.prod((i, on_x), m.a),
        lambda: tv.sum([(i, on_x), j], m.a),
        lambda: tv.sum([i, (j, m.x == 1)], m.a),
        lambda: tv.sum((i, (i > 0) & on_x), m.a),
        lambda: tv.sum((i, (i > 0) | on_x), m.a),
        lambda: tv.sum((i, on_x ^ (i > 0)), m.a),
    ]
    for build in refused:
        with pytest.raises(tv.ModelingError) as excinfo:
            build()
        assert message(excinfo) == "the condition expression contains a decision variable"
    # Both arguments are converted before any condition is checked.
    for function in (tv.sum, tv.prod):
        with pytest.raises(TypeError) as excinfo:
            function((i, on_x), "a")
        assert message(excinfo) == "argument 'operand': " + NO_VARIABLE


# ---------------------------------------------------------------- classes

@pytest.mark.parametrize("cls", ["AbsOp", "CeilOp", "LnOp", "Log2Op", "AddOp", "MulOp",
                                 "MinOp", "MaxOp", "SumOp", "ProdOp"])
def test_operator_classes_have_no_constructor(m, cls):
    for args, kwargs in [((), {}), ((m.a,), {}), ((), {"terms": [m.a]})]:
        with pytest.raises(TypeError) as excinfo:
            getattr(tv, cls)(*args, **kwargs)
        assert message(excinfo) == "No constructor defined for " + cls


def test_function_docs():
    for function, signature in [(tv.abs, "(operand)"), (tv.ceil, "(operand)"),
                                (tv.ln, "(operand)"), (tv.log2, "(operand)"),
                                (tv.min, "(*operands)"), (tv.max, "(*operands)"),
                                (tv.sum, "(index, operand)"), (tv.prod, "(index, operand)")]:
        assert function.__text_signature__ == signature
        assert function.__doc__.endswith("\n")
    assert tv.abs.__doc__.splitlines()[:5] == [
        "Create the `AbsOp` object from the expression.", "", "Args", "-----",
        "`operand`: An operand of the abs operator."]
    assert "- `operand`: An operand of the log2 operator." in tv.log2.__doc__
    assert tv.min.__doc__.startswith("Create the `MinOp` object from the expression.\n")
    assert "`obj`: The `MaxOp` object whose operands are the inputs." in tv.max.__doc__
    assert tv.sum.__doc__.startswith("Create the `SumOp` object.\n")
    assert tv.prod.__doc__.startswith("Create the `ProdOp` object.\n")
