"""replace: the top-down walk, what the replacer is handed, what it may answer
at each position, and how failures travel."""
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
    m.p2 = tv.Placeholder("p", ndim=2)
    m.i = tv.Element("i", belong_to=(0, m.N))
    m.j = tv.Element("j", belong_to=(0, m.N))
    m.xb = tv.BinaryVar("xb")
    m.xs = tv.BinaryVar("xs", shape=[m.N, m.N])
    return m


def name_of(node):
    if hasattr(node, "name"):
        return f"{type(node).__name__}:{node.name}"
    return f"{type(node).__name__}:{node}"


class Recorder:
    """The identity replacer, recording what it is handed."""

    def __init__(self):
        self.calls = []

    def __call__(self, node):
        self.calls.append(name_of(node))
        return node


def test_identity_walks_every_position_in_pre_order(m):
    target = tv.sum(m.i, m.x[m.i] * m.a) + tv.abs(m.b) + tv.ArrayLength(m.x, 0)
    rec = Recorder()
    result = tv.replace(target, rec)
    assert tv.is_same(result, target)
    assert type(result) is tv.AddOp
    assert rec.calls == [
        "AddOp:sum(i in [0..N), x[i] * a) + |b| + len(x, 0)",
        "SumOp:sum(i in [0..N), x[i] * a)",
        "Element:i",  # the index, a typed position
        "MulOp:x[i] * a",
        "Subscript:x[i]",
        "Placeholder:x",  # the subscript's variable, a typed position
        "Element:i",
        "Placeholder:a",
        "AbsOp:|b|",
        "Placeholder:b",
        "ArrayLength:len(x, 0)",
        "Placeholder:x",  # the array, a typed position
    ]


def test_identity_drops_the_latex_of_rebuilt_nodes(m):
    s = m.x[m.i]
    s.set_latex("S")
    a = tv.Placeholder("a", latex="A")
    length = tv.ArrayLength(m.x, 0, latex="L", description="len")
    power = a ** 2
    power.set_latex("P")
    result = tv.replace(s + power + length, lambda n: n)
    assert result._repr_latex_() == "$$\\displaystyle x_{i} + A^{2} + L$$"


def test_a_replaced_root_is_the_only_call(m):
    calls = []

    def replacer(node):
        calls.append(node)
        return m.b

    result = tv.replace(m.a + m.xb, replacer)
    assert len(calls) == 1
    assert type(result) is tv.Placeholder and result.name == "b"


def test_leaves_take_every_answer(m):
    def to_binary(node):
        return m.xb if isinstance(node, tv.Placeholder) else node

    result = tv.replace(m.xb + m.a + 1, to_binary)
    assert [name_of(t) for t in result.terms] == ["BinaryVar:xb", "BinaryVar:xb", "NumberLit:1"]

    result = tv.replace(m.xb + m.a + 1, lambda n: 0 if tv.is_same(n, m.a) else n)
    assert str(result) == "xb + 0 + 1"

    result = tv.replace(m.xb + m.a + 1, lambda n: m.a + m.b if tv.is_same(n, m.a) else n)
    assert len(result.terms) == 3
    assert type(result.terms[1]) is tv.AddOp


def test_typed_positions_keep_their_class(m):
    def to_binary(node):
        return m.xs if isinstance(node, tv.Placeholder) and node.name == "p" else node

    with pytest.raises(TypeError) as info:
        tv.replace(m.p2[m.i, m.j] + 1, to_binary)
    assert str(info.value) == "'BinaryVar' object cannot be converted to 'Placeholder'"

    def whole_subscript(node):
        return m.xs[m.i, m.j] if tv.is_same(node, m.p2[m.i, m.j]) else node

    result = tv.replace(m.p2[m.i, m.j] + 1, whole_subscript)
    assert tv.is_same(result, m.xs[m.i, m.j] + 1)


