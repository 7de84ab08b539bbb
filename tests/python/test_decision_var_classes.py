"""The five decision-variable classes: construction and its argument errors,
bounds, attributes, subscripting into subscripts and dummy-indexed variables,
text, LaTeX and truth value."""
import pytest
from helpers import raises

import tarvolin as tv

BOUNDED = [tv.IntegerVar, tv.ContinuousVar, tv.SemiIntegerVar, tv.SemiContinuousVar]
ALL_CLASSES = [tv.BinaryVar] + BOUNDED

# The phrase each bounded class's dimension messages name it by (lower, upper).
BOUND_PHRASES = {
    tv.IntegerVar: ("an integer variable", "an integer variable"),
    tv.ContinuousVar: ("a continuous variable", "a continuous variable"),
    tv.SemiIntegerVar: ("a semi-integer variable", "a semi-integer integer variable"),
    tv.SemiContinuousVar: ("a semi-continuous variable", "a semi-continuous variable"),
}


def make(cls, name="x", **kwargs):
    """A variable of the class; bounded classes get the bounds 0 and 1 unless given."""
    if cls is not tv.BinaryVar:
        kwargs.setdefault("lower_bound", 0)
        kwargs.setdefault("upper_bound", 1)
    return cls(name, **kwargs)


@pytest.fixture
def N():
    return tv.Placeholder("N")


# ---------------------------------------------------------------- construction

@pytest.mark.parametrize("cls", ALL_CLASSES)
def test_a_scalar_variable(cls):
    x = make(cls, "z")
    assert type(x) is cls
    assert (x.name, x.ndim, x.shape, x.description) == ("z", 0, (), "")


@pytest.mark.parametrize("cls", ALL_CLASSES)
@pytest.mark.parametrize("shape", [None, (), []])
def test_an_empty_shape_is_a_scalar(cls, shape):
    assert make(cls, shape=shape).ndim == 0


@pytest.mark.parametrize("cls", ALL_CLASSES)
@pytest.mark.parametrize("shape", [[2, 2], (2, 2)])
def test_shape_entries_come_back_as_number_literals(cls, shape):
    x = make(cls, shape=shape)
    assert x.ndim == 2
    assert [(type(e).__name__, e.value) for e in x.shape] == [("NumberLit", 2)] * 2


def test_shape_entries_of_other_kinds(N):
    x = tv.BinaryVar("x", shape=[N, 2.5, tv.ArrayLength(tv.Placeholder("a", ndim=1), 0)])
    kinds = [type(e).__name__ for e in x.shape]
    assert kinds == ["Placeholder", "NumberLit", "ArrayLength"]
    assert x.shape[0].name == "N"
    assert x.shape[1].value == 2.5


def test_each_read_of_shape_is_new(N):
    x = tv.BinaryVar("x", shape=[N, 3])
    first, second = x.shape, x.shape
    assert first is not second
    assert all(a is not b for a, b in zip(first, second))
    assert [e.name for e in first[:1]] == [e.name for e in second[:1]]


def test_name_description_and_latex_are_stored_as_given():
    x = tv.BinaryVar(name="", latex="", description="a variable")
    assert x.name == ""
    assert x.description == "a variable"
    assert x._repr_latex_() == "$$\\displaystyle $$"
    assert tv.BinaryVar("y", latex=None)._repr_latex_() == "$$\\displaystyle y$$"


@pytest.mark.parametrize("call,message", [
    (lambda: tv.BinaryVar(), "BinaryVar.__new__() missing 1 required positional argument: 'name'"),
    (lambda: tv.ContinuousVar("x"),
     "ContinuousVar.__new__() missing 2 required keyword-only arguments: 'lower_bound' and "
     "'upper_bound'"),
    (lambda: tv.ContinuousVar("x", lower_bound=0),
     "ContinuousVar.__new__() missing 1 required keyword-only argument: 'upper_bound'"),
    (lambda: tv.SemiIntegerVar(upper_bound=1),
     "SemiIntegerVar.__new__() missing 1 required positional argument: 'name'"),
    (lambda: tv.BinaryVar("x", [2]),
     "BinaryVar.__new__() takes 1 positional argument but 2 were given"),
    (lambda: tv.IntegerVar("x", 0, 1),
     "IntegerVar.__new__() takes 1 positional argument but 3 were given"),
    (lambda: tv.BinaryVar("x", lower_bound=0),
     "BinaryVar.__new__() got an unexpected keyword argument 'lower_bound'"),
    (lambda: tv.BinaryVar("x", name="y"),
     "BinaryVar.__new__() got multiple values for argument 'name'"),
    # Binding comes before any conversion.
    (lambda: tv.ContinuousVar(1),
     "ContinuousVar.__new__() missing 2 required keyword-only arguments: 'lower_bound' and "
     "'upper_bound'"),
])
def test_argument_binding_errors(call, message):
    raises(TypeError, message, call)


