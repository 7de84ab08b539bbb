"""The degree predicates: is_linear, is_quadratic, is_higher_order and
is_dynamic_degree."""
import pytest

import tarvolin as tv


@pytest.fixture(scope="module")
def m():
    """A small model: decision variables x, y (scalar and over N), placeholders
    a, n, c (over N), and elements i over [0..N) and e over the set E."""
    class M:
        pass

    m = M()
    m.N = tv.Placeholder("N")
    m.E = tv.Placeholder("E", ndim=1)
    m.a = tv.Placeholder("a")
    m.n = tv.Placeholder("n")
    m.c = tv.Placeholder("c", ndim=1)
    m.x = tv.BinaryVar("x")
    m.y = tv.BinaryVar("y")
    m.xs = tv.BinaryVar("xs", shape=[m.N])
    m.ys = tv.BinaryVar("ys", shape=[m.N])
    m.i = tv.Element("i", belong_to=(0, m.N))
    m.k = tv.Element("k", belong_to=(0, 3))
    m.e = tv.Element("e", belong_to=m.E)
    return m


# (label, builder, is_linear, is_quadratic, is_higher_order, is_dynamic_degree)
CASES = [
    ("variable", lambda m: m.x, True, False, False, False),
    ("affine", lambda m: 2 * m.x + 3, True, False, False, False),
    ("sum of c[i] x[i]", lambda m: tv.sum(m.i, m.c[m.i] * m.xs[m.i]), True, False, False, False),
    ("subscripted variable", lambda m: m.xs[m.i], True, False, False, False),
    ("product of two", lambda m: m.x * m.y, False, True, False, False),
    ("square", lambda m: m.x ** 2, False, True, False, False),
    ("sum of x[i] y[i]", lambda m: tv.sum(m.i, m.xs[m.i] * m.ys[m.i]), False, True, False, False),
    ("cube", lambda m: m.x ** 3, False, False, True, False),
    ("product over a literal range", lambda m: tv.prod(m.k, m.xs[m.k]), False, False, True, False),
    ("constant placeholder", lambda m: m.a, False, False, False, False),
    ("constant expression", lambda m: m.a * m.n + 1, False, False, False, False),
    ("placeholder power", lambda m: m.a ** m.n, False, False, False, True),
    ("product over [0..N)", lambda m: tv.prod(m.i, m.xs[m.i]), False, False, False, True),
    ("product over a set", lambda m: tv.prod(m.e, m.x), False, False, False, True),
    # Dynamic parts of a term reach the whole expression.
    ("dynamic factor", lambda m: m.x * m.a ** m.n, False, False, False, True),
    ("dynamic term", lambda m: tv.prod(m.e, m.x) + m.y, False, False, False, True),
    # A fractional power of a decision variable is no polynomial.
    ("square root", lambda m: m.x ** 0.5, False, False, False, False),
    ("root of a product", lambda m: (m.x * m.y) ** 0.5, False, False, False, False),
    # A fractional power of data keeps the expression's degree.
    ("root of data times x", lambda m: m.a ** 0.5 * m.x, True, False, False, False),
    ("modulo of data", lambda m: m.a % m.n, False, False, False, False),
    ("min of data times x", lambda m: tv.min(m.a, m.n) * m.x, True, False, False, False),
    ("unary of data times x", lambda m: tv.abs(m.a) * m.x * m.y, False, True, False, False),
]


@pytest.mark.parametrize("label, build, linear, quadratic, higher, dynamic", CASES,
                         ids=[c[0] for c in CASES])
def test_predicates(m, label, build, linear, quadratic, higher, dynamic):
    expr = build(m)
    assert tv.is_linear(expr) is linear
    assert tv.is_quadratic(expr) is quadratic
    assert tv.is_higher_order(expr) is higher
    assert tv.is_dynamic_degree(expr) is dynamic


@pytest.mark.parametrize("value", [1, 1.5, -3, True])
def test_python_numbers_are_constants(value):
    assert tv.is_linear(value) is False
    assert tv.is_quadratic(value) is False
    assert tv.is_higher_order(value) is False
    assert tv.is_dynamic_degree(value) is False


@pytest.mark.parametrize("name", ["is_linear", "is_quadratic", "is_higher_order",
                                  "is_dynamic_degree"])
def test_argument_errors(m, name):
    f = getattr(tv, name)
    assert f(expr=m.x) is f(m.x)
    for bad in ["x", None, [m.x], m.x == 1, m.c, m.xs]:
        with pytest.raises(TypeError) as info:
            f(bad)
        assert str(info.value) == "argument 'expr': failed to convert into expression."
    with pytest.raises(TypeError, match=rf"^{name}\(\) missing 1 required positional argument: 'expr'$"):
        f()
    with pytest.raises(TypeError, match=r"takes 1 positional argument but 2 were given"):
        f(m.x, m.y)
    with pytest.raises(TypeError, match=r"unexpected keyword argument 'other'"):
        f(m.x, other=1)


def test_dummy_indexed_variable_keeps_its_modeling_error(m):
    with pytest.raises(tv.ModelingError) as info:
        tv.is_linear(m.xs[:])
    assert str(info.value) == (
        "dummy indexed BinaryVar with name 'xs' must be called the `sum` or `prod` method "
        "to be converted into an expression.")
