"""str, repr and _repr_latex_ of expressions and conditions built from Python:
one table of nodes in the three modes."""
import pytest

import tarvolin as tv

N = tv.Placeholder("N")
E = tv.Placeholder("E", ndim=1)
a, b, c = tv.Placeholder("a"), tv.Placeholder("b"), tv.Placeholder("c")
x, y = tv.Placeholder("x"), tv.Placeholder("y")
xs = tv.Placeholder("x", ndim=1)
p2 = tv.Placeholder("p", ndim=2)
i = tv.Element("i", belong_to=(0, N))
e = tv.Element("e", belong_to=E)

PA = "Placeholder(name='a', ndim=0)"
PB = "Placeholder(name='b', ndim=0)"
PX = "Placeholder(name='x', ndim=0)"
PY = "Placeholder(name='y', ndim=0)"

# (label, node, str, repr or None when not checked, LaTeX without the $$ wrapping)
CASES = [
    ("float literal", lambda: tv.NumberLit(2.0), "2", "NumberLit(value=2)", "2"),
    ("negative literal", lambda: tv.NumberLit(-3), "-3", "NumberLit(value=-3)", "(-3)"),
    ("large float without exponent", lambda: tv.NumberLit(1e16), "10000000000000000",
     "NumberLit(value=10000000000000000)", "10000000000000000"),
    ("small float without exponent", lambda: tv.NumberLit(1e-7), "0.0000001",
     "NumberLit(value=0.0000001)", "0.0000001"),
    ("negative zero", lambda: tv.NumberLit(-0.0), "-0", "NumberLit(value=-0)", "(-0)"),
    ("placeholder with latex and description",
     lambda: tv.Placeholder("a", ndim=1, latex="A", description="data"), "a",
     "Placeholder(name='a', ndim=1, latex='A', description='data')", "A"),
    ("element over a range", lambda: i, "i",
     "Element(name='i', belong_to=(NumberLit(value=0), Placeholder(name='N', ndim=0)))", "i"),
    ("element over a placeholder", lambda: tv.Element("e", belong_to=p2), "e",
     "Element(name='e', belong_to=Placeholder(name='p', ndim=2))", "e"),
    ("binary variable", lambda: tv.BinaryVar("x", shape=[124]), "x",
     "BinaryVar(name='x', shape=[NumberLit(value=124)])", "x"),
    ("integer variable", lambda: tv.IntegerVar("x", shape=[124], lower_bound=0, upper_bound=2),
     "x", "IntegerVar(name='x', shape=[NumberLit(value=124)], lower_bound=NumberLit(value=0), "
     "upper_bound=NumberLit(value=2))", "x"),
    ("subscript", lambda: p2[123], "p[123]", "Placeholder(name='p', ndim=2)[NumberLit(value=123)]",
     "p_{123}"),
    ("subscript with two indices", lambda: p2[i, e], "p[i, e]", None, "p_{i, e}"),
    ("array length", lambda: tv.ArrayLength(xs, 0), "len(x, 0)",
     "ArrayLength(array=Placeholder(name='x', ndim=1), axis=0)", "\\mathrm{len}\\left(x, 0\\right)"),
    ("difference", lambda: x - y, "x - y", f"{PX} - {PY}", "x - y"),
    ("negative literal term", lambda: x - 1, "x - 1", f"{PX} + NumberLit(value=-1)", "x - 1"),
    ("negative coefficient", lambda: x - 2 * y, "x - 2 * y",
     f"{PX} + NumberLit(value=-2) * {PY}", "x - 2 \\cdot y"),
    ("negated first term", lambda: -x + y, "- x + y", f"- {PX} + {PY}", "- x + y"),
    ("small negative float term", lambda: x - 1e-7, "x - 0.0000001",
     f"{PX} + NumberLit(value=-0.0000001)", "x - 0.0000001"),
    ("float coefficient -1.0", lambda: x + (-1.0) * y, "x - y", f"{PX} - {PY}", "x - y"),
    ("float coefficient", lambda: x + tv.NumberLit(-0.5) * y, "x - 0.5 * y",
     f"{PX} + NumberLit(value=-0.5) * {PY}", "x - 0.5 \\cdot y"),
    ("standalone negation", lambda: -y, "- y", f"- {PY}", "- y"),
    ("sum in a product", lambda: (a + b) * c, "(a + b) * c", None,
     "\\left(a + b\\right) \\cdot c"),
    ("product as a base", lambda: (a * b) ** 2, "(a * b) ** 2", None,
     "\\left(a \\cdot b\\right)^{2}"),
    ("power as an exponent", lambda: a ** (b ** 2), "a ** (b ** 2)", None, "a^{b^{2}}"),
    ("sum as an exponent", lambda: x ** (a + b), "x ** (a + b)", None, "x^{a + b}"),
    ("modulo", lambda: a % b, "a % b", f"{PA} % {PB}", "a \\bmod b"),
    ("absolute value", lambda: tv.abs(a + b), "|a + b|", f"abs({PA} + {PB})",
     "\\left| a + b \\right|"),
    ("ceiling", lambda: tv.ceil(a), "ceil(a)", None, "\\left\\lceil a \\right\\rceil"),
    ("floor", lambda: tv.floor(a ** 2), "floor(a ** 2)", None,
     "\\left\\lfloor a^{2} \\right\\rfloor"),
    ("power under ln", lambda: tv.ln(x ** 2), "ln(x ** 2)", None, "\\ln \\left(x^{2}\\right)"),
    ("log10", lambda: tv.log10(a * b), "log10(a * b)", None, "\\log_{10} \\left(a \\cdot b\\right)"),
    ("log2", lambda: tv.log2(a), "log2(a)", None, "\\log_{2} a"),
    ("minimum", lambda: tv.min(a + b, c), "min(a + b, c)", None,
     "\\min\\left(a + b, c\\right)"),
    ("maximum", lambda: tv.max(a, b * c), "max(a, b * c)", None,
     "\\max\\left(a, b \\cdot c\\right)"),
    ("sum over a range", lambda: tv.sum(i, xs[i] + 1), "sum(i in [0..N), (x[i] + 1))", None,
     "\\sum_{i = 0}^{N - 1} \\left(x_{i} + 1\\right)"),
    ("sum with a condition", lambda: tv.sum((i, i != 2), xs[i]),
     "sum(i in [0..N) s.t. i != 2, x[i])", None,
     "\\sum_{\\substack{i = 0\\\\i \\neq 2}}^{N - 1} x_{i}"),
    ("power in a sum's condition", lambda: tv.sum((i, i != a ** 2), xs[i]),
     "sum(i in [0..N) s.t. i != (a ** 2), x[i])", None,
     "\\sum_{\\substack{i = 0\\\\i \\neq \\left(a^{2}\\right)}}^{N - 1} x_{i}"),
    ("power in a condition of its own", lambda: i != a ** 2, "i != a ** 2", None,
     "i \\neq a^{2}"),
    ("sum over a set", lambda: tv.sum(e, xs[e]), "sum(e in E, x[e])", None,
     "\\sum_{e \\in E} x_{e}"),
    ("product over a literal range", lambda: tv.prod(tv.Element("k", belong_to=(0, 10)), a),
     "prod(k in [0..10), a)", None, "\\prod_{k = 0}^{9} a"),
    ("sum as a base", lambda: tv.sum(i, xs[i]) ** 2, "(sum(i in [0..N), x[i])) ** 2", None,
     "\\left(\\sum_{i = 0}^{N - 1} x_{i}\\right)^{2}"),
    ("sum as a factor", lambda: c * tv.sum(i, xs[i]), "c * sum(i in [0..N), x[i])", None,
     "c \\cdot \\sum_{i = 0}^{N - 1} x_{i}"),
    ("comparison", lambda: a + b <= c, "a + b <= c", f"{PA} + {PB} <= Placeholder(name='c', ndim=0)",
     "a + b \\leq c"),
    ("nested logical operations", lambda: (a == 1) & ((b == 2) | (c == 3)),
     "a == 1 and b == 2 or c == 3",
     f"{PA} == NumberLit(value=1) & {PB} == NumberLit(value=2) | "
     "Placeholder(name='c', ndim=0) == NumberLit(value=3)",
     "a = 1 \\land b = 2 \\lor c = 3"),
    ("exclusive or", lambda: (a != 1) ^ (b > 2), "a != 1 xor b > 2",
     f"{PA} != NumberLit(value=1) ^ {PB} > NumberLit(value=2)", "a \\neq 1 \\oplus b > 2"),
]


@pytest.mark.parametrize("label, build, text, representation, latex", CASES,
                         ids=[c[0] for c in CASES])
def test_three_modes(label, build, text, representation, latex):
    node = build()
    assert str(node) == text
    if representation is not None:
        assert repr(node) == representation
    if isinstance(node, tv.NumberLit):
        assert node._repr_latex_() == latex
    else:
        assert node._repr_latex_() == "$$\\displaystyle " + latex + "$$"


def test_custom_latex_of_a_child_and_of_the_node():
    s = a + b
    s.set_latex("S")
    power = s ** 2
    assert str(power) == "(a + b) ** 2"
    assert power._repr_latex_() == "$$\\displaystyle S^{2}$$"
    power.set_latex("P")
    assert power._repr_latex_() == "$$\\displaystyle P$$"
    power.set_latex(None)
    assert power._repr_latex_() == "$$\\displaystyle S^{2}$$"


def test_subscript_latex_replaces_the_whole_text():
    s = p2[i, e]
    s.set_latex("P_{ie}")
    assert s._repr_latex_() == "$$\\displaystyle P_{ie}$$"
    assert str(s) == "p[i, e]"
    assert repr(s) == repr(p2[i, e])