@pytest.mark.parametrize("cls", ALL_CLASSES)
@pytest.mark.parametrize("kwargs,message", [
    ({"name": 1}, "argument 'name': 'int' object cannot be converted to 'PyString'"),
    ({"shape": "ab"}, "argument 'shape': Can't extract `str` to `Vec`"),
    ({"shape": 3}, "argument 'shape': 'int' object cannot be converted to 'Sequence'"),
    ({"shape": {2: 2}}, "argument 'shape': 'dict' object cannot be converted to 'Sequence'"),
    ({"shape": {2}}, "argument 'shape': 'set' object cannot be converted to 'Sequence'"),
    ({"shape": (n for n in [2])},
     "argument 'shape': 'generator' object cannot be converted to 'Sequence'"),
    ({"shape": [2, None, 3]}, "argument 'shape': failed to convert into expression."),
    ({"shape": ["a"]}, "argument 'shape': failed to convert into expression."),
    ({"latex": 1}, "argument 'latex': 'int' object cannot be converted to 'PyString'"),
    ({"description": 1.5},
     "argument 'description': 'float' object cannot be converted to 'PyString'"),
])
def test_argument_conversion_errors(cls, kwargs, message):
    kwargs = dict(kwargs)
    name = kwargs.pop("name", "x")
    raises(TypeError, message, lambda: make(cls, name, **kwargs))


@pytest.mark.parametrize("cls", ALL_CLASSES)
def test_shape_entries_that_are_not_scalars(cls):
    a = tv.Placeholder("a", ndim=1)
    w = tv.BinaryVar("w", shape=[2])
    for entry in (a, w):
        raises(TypeError, "argument 'shape': failed to convert into expression.",
               lambda: make(cls, shape=[entry]))
    # A dummy-indexed variable keeps its own error, without the argument prefix.
    raises(tv.ModelingError,
           "dummy indexed BinaryVar with name 'w' must be called the `sum` or `prod` method to "
           "be converted into an expression.",
           lambda: make(cls, shape=[2, w[:]]))


@pytest.mark.parametrize("cls", ALL_CLASSES)
def test_a_decision_variable_is_no_size(cls):
    y = tv.BinaryVar("y")
    raises(tv.ModelingError, "DecisionVar is not allowed in dimension",
           lambda: make(cls, shape=[y + 1]))


def test_a_str_subclass_is_a_name():
    class Name(str):
        pass

    x = tv.BinaryVar(Name("n"), latex=Name("N"), description=Name("d"))
    assert (type(x.name), x.name, x.description) == (str, "n", "d")


def test_shape_entries_are_converted_in_order():
    w = tv.BinaryVar("w", shape=[2])
    raises(TypeError, "argument 'shape': failed to convert into expression.",
           lambda: tv.BinaryVar("x", shape=[None, w[:]]))
    raises(tv.ModelingError,
           "dummy indexed BinaryVar with name 'w' must be called the `sum` or `prod` method to "
           "be converted into an expression.",
           lambda: tv.BinaryVar("x", shape=[w[:], None]))


def test_the_first_failing_argument_is_reported():
    # shape before latex before description
    raises(TypeError, "argument 'shape': 'int' object cannot be converted to 'Sequence'",
           lambda: tv.BinaryVar("x", shape=3, latex=1, description=1))
    raises(TypeError, "argument 'latex': 'int' object cannot be converted to 'PyString'",
           lambda: tv.BinaryVar("x", latex=1, description=1))
    # the bounds are converted after the shape and before latex
    raises(tv.ModelingError, "the input object is not used as the bound of a decision variable",
           lambda: tv.IntegerVar("x", lower_bound=None, upper_bound=1, latex=1))
    raises(TypeError, "argument 'shape': failed to convert into expression.",
           lambda: tv.IntegerVar("x", shape=[None], lower_bound=None, upper_bound=1))