def test_decision_variable_and_array_positions(m):
    rec = Recorder()
    target = m.xs[m.i, m.j] + tv.ArrayLength(m.p2[m.i], 0)
    assert tv.is_same(tv.replace(target, rec), target)
    assert rec.calls == [
        "AddOp:xs[i, j] + len(p[i], 0)",
        "Subscript:xs[i, j]",
        "BinaryVar:xs",  # the subscript's variable, a typed position
        "Element:i",
        "Element:j",
        "ArrayLength:len(p[i], 0)",
        "Subscript:p[i]",  # the array, a typed position: handed over whole
    ]

    other = tv.IntegerVar("other", shape=[m.N, m.N], lower_bound=0, upper_bound=3)
    def is_xs(n):
        return isinstance(n, tv.BinaryVar) and n.name == "xs"

    result = tv.replace(target, lambda n: other if is_xs(n) else n)
    assert tv.is_same(result, other[m.i, m.j] + tv.ArrayLength(m.p2[m.i], 0))

    with pytest.raises(TypeError) as info:
        tv.replace(target, lambda n: m.p2 if is_xs(n) else n)
    assert str(info.value) == "failed to convert into decision var"
    with pytest.raises(TypeError) as info:
        tv.replace(target, lambda n: m.x if isinstance(n, tv.Subscript) and n.ndim == 1 else n)
    assert str(info.value) == "'Placeholder' object cannot be converted to 'Subscript'"


@pytest.mark.parametrize("label, build, message", [
    ("leaf", lambda m: m.a + m.b, "failed to convert into expression."),
    ("index of a sum", lambda m: tv.sum(m.i, m.x[m.i]),
     "'NoneType' object cannot be converted to 'Element'"),
    ("variable of a subscript", lambda m: m.x[m.i] + 1,
     "'NoneType' object cannot be converted to 'Placeholder'"),
])
def test_none_fails_at_the_first_leaf_or_typed_position(m, label, build, message):
    calls = []

    def none(node):
        calls.append(name_of(node))

    with pytest.raises(TypeError) as info:
        tv.replace(build(m), none)
    assert str(info.value) == message


def test_exceptions_at_inner_nodes_mean_not_replaced(m):
    def leaves_only(node):
        if isinstance(node, (tv.NumberLit, tv.Placeholder, tv.Element, tv.BinaryVar)):
            return node
        raise ValueError("inner node")

    target = tv.sum((m.i, m.i != 2), m.x[m.i] * m.a) + tv.abs(m.b) * m.xb
    assert tv.is_same(tv.replace(target, leaves_only), target)


def test_exceptions_at_leaves_propagate(m):
    def failing(node):
        if isinstance(node, tv.Placeholder):
            raise ValueError("no placeholders")
        return node

    with pytest.raises(ValueError, match="no placeholders"):
        tv.replace(m.a + m.xb, failing)


@pytest.mark.parametrize("exception", [KeyboardInterrupt, SystemExit, MemoryError])
def test_fatal_exceptions_end_the_walk_at_inner_nodes(m, exception):
    calls = []

    def interrupting(node):
        calls.append(name_of(node))
        if isinstance(node, tv.AddOp):
            raise exception
        return node

    with pytest.raises(exception):
        tv.replace(m.a + m.xb, interrupting)
    assert calls == ["AddOp:a + xb"]


def test_conditions(m):
    target = tv.sum((m.i, m.i != 2), m.x[m.i])

    def swap_condition(node):
        if isinstance(node, tv.NotEqualOp):
            return m.i != 3
        return node

    result = tv.replace(target, swap_condition)
    assert tv.is_same(result, tv.sum((m.i, m.i != 3), m.x[m.i]))

    # A condition answered with something that is no condition is not replaced.
    result = tv.replace(target, lambda n: 1 if isinstance(n, tv.NotEqualOp) else n)
    assert tv.is_same(result, target)


def test_sum_becomes_product(m):
    target = tv.sum(m.i, m.x[m.i])
    result = tv.replace(target, lambda n: tv.prod(m.i, m.x[m.i]) if isinstance(n, tv.SumOp)
                        else n)
    assert type(result) is tv.ProdOp


@pytest.mark.parametrize("label, build, replace_with, message", [
    ("decision variable under a unary operator", lambda m: tv.abs(m.a) + m.xb,
     lambda m: m.xb, "the operand of the unary op contains a decision variable"),
    ("decision variable as an exponent", lambda m: m.b ** m.a,
     lambda m: m.xb, "the exponent contains a decision variable"),
    ("decision variable in a modulo", lambda m: m.a % m.b,
     lambda m: m.xb, "the modulo op contains a decision variable"),
    ("decision variable in a subscript", lambda m: m.x[m.a],
     lambda m: m.xb, "a subscript contains a decision variable"),
])
def test_rebuilds_run_the_model_checks(m, label, build, replace_with, message):
    new = replace_with(m)

    def replacer(node):
        return new if tv.is_same(node, m.a) else node

    with pytest.raises(tv.ModelingError) as info:
        tv.replace(build(m), replacer)
    assert str(info.value) == message


