import math

import numpy as np
import pytest
from helpers import raises

import tarvolin as tv


def stored(value):
    """The stored form of a value, as the interpreter's text shows it."""
    text = str(tv.Interpreter({"a": value}))
    head = 'instance_data: {"a": '
    return text[text.index(head) + len(head):text.index("}, element_stack")]


class FloatLike:
    def __float__(self):
        return 2.5


class IndexLike:
    def __index__(self):
        return 4


class MyFloat(float):
    pass


big_endian = np.array([[1.5, 2.0], [3.0, 4.0]], dtype=">f8")
square = np.arange(6, dtype=np.float64).reshape(2, 3)

CONVERSIONS = [
    (1, "Scalar(1.0)"),
    (True, "Scalar(1.0)"),
    (-0.5, "Scalar(-0.5)"),
    (MyFloat(0.25), "Scalar(0.25)"),
    (FloatLike(), "Scalar(2.5)"),
    (IndexLike(), "Scalar(4.0)"),
    (np.float32(1.5), "Scalar(1.5)"),
    (np.int64(7), "Scalar(7.0)"),
    (np.bool_(True), "Scalar(1.0)"),
    (np.array(3, dtype=np.int32), "Scalar(3.0)"),
    (2**70, "Scalar(1.1805916207174113e21)"),
    ([[1, 2], [3, 4]], "Array([[1.0, 2.0], [3.0, 4.0]])"),
    ((1, 2.5), "Array([1.0, 2.5])"),
    ([(1,), [2]], "Array([[1.0], [2.0]])"),
    ([[1, 2], [3]], "JaggedArray(JaggedArray { data: Node([Node([Leaf(1.0), Leaf(2.0)]), "
                    "Node([Leaf(3.0)])]), dim: 2 })"),
    ([], "JaggedArray(JaggedArray { data: Node([]), dim: 1 })"),
    ([[], []], "JaggedArray(JaggedArray { data: Node([Node([]), Node([])]), dim: 2 })"),
    (tv.JaggedArray([[1, 2], [3, 4]]),
     "JaggedArray(JaggedArray { data: Node([Node([Leaf(1.0), Leaf(2.0)]), "
     "Node([Leaf(3.0), Leaf(4.0)])]), dim: 2 })"),
    (tv.JaggedArray(5), "JaggedArray(JaggedArray { data: Leaf(5.0), dim: 0 })"),
    (np.arange(6).reshape(2, 3), "Array([[0.0, 1.0, 2.0], [3.0, 4.0, 5.0]])"),
    (np.array([2**53 + 1]), "Array([9007199254740992.0])"),
    (square, "Array([[0.0, 1.0, 2.0], [3.0, 4.0, 5.0]])"),
    (square[:, ::2], "Array([[0.0, 2.0], [3.0, 5.0]])"),
    (square.T, "Array([[0.0, 3.0], [1.0, 4.0], [2.0, 5.0]])"),
    (np.asfortranarray(square), "Array([[0.0, 1.0, 2.0], [3.0, 4.0, 5.0]])"),
    (big_endian, "Array([[1.5, 2.0], [3.0, 4.0]])"),
    (big_endian.T[::-1], "Array([[2.0, 4.0], [1.5, 3.0]])"),
    (np.array([[7, -8]], dtype=">i8"), "Array([[7.0, -8.0]])"),
    (np.array(5.0), "Array(5.0)"),
    (np.array(5), "Array(5.0)"),
    (np.zeros((0, 3)), "Array([])"),
]


@pytest.mark.parametrize("value, text", CONVERSIONS)
def test_conversion(value, text):
    assert stored(value) == text


@pytest.mark.parametrize("value, expected", [
    (1, 1.0),
    ([3, 4], np.array([3.0, 4.0])),
    (np.array([3, 4]), np.array([3.0, 4.0])),
    (square.T, square.T),
    (big_endian, big_endian),
    (np.array(5), np.array(5.0)),
    (np.zeros((0, 3)), np.zeros((0, 3))),
])
def test_values_come_back(value, expected):
    back = tv.Interpreter({"a": value}).get_instance_data("a")
    if isinstance(expected, float):
        assert type(back) is float and back == expected
        return
    assert type(back) is np.ndarray and back.dtype == np.float64
    assert back.shape == expected.shape
    assert np.array_equal(back, expected)
    back[...] = 0  # handed out writable, and a copy
    assert np.array_equal(tv.Interpreter({"a": value}).get_instance_data("a"), expected)


def test_jagged_values_come_back_as_new_objects():
    interp = tv.Interpreter({"r": [[1], [2, 3]], "j": tv.JaggedArray([[1, 2]])})
    ragged = interp.get_instance_data("r")
    assert type(ragged) is tv.JaggedArray
    assert ragged == tv.JaggedArray([[1], [2, 3]])
    assert interp.get_instance_data("r") is not ragged
    assert interp.get_instance_data("j") == tv.JaggedArray([[1, 2]])


UNSUPPORTED = [
    ("x", "<class 'str'>"),
    (None, "<class 'NoneType'>"),
    ({}, "<class 'dict'>"),
    ([True, 2], "<class 'list'>"),
    (["a"], "<class 'list'>"),
    ([None], "<class 'list'>"),
    ([np.int64(1)], "<class 'list'>"),
    ([np.array([1.0])], "<class 'list'>"),
    ([2**70], "<class 'list'>"),
    (((1,), ("b",)), "<class 'tuple'>"),
    (np.array([1, 2], dtype=np.int32), "<class 'numpy.ndarray'>"),
    (np.array([1.0, 2.0], dtype=np.float32), "<class 'numpy.ndarray'>"),
    (10**400, "<class 'int'>"),
]


@pytest.mark.parametrize("value, type_text", UNSUPPORTED)
def test_unsupported_values(value, type_text):
    message = "Unsupported type for instance data: " + type_text
    raises(TypeError, message, lambda: tv.Interpreter({"a": value}))
    interp = tv.Interpreter({})
    raises(TypeError, "argument 'value': " + message,
           lambda: interp.insert_instance_data("a", value))


@pytest.mark.parametrize("value", [[1, [2]], [[[1]], [2]], (1, (2, 3))])
def test_nested_lists_without_depth(value):
    raises(tv.InterpreterError, "Depth cannot determined in JaggedArray",
           lambda: tv.Interpreter({"a": value}))
    raises(tv.InterpreterError, "Depth cannot determined in JaggedArray",
           lambda: tv.Interpreter({}).insert_instance_data("a", value))


def test_a_failing_float_conversion_that_must_not_be_swallowed_passes():
    class Interrupting:
        def __float__(self):
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        tv.Interpreter({"a": Interrupting()})


def test_dict_keys_must_be_text():
    raises(TypeError, "'int' object cannot be converted to 'PyString'",
           lambda: tv.Interpreter({1: 2}))


def test_nan_and_infinities_are_kept():
    interp = tv.Interpreter({"n": math.nan, "i": [math.inf, -math.inf]})
    assert math.isnan(interp.get_instance_data("n"))
    assert list(interp.get_instance_data("i")) == [math.inf, -math.inf]