@pytest.mark.parametrize("cls", ALL_CLASSES)
def test_classes_cannot_be_subclassed(cls):
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


# ---------------------------------------------------------------- bounds

@pytest.mark.parametrize("cls", BOUNDED)
def test_number_bounds(cls):
    z = cls("z", lower_bound=-1, upper_bound=0.5)
    lower, upper = z.lower_bound, z.upper_bound
    assert (type(lower).__name__, lower.value) == ("NumberLit", -1)
    assert (type(upper).__name__, upper.value) == ("NumberLit", 0.5)
    assert isinstance(upper.value, float)
    # The order of the bounds is not checked.
    assert cls("x", lower_bound=5, upper_bound=1).lower_bound.value == 5


@pytest.mark.parametrize("cls", BOUNDED)
def test_expression_bounds(cls, N):
    L = tv.Placeholder("L")
    P = tv.Placeholder("P", ndim=3)
    i, j, k = (tv.Element(n, belong_to=N) for n in "ijk")
    x = cls("x", shape=[N], lower_bound=L, upper_bound=P[i, j, k])
    assert type(x.lower_bound) is tv.Placeholder and x.lower_bound.name == "L"
    assert type(x.upper_bound) is tv.Subscript and x.upper_bound.ndim == 0
    assert type(cls("y", lower_bound=0, upper_bound=N + 1).upper_bound) is tv.AddOp


@pytest.mark.parametrize("cls", BOUNDED)
def test_array_bounds(cls, N):
    a = tv.Placeholder("a", ndim=1)
    P = tv.Placeholder("P", ndim=3)
    i = tv.Element("i", belong_to=N)
    x = cls("x", shape=[N], lower_bound=a, upper_bound=a)
    assert type(x.lower_bound) is tv.Placeholder and x.lower_bound.ndim == 1
    y = cls("y", shape=[N, N], lower_bound=0, upper_bound=P[i])
    assert type(y.upper_bound) is tv.Subscript and y.upper_bound.ndim == 2


@pytest.mark.parametrize("cls", BOUNDED)
def test_each_read_of_a_bound_is_new(cls):
    a = tv.Placeholder("a", ndim=1)
    x = cls("x", shape=[3], lower_bound=a, upper_bound=1)
    first = x.lower_bound
    assert first is not x.lower_bound
    first.set_latex("changed")
    assert x.lower_bound._repr_latex_() != first._repr_latex_()


@pytest.mark.parametrize("cls", BOUNDED)
def test_bounds_with_the_wrong_number_of_dimensions(cls, N):
    lower_phrase, upper_phrase = BOUND_PHRASES[cls]
    a = tv.Placeholder("a", ndim=1)
    b = tv.Placeholder("b", ndim=2)

    def lower(bound, var):
        return ("the number of dimensions of a lower bound (= %d) must be equal to zero or the "
                "number of %s (= %d)" % (bound, lower_phrase, var))

    def upper(bound, var):
        return ("the number of dimensions of a upper bound (= %d) must be equal to zero or the "
                "number of %s (= %d)" % (bound, upper_phrase, var))

    raises(tv.ModelingError, lower(1, 0), lambda: cls("x", lower_bound=a, upper_bound=1))
    raises(tv.ModelingError, lower(1, 2),
           lambda: cls("x", shape=[N, N], lower_bound=a, upper_bound=1))
    raises(tv.ModelingError, lower(2, 1),
           lambda: cls("x", shape=[N], lower_bound=b, upper_bound=b))  # lower first
    raises(tv.ModelingError, upper(2, 1),
           lambda: cls("x", shape=[N], lower_bound=a, upper_bound=b))
    raises(tv.ModelingError, upper(1, 0), lambda: cls("x", lower_bound=0, upper_bound=a))


@pytest.mark.parametrize("cls", BOUNDED)
def test_objects_that_are_no_bound(cls, N):
    e = tv.Element("e", belong_to=tv.Placeholder("E", ndim=2))  # one dimension
    f = tv.Element("f", belong_to=tv.Placeholder("F", ndim=3))  # two dimensions
    X = tv.BinaryVar("X", shape=[N, N])
    i = tv.Element("i", belong_to=N)
    for bound in [None, "a", [1], e, f[0], X, X[i], X[:, 0]]:
        raises(tv.ModelingError, "the input object is not used as the bound of a decision variable",
               lambda: cls("x", shape=[N], lower_bound=bound, upper_bound=1))
        raises(tv.ModelingError, "the input object is not used as the bound of a decision variable",
               lambda: cls("x", shape=[N], lower_bound=0, upper_bound=bound))