def test_array_length_keeps_or_rebuilds(m):
    length = tv.ArrayLength(m.x, 0, description="d")
    kept = tv.replace(length, lambda n: n)
    assert kept.description == "d"
    y = tv.Placeholder("y", ndim=1)
    rebuilt = tv.replace(length, lambda n: y if isinstance(n, tv.Placeholder) else n)
    assert rebuilt.description is None
    assert tv.is_same(rebuilt, tv.ArrayLength(y, 0))


def test_objects_handed_out_are_fresh(m):
    def mutating(node):
        if hasattr(node, "set_latex"):
            node.set_latex("changed")
        return node

    target = m.a + m.b
    before = target._repr_latex_()
    result = tv.replace(target, mutating)
    assert target._repr_latex_() == before
    # Leaves came back from the replacer with their new LaTeX.
    assert result._repr_latex_() == "$$\\displaystyle changed + changed$$"


@pytest.mark.parametrize("inner_answer", ["itself", "raise"])
def test_objects_the_replacer_keeps_stay_whole(m, inner_answer):
    # Each node is lent to the replacer and taken back after the call; an
    # object it keeps (in a list, or through a traceback) must stay readable.
    kept = []

    def keeping(node):
        kept.append((node, str(node)))
        if inner_answer == "raise" and not isinstance(
                node, (tv.NumberLit, tv.Placeholder, tv.Element, tv.BinaryVar)):
            raise ValueError("inner node")
        return node

    target = tv.sum((m.i, m.i != 2), m.x[m.i] * m.a) + tv.abs(m.b) * m.xb
    result = tv.replace(target, keeping)
    assert tv.is_same(result, target)
    assert len(kept) > 8
    for node, text in kept:
        assert str(node) == text


def test_a_handed_node_given_new_latex_is_weighed_as_an_answer(m):
    # A subscript's LaTeX takes part in its equality: the relabelled node
    # replaces the original and nothing below it is walked.
    calls = []

    def relabel(node):
        calls.append(name_of(node))
        if isinstance(node, tv.Subscript):
            node.set_latex("x_*")
        return node

    result = tv.replace(m.x[m.i] + m.a, relabel)
    assert calls == ["AddOp:x[i] + a", "Subscript:x[i]", "Placeholder:a"]
    assert result._repr_latex_() == "$$\\displaystyle x_* + a$$"

    # Other inner nodes ignore LaTeX in equality: still not replaced, rebuilt
    # from their children without it.
    def relabel_sum(node):
        if isinstance(node, tv.AddOp):
            node.set_latex("S")
        return node

    result = tv.replace(m.a + m.b, relabel_sum)
    assert result._repr_latex_() == "$$\\displaystyle a + b$$"


def test_deep_nests_are_walked_whole(m):
    # Each level is handed out without copying the levels below it.
    target = tv.prod([m.i] * 1500, m.x[m.i])
    handed = []
    result = tv.replace(target, lambda n: handed.append(type(n).__name__) or n)
    assert tv.is_same(result, target)
    assert handed.count("ProdOp") == 1500
    assert handed.count("Element") == 1501  # every index, and the subscript


def test_number_target(m):
    result = tv.replace(3, lambda n: n)
    assert type(result) is tv.NumberLit
    assert tv.is_same(result, 3)


@pytest.mark.parametrize("target", [
    lambda m: m.x, lambda m: m.a == 1, lambda m: m.xs[:, 0], lambda m: "a", lambda m: None,
])
def test_unsupported_targets(m, target):
    with pytest.raises(TypeError) as info:
        tv.replace(target(m), lambda n: n)
    assert str(info.value) == "argument 'target' must be an expression or a Problem"
    with pytest.raises(TypeError) as info:
        tv.replace(target(m), 1)
    assert str(info.value) == "argument 'replacer': replacer must be callable"


def test_arguments(m):
    assert tv.is_same(tv.replace(replacer=lambda n: n, target=m.a), m.a)
    with pytest.raises(TypeError, match=r"^replace\(\) missing 1 required positional argument: "
                                        r"'replacer'$"):
        tv.replace(m.a)
