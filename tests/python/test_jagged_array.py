import math

import pytest
from helpers import raises

import tarvolin as tv

INVALID = "expected a scalar or nested list of scalars"


@pytest.mark.parametrize("obj, dim", [
    ([[[1, 2], [3, 4, 5]], [[6]]], 3),
    ([], 1),
    ([[], []], 2),
    ([[], [1.0]], 2),
    ([[1, 2], [3, 4], []], 2),
    ([[], [[]]], 3),
    ((1.0, 2), 1),
    (3, 0),
    (2.5, 0),
])
def test_dimension(obj, dim):
    assert tv.JaggedArray(obj).dim == dim


@pytest.mark.parametrize("obj, exception, message", [
    ([1, [2]], tv.InterpreterError, "Depth cannot determined in JaggedArray"),
    ((1, (2, 3)), tv.InterpreterError, "Depth cannot determined in JaggedArray"),
    ([[[1]], [2]], tv.InterpreterError, "Depth cannot determined in JaggedArray"),
    ("ab", RuntimeError, 'invalid type: string "ab", expected a scalar or nested list of scalars'),
    ([True], RuntimeError, f"invalid type: boolean `true`, {INVALID}"),
    ([1, False], RuntimeError, f"invalid type: boolean `false`, {INVALID}"),
    ([{}], RuntimeError, f"invalid type: map, {INVALID}"),
    ([None], RuntimeError, f"invalid type: Option value, {INVALID}"),
    ([{1}], RuntimeError, f"invalid type: object of type 'set', {INVALID}"),
])
def test_refused_objects(obj, exception, message):
    raises(exception, message, lambda: tv.JaggedArray(obj))


def test_integer_beyond_64_bits_overflows():
    with pytest.raises(OverflowError):
        tv.JaggedArray([2**70])


def test_deep_nesting_is_a_recursion_error():
    obj = 1.0
    for _ in range(100000):
        obj = [obj]
    with pytest.raises(RecursionError):
        tv.JaggedArray(obj)


def test_reading_and_sizes():
    arr = tv.JaggedArray([[[1, 2], [3, 4, 5]], [[6]]])
    assert arr[0, 1, 2] == 5.0 and type(arr[0, 1, 2]) is float
    assert arr[1, 0, 0] == 6.0
    assert arr.get([0, 0, 1]) == 2.0
    assert arr.get(index=(1, 0, 0)) == 6.0
    assert [arr.size_at(i) for i in ([], [0], [1], [0, 0], [0, 1], [1, 0])] == [2, 2, 1, 2, 3, 1]
    assert tv.JaggedArray(3).get([]) == 3.0
    assert tv.JaggedArray([]).size_at([]) == 0
    assert tv.JaggedArray([[1]])[(0, 0)] == 1.0


@pytest.mark.parametrize("call", [
    lambda a: a[0, 0, 2],
    lambda a: a[0, 0],
    lambda a: a[0, 0, 0, 0],
    lambda a: a[2, 0, 0],
    lambda a: a.get([]),
    lambda a: a.size_at([0, 1, 2]),
    lambda a: a.size_at([5]),
    lambda a: a.size_at([0, 9]),
])
def test_invalid_index(call):
    arr = tv.JaggedArray([[[1, 2], [3, 4, 5]], [[6]]])
    raises(IndexError, "Invalid index", lambda: call(arr))


@pytest.mark.parametrize("call, exception, message", [
    (lambda a: a[0], TypeError, "argument 'index': 'int' object cannot be converted to 'Sequence'"),
    (lambda a: a.get("01"), TypeError, "argument 'index': Can't extract `str` to `Vec`"),
    (lambda a: a.size_at([0.5]), TypeError,
     "argument 'index': 'float' object cannot be interpreted as an integer"),
    (lambda a: a[-1, 0], OverflowError, "can't convert negative int to unsigned"),
])
def test_index_argument_errors(call, exception, message):
    raises(exception, message, lambda: call(tv.JaggedArray([[1, 2]])))


def test_text():
    assert str(tv.JaggedArray([[1, 2], [3]])) == (
        "JaggedArray { data: Node([Node([Leaf(1.0), Leaf(2.0)]), Node([Leaf(3.0)])]), dim: 2 }")
    assert str(tv.JaggedArray(0.5)) == "JaggedArray { data: Leaf(0.5), dim: 0 }"
    assert str(tv.JaggedArray([[1e20], []])) == (
        "JaggedArray { data: Node([Node([Leaf(1e20)]), Node([])]), dim: 2 }")
    assert repr(tv.JaggedArray([])).startswith("<tarvolin.JaggedArray object at ")


def test_equality():
    assert tv.JaggedArray([[1, 2]]) == tv.JaggedArray([[1.0, 2.0]])
    assert tv.JaggedArray([[1, 2]]) != tv.JaggedArray([[1, 2], []])
    assert tv.JaggedArray([[]]) != tv.JaggedArray([])
    assert not (tv.JaggedArray([[1, 2]]) == [[1, 2]])
    assert tv.JaggedArray([[1, 2]]) != [[1, 2]]
    nan = tv.JaggedArray([math.nan])
    assert not (nan == tv.JaggedArray([math.nan]))
    assert nan != tv.JaggedArray([math.nan])
    assert nan != nan
    assert tv.JaggedArray([0.0]) == tv.JaggedArray([-0.0])
    with pytest.raises(TypeError):
        tv.JaggedArray([1]) < tv.JaggedArray([2])


def test_not_subclassable():
    with pytest.raises(TypeError):
        type("Sub", (tv.JaggedArray,), {})