@pytest.mark.parametrize("cls", BOUNDED)
def test_a_bound_holding_a_decision_variable_is_refused(cls):
    y = tv.BinaryVar("y")
    raises(tv.ModelingError,
           "the lower bound of the decision variable 'x' contains a decision variable",
           lambda: cls("x", lower_bound=y, upper_bound=1))
    raises(tv.ModelingError,
           "the upper bound of the decision variable 'x' contains a decision variable",
           lambda: cls("x", lower_bound=0, upper_bound=2 * y))


def test_binary_variables_have_no_bound_attributes():
    x = tv.BinaryVar("x")
    for name in ("lower_bound", "upper_bound"):
        assert not hasattr(x, name)


@pytest.mark.parametrize("cls", ALL_CLASSES)
def test_attributes_are_read_only(cls):
    x = make(cls)
    for name in ("name", "description", "ndim", "shape"):
        with pytest.raises(AttributeError):
            setattr(x, name, None)


# ---------------------------------------------------------------- subscripting

@pytest.fixture
def x():
    return tv.BinaryVar("x", shape=[2, 3])


@pytest.mark.parametrize("cls", ALL_CLASSES)
def test_subscripts_without_slices(cls):
    x = make(cls, shape=[2, 3])
    for key in [(0, 1), [0, 1]]:
        s = x[key]
        assert type(s) is tv.Subscript
        assert (s.ndim, str(s)) == (0, "x[0, 1]")
    assert (x[0].ndim, str(x[0])) == (1, "x[0]")
    assert type(x[0].variable) is cls
    assert [e.value for e in x[0, 1].subscripts] == [0, 1]


def test_subscript_values_are_not_range_checked(x, N):
    i = tv.Element("i", belong_to=N)
    for key, text in [((5, -1), "x[5, -1]"), ((1.5, 0), "x[1.5, 0]"), ((i, N - 1), "x[i, N - 1]")]:
        assert str(x[key]) == text
    assert str(x[i][0]) == "x[i, 0]"


@pytest.mark.parametrize("key,error,message", [
    ((0, 1, 2), tv.ModelingError,
     "the number of subscripts (= 3) is greater than the dimensionality of the variable `x` (= 2)"),
    ((), tv.ModelingError, "the number of subscripts is zero"),
    ("a", IndexError, "Invalid index: 'a'"),
    (None, IndexError, "Invalid index: None"),
    ((0, "a"), IndexError, "Invalid index: (0, 'a')"),
    ((0, None), IndexError, "Invalid index: (0, None)"),
])
def test_subscript_errors(x, key, error, message):
    raises(error, message, lambda: x[key])


def test_a_subscript_holding_a_decision_variable(x):
    y = tv.IntegerVar("y", lower_bound=0, upper_bound=1)
    # checked before the number of subscripts
    for key in [y, (0, y + 1), (slice(None), y), (y, 0, 1)]:
        raises(tv.ModelingError, "a subscript contains a decision variable", lambda: x[key])


@pytest.mark.parametrize("cls", ALL_CLASSES)
def test_a_scalar_variable_is_not_subscriptable(cls):
    z = make(cls, "z")
    message = "the scalar `%s { name: z }` is not subscriptable" % cls.__name__
    # The scalar check comes before the checks of the key.
    for key in [0, (), tv.BinaryVar("y")]:
        raises(tv.ModelingError, message, lambda: z[key])


def test_subscripting_copies_the_variable(x):
    s = x[0, 1]
    before = s._repr_latex_()
    x.set_latex("X")
    assert s._repr_latex_() == before
    assert x[0, 1]._repr_latex_() != before
    assert str(x) == "x"


# ---------------------------------------------------------------- slices

@pytest.mark.parametrize("key,total", [
    ((slice(None), 1), "sum(__dummy_x_0 in [0..2), x[__dummy_x_0, 1])"),
    ((1, slice(None)), "sum(__dummy_x_1 in [0..3), x[1, __dummy_x_1])"),
    ((slice(1, None), 0), "sum(__dummy_x_0 in [1..2), x[__dummy_x_0, 0])"),
    ((slice(None, 1), 0), "sum(__dummy_x_0 in [0..1), x[__dummy_x_0, 0])"),
    ((slice(0, 2), slice(1, 3)),
     "sum(__dummy_x_0 in [0..2), sum(__dummy_x_1 in [1..3), x[__dummy_x_0, __dummy_x_1]))"),
])
def test_slices_give_dummy_indexed_variables(x, key, total):
    d = x[key]
    assert type(d) is tv.DummyIndexedVar
    assert type(d.sum()) is tv.SumOp
    assert str(d.sum()) == total
    assert type(d.prod()) is tv.ProdOp
    assert str(d.prod()) == total.replace("sum(", "prod(")


def test_dummy_indices(x):
    total = x[:, 1].sum()
    index = total.index
    assert (index.name, index.description) == ("__dummy_x_0", "dummy index at 0 for x")
    assert index._repr_latex_() == "$$\\displaystyle \\ast_{0}$$"
    assert total.condition is None
    assert str(total.operand) == "x[__dummy_x_0, 1]"
    assert str(x[1, :].sum().index) == "__dummy_x_1"
    # Each call builds a new node.
    assert x[:, 1].sum() is not total


def test_a_slice_stop_may_be_an_expression(x, N):
    assert str(x[0:N, 0].sum()) == "sum(__dummy_x_0 in [0..N), x[__dummy_x_0, 0])"
    assert str(x[1, N - 2:].sum()) == "sum(__dummy_x_1 in [N - 2..3), x[1, __dummy_x_1])"


@pytest.mark.parametrize("key,error,message", [
    (slice(None, None, 2), tv.ModelingError,
     "The 0-th subscript of the BinaryVar named 'x' uses a slice with a step `2`. However, "
     "the slice with a step is not supported."),
    (slice(0, 2, 1), tv.ModelingError,
     "The 0-th subscript of the BinaryVar named 'x' uses a slice with a step `1`. However, "
     "the slice with a step is not supported."),
    ((0, slice(None, None, 2.5)), tv.ModelingError,
     "The 1-th subscript of the BinaryVar named 'x' uses a slice with a step `2.5`. However, "
     "the slice with a step is not supported."),
    (slice(2, 2), ValueError, "`Range.start` (= 2) is equal to `Range.end` (= 2)"),
    (slice(3, 1), ValueError, "`Range.start` (= 3) is larger than `Range.end` (= 1)"),
    ((0, slice(3, None)), ValueError, "`Range.start` (= 3) is equal to `Range.end` (= 3)"),
    (slice(float("nan"), None), ValueError, "`Range.start` must not be NaN"),
    ((0, slice(None, float("nan"))), ValueError, "`Range.end` must not be NaN"),
    (slice("a", None), TypeError, "failed to convert into expression."),
    (slice(0, "a"), TypeError, "failed to convert into expression."),
    (slice(0, 1, "a"), TypeError, "failed to convert into expression."),
])
def test_slice_errors(x, key, error, message):
    raises(error, message, lambda: x[key])


def test_slice_bounds_holding_a_decision_variable(x):
    y = tv.BinaryVar("y")
    raises(tv.ModelingError, "the lower bound contains a decision variable", lambda: x[y:2])
    raises(tv.ModelingError, "the upper bound contains a decision variable", lambda: x[0:y])


def test_slices_are_read_in_key_order(x):
    # The step of the first slice is refused before the second slice is read.
    raises(tv.ModelingError,
           "The 0-th subscript of the BinaryVar named 'x' uses a slice with a step `2`. However, "
           "the slice with a step is not supported.",
           lambda: x[::2, 3:1])


def test_an_open_slice_beyond_the_dimensions_is_refused():
    w = tv.BinaryVar("w", shape=[2])
    z = tv.ContinuousVar("z", lower_bound=0, upper_bound=1)
    raises(tv.ModelingError,
           "the number of subscripts (= 2) is greater than the dimensionality of the variable "
           "`w` (= 1)",
           lambda: w[:, :])
    raises(tv.ModelingError,
           "the number of subscripts (= 1) is greater than the dimensionality of the variable "
           "`z` (= 0)",
           lambda: z[:])


def test_keys_that_do_not_match_are_reported_by_sum_and_prod(x):
    raises(tv.ModelingError,
           "the dimensionality of the subscripted variable `x[__dummy_x_0]` must be zero, but "
           "actually 1",
           lambda: x[:].sum())
    raises(tv.ModelingError,
           "the number of subscripts (= 3) is greater than the dimensionality of the variable "
           "`x` (= 2)",
           lambda: x[:, :, 0].prod())
    y = tv.BinaryVar("y")
    raises(tv.ModelingError, "the scalar `BinaryVar { name: y }` is not subscriptable",
           lambda: y[0:3].sum())


def test_a_dummy_indexed_variable_is_no_expression(x):
    y = tv.BinaryVar("y")
    message = ("dummy indexed BinaryVar with name 'x' must be called the `sum` or `prod` method "
               "to be converted into an expression.")
    for call in [lambda: y + x[:, 0], lambda: y * x[:, 0], lambda: y == x[:, 0],
                 lambda: y / x[:, 0], lambda: x[:, 0] - y]:
        raises(tv.ModelingError, message, call)


# ---------------------------------------------------------------- text, LaTeX and truth

@pytest.mark.parametrize("make_var,text", [
    (lambda: tv.BinaryVar("x"), "BinaryVar(name='x', shape=[])"),
    (lambda: tv.BinaryVar("x", shape=[124]), "BinaryVar(name='x', shape=[NumberLit(value=124)])"),
    (lambda: tv.IntegerVar("x", shape=[124], lower_bound=0, upper_bound=2),
     "IntegerVar(name='x', shape=[NumberLit(value=124)], lower_bound=NumberLit(value=0), "
     "upper_bound=NumberLit(value=2))"),
    (lambda: tv.ContinuousVar("c", shape=[tv.Placeholder("N"), 2], lower_bound=-1.5,
                              upper_bound=tv.Placeholder("u", ndim=2)),
     "ContinuousVar(name='c', shape=[Placeholder(name='N', ndim=0), NumberLit(value=2)], "
     "lower_bound=NumberLit(value=-1.5), upper_bound=Placeholder(name='u', ndim=2))"),
    (lambda: tv.SemiIntegerVar("s", lower_bound=0, upper_bound=1, latex="S"),
     "SemiIntegerVar(name='s', shape=[], lower_bound=NumberLit(value=0), "
     "upper_bound=NumberLit(value=1), latex='S')"),
    (lambda: tv.SemiContinuousVar("s", lower_bound=0, upper_bound=1, latex="S",
                                  description="it's"),
     "SemiContinuousVar(name='s', shape=[], lower_bound=NumberLit(value=0), "
     "upper_bound=NumberLit(value=1), latex='S', description='it's')"),
    (lambda: tv.BinaryVar("b", description="d"), "BinaryVar(name='b', shape=[], description='d')"),
    # empty texts are set texts
    (lambda: tv.BinaryVar("b", latex="", description=""),
     "BinaryVar(name='b', shape=[], latex='', description='')"),
    (lambda: tv.IntegerVar("v", shape=[2], lower_bound=tv.Placeholder("P", ndim=2)[1],
                           upper_bound=tv.Placeholder("n") + 1),
     "IntegerVar(name='v', shape=[NumberLit(value=2)], "
     "lower_bound=Placeholder(name='P', ndim=2)[NumberLit(value=1)], "
     "upper_bound=Placeholder(name='n', ndim=0) + NumberLit(value=1))"),
])
def test_repr(make_var, text):
    assert repr(make_var()) == text


@pytest.mark.parametrize("cls", ALL_CLASSES)
def test_str_is_the_name(cls):
    assert str(make(cls, "x", shape=[3], latex="X", description="d")) == "x"
    assert str(make(cls, "x")) == "x"


@pytest.mark.parametrize("cls", ALL_CLASSES)
def test_set_latex(cls):
    x = make(cls, "x", shape=[2])
    assert x._repr_latex_() == "$$\\displaystyle x$$"
    assert x.set_latex("\\chi") is None
    assert x._repr_latex_() == "$$\\displaystyle \\chi$$"
    assert repr(x).endswith(", latex='\\chi')")
    assert str(x) == "x"
    x.set_latex("")
    assert x._repr_latex_() == "$$\\displaystyle $$"
    for clear in (lambda: x.set_latex(), lambda: x.set_latex(None),
                  lambda: x.set_latex(latex=None)):
        x.set_latex("t")
        clear()
        assert x._repr_latex_() == "$$\\displaystyle x$$"
    y = make(cls, "y", latex="Y")
    y.set_latex()
    assert y._repr_latex_() == "$$\\displaystyle y$$"


@pytest.mark.parametrize("cls", ALL_CLASSES)
def test_set_latex_errors_keep_the_text(cls):
    x = make(cls, "x", latex="X")
    name = cls.__name__
    raises(TypeError, "argument 'latex': 'int' object cannot be converted to 'PyString'",
           lambda: x.set_latex(1))
    with pytest.raises(TypeError, match=r"^%s\.set_latex\(\) takes" % name):
        x.set_latex("a", "b")
    raises(TypeError, "%s.set_latex() got an unexpected keyword argument 'text'" % name,
           lambda: x.set_latex(text="a"))
    assert x._repr_latex_() == "$$\\displaystyle X$$"


def test_expressions_keep_the_latex_they_were_built_with():
    x = tv.BinaryVar("x")
    before = x + 1
    x.set_latex("X")
    after = x + 1
    assert before._repr_latex_() == "$$\\displaystyle x + 1$$"
    assert after._repr_latex_() == "$$\\displaystyle X + 1$$"


@pytest.mark.parametrize("cls", ALL_CLASSES)
def test_truth_value_is_refused(cls):
    x = make(cls)
    message = ("Converting %s to boolean is unsupported to avoid ambiguity and unexpected "
               "behavior." % cls.__name__)
    for call in (lambda: bool(x), lambda: not x, lambda: x and 1):
        raises(TypeError, message, call)


@pytest.mark.parametrize("cls", ALL_CLASSES)
def test_variables_are_unhashable(cls):
    with pytest.raises(TypeError):
        hash(make(cls))


def test_an_exclusively_borrowed_variable(conv):
    # The binary slots take the refused borrow for an operand of another
    # class, before the shape of the array is looked at; everything else
    # raises it. set_latex binds its arguments before it borrows.
    x = tv.BinaryVar("x", shape=[3])
    answers = {}

    def inside():
        for name, call in [("add", lambda: x.__add__(1)), ("rsub", lambda: x.__rsub__(1)),
                           ("mul", lambda: x.__mul__(2)), ("truediv", lambda: x.__truediv__(2)),
                           ("rtruediv", lambda: x.__rtruediv__(2)), ("pow", lambda: x.__pow__(2)),
                           ("rpow", lambda: x.__rpow__(2)), ("le", lambda: x.__le__(1))]:
            answers[name] = call()
        for call in [lambda: -x, lambda: x[0], lambda: x[:], lambda: x.name, lambda: x.shape,
                     lambda: x.ndim, lambda: str(x), lambda: repr(x), x._repr_latex_,
                     lambda: bool(x)]:
            raises(RuntimeError, "Already mutably borrowed", call)
        with pytest.raises(TypeError, match=r"^BinaryVar\.set_latex\(\) takes from 0 to 1 "):
            x.set_latex("a", "b")
        for latex in ["a", 1]:
            raises(RuntimeError, "Already borrowed", lambda: x.set_latex(latex))

    conv.hold(x, inside)
    assert all(answer is NotImplemented for answer in answers.values()), answers
    assert len(answers) == 8
    raises(tv.ModelingError,
           "the dimensionality of the BinaryVar { name: x } must be zero, but is actually 1",
           lambda: x + 1)


def test_bound_getters_of_an_exclusively_borrowed_variable(conv):
    y = tv.IntegerVar("y", shape=[2], lower_bound=tv.Placeholder("a", ndim=1), upper_bound=3)

    def inside():
        for read in [lambda: y.lower_bound, lambda: y.upper_bound]:
            raises(RuntimeError, "Already mutably borrowed", read)

    conv.hold(y, inside)
    assert (y.lower_bound.name, y.upper_bound.value) == ("a", 3)


class LengthLie:
    """A sequence of 0 and 1 whose reported length is any number."""

    def __init__(self, length):
        self.length = length

    def __len__(self):
        return self.length

    def __getitem__(self, k):
        if k < 2:
            return k
        raise IndexError(k)


@pytest.mark.parametrize("length", [0, 2, 2**40, 2**63 - 1])
def test_a_reported_length_is_only_a_hint(length):
    # Shapes and keys hold the items given, whatever length the sequence reports.
    x = tv.BinaryVar("x", shape=LengthLie(length))
    assert [e.value for e in x.shape] == [0, 1]
    assert str(tv.BinaryVar("y", shape=[2, 2])[LengthLie(length)]) == "y[0, 1]"
