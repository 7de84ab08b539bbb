"""Range dicts: every reader form and its message, and the functions
of `range`, `range.size` and `range.value` with the dicts they write."""
import math

import numpy as np
import pytest

import tarvolin as tv

from random_reference import M64, MAX, Ref
from test_random_data import problem_of

# ---------------------------------------------------------------- size reader

def drawn_length(size, seed=13):
    x = tv.Placeholder("x", shape=(None,))
    return len(problem_of(x).generate_random_dataset(default={"size": size}, seed=seed)["x"])


@pytest.mark.parametrize("size, low, high", [
    (3, 3, 3),
    (True, 1, 1),
    (np.int64(4), 4, 4),
    (range(2, 6), 2, 5),
    ((2, 6), 2, 5),
    ((None, 6), 0, 5),
    ({"start": {"Included": 2}, "end": {"Excluded": 6}}, 2, 5),
    ({"end": {"Excluded": 6}, "start": {"Included": 2}, "note": 1}, 2, 5),
    (({"Included": 2}, {"Excluded": 6}), 2, 5),
    (({"Excluded": 2}, {"Included": 6}), 3, 6),
    ({"start": "Unbounded", "end": {"Included": 3}}, 0, 3),
    ({"start": {"Unbounded": "ignored"}, "end": {"Included": 3}}, 0, 3),
    (tv.range.size.closed_open(1, 4), 1, 3),
    (tv.range.less_than(4), 0, 3),
    (None, 1, 5),
])
def test_size_forms(size, low, high):
    assert drawn_length(size) == Ref(13).uniform_int(low, high)


@pytest.mark.parametrize("size", [
    (2, None), range(3, 3), {"start": {"Included": 5}, "end": {"Included": 4}},
    {"start": "Unbounded", "end": "Unbounded", "note": 1},
    tv.range.size.at_least(2 ** 63), {"start": {"Included": M64}, "end": "Unbounded"},
])
def test_size_forms_accepted_when_never_drawn(size):
    a = tv.Placeholder("a")
    assert problem_of(a).generate_random_dataset(default={"size": size}, seed=0) == {"a": Ref(0).uniform(-1.0, 1.0, True)}


def size_type_error(type_repr):
    return f"argument 'default': failed to convert into size range; value of type {type_repr} given."


@pytest.mark.parametrize("size, exc, message", [
    (range(0, 10, 2), ValueError, "Range must have step 1 and starts from a non-negative number."),
    (range(-1, 5), TypeError, size_type_error("<class 'range'>")),
    (2.0, TypeError, size_type_error("<class 'float'>")),
    (-1, TypeError, size_type_error("<class 'int'>")),
    ([1, 2], TypeError, size_type_error("<class 'list'>")),
    (({"Included": 2}, 6), TypeError, size_type_error("<class 'tuple'>")),
    ((1, 2, 3), TypeError, size_type_error("<class 'tuple'>")),
    (("Unbounded", {"Included": 2}), TypeError, size_type_error("<class 'tuple'>")),
    (range(5, 3), ValueError, "Invalid range: PySizeRange { start: Included(5), end: Excluded(3) }"),
    ({"start": {"Included": 6}, "end": {"Included": 4}}, ValueError,
     "Invalid range: PySizeRange { start: Included(6), end: Included(4) }"),
    ({"end": "Unbounded"}, RuntimeError, "missing field `start`"),
    ({"start": "Unbounded"}, RuntimeError, "missing field `end`"),
    ({"start": {"Included": 1.5}, "end": "Unbounded"}, RuntimeError,
     "invalid type: floating point `1.5`, expected u64"),
    ({"start": {"Included": True}, "end": "Unbounded"}, RuntimeError,
     "invalid type: boolean `true`, expected u64"),
    ({"start": {"Included": "3"}, "end": "Unbounded"}, RuntimeError,
     'invalid type: string "3", expected u64'),
    ({"start": {"Included": [3]}, "end": "Unbounded"}, RuntimeError,
     "invalid type: sequence, expected u64"),
    ({"start": "Included", "end": "Unbounded"}, RuntimeError,
     "invalid type: Option value, expected u64"),
    ({"start": {"Included": -1}, "end": "Unbounded"}, RuntimeError,
     "invalid value: integer `-1`, expected u64"),
    ({1: 2, "start": "Unbounded", "end": "Unbounded"}, RuntimeError,
     "invalid type: integer `1`, expected field identifier"),
    ({"start": [1], "end": "Unbounded"}, RuntimeError, "invalid type: sequence, expected enum Bound"),
    ({"start": {"Included": 1, "Excluded": 2}, "end": "Unbounded"}, RuntimeError,
     "invalid type: map, expected enum Bound"),
    ({"start": {1: 2}, "end": "Unbounded"}, RuntimeError, "invalid type: map, expected enum Bound"),
    ({"start": 3, "end": "Unbounded"}, RuntimeError, "invalid type: integer `3`, expected enum Bound"),
    ({"start": None, "end": "Unbounded"}, RuntimeError, "invalid type: Option value, expected enum Bound"),
    ({"start": "Foo", "end": "Unbounded"}, RuntimeError,
     "unknown variant `Foo`, expected one of `Unbounded`, `Included`, `Excluded`"),
    ({"start": {"Closed": 1}, "end": "Unbounded"}, RuntimeError,
     "unknown variant `Closed`, expected one of `Unbounded`, `Included`, `Excluded`"),
    # Values of another type inside a range dict: a clear TypeError.
    ({"start": {"Included": np.int64(3)}, "end": "Unbounded"}, TypeError,
     "argument 'default': a value of type <class 'numpy.int64'> cannot be read in a range dict"),
    ({"start": {"Included": 2 ** 64}, "end": "Unbounded"}, OverflowError, None),
])
def test_size_reader_errors(size, exc, message):
    with pytest.raises(exc) as info:
        drawn_length(size)
    if message is not None:
        assert str(info.value) == message


# ---------------------------------------------------------------- value reader

def drawn_value(value, seed=17):
    a = tv.Placeholder("a")
    return problem_of(a).generate_random_dataset(default={"value": value}, seed=seed)["a"]


class Floaty:
    def __float__(self):
        return 2.5


@pytest.mark.parametrize("value, draw", [
    (0.5, lambda r: r.uniform(0.5, 0.5, True)),
    (-3, lambda r: r.uniform(-3.0, -3.0, True)),
    (True, lambda r: r.uniform(1.0, 1.0, True)),
    (Floaty(), lambda r: r.uniform(2.5, 2.5, True)),
    (range(1, 4), lambda r: r.uniform(1.0, 4.0, False)),
    ((1.2, 4), lambda r: r.uniform(1.2, 4.0, False)),
    ((None, 1.0), lambda r: r.uniform(-MAX, 1.0, False)),
    ((-2, None), lambda r: r.uniform(-2.0, MAX, True)),
    (({"Included": -1}, {"Unbounded": 0}), lambda r: r.uniform(-1.0, MAX, True)),
    ({"start": {"Included": 1}, "end": {"Excluded": 2.5}}, lambda r: r.uniform(1.0, 2.5, False)),
    ({"start": "Unbounded", "end": {"Included": -4}}, lambda r: r.uniform(-MAX, -4.0, True)),
    (tv.range.value.closed(1, 5), lambda r: r.uniform(1.0, 5.0, True)),
    (None, lambda r: r.uniform(-1.0, 1.0, True)),
])
def test_value_forms(value, draw):
    assert drawn_value(value) == draw(Ref(17))


VALUE_ERROR = "argument 'default': failed to convert into size range."


@pytest.mark.parametrize("value, exc, message", [
    ((2.0, 1.0), ValueError, "Invalid range: PyValueRange { start: Included(2.0), end: Excluded(1.0) }"),
    ((math.nan, 1.0), ValueError, "Invalid range: PyValueRange { start: Included(NaN), end: Excluded(1.0) }"),
    (range(0, 4, 2), ValueError, "Range must have step 1 and starts from a non-negative number."),
    (({"Included": -1}, "Unbounded"), TypeError, VALUE_ERROR),
    ([0.0, 1.0], TypeError, VALUE_ERROR),
    ("abc", TypeError, VALUE_ERROR),
    ({"start": "Foo", "end": "Unbounded"}, TypeError, VALUE_ERROR),
    ({"end": "Unbounded"}, TypeError, VALUE_ERROR),
    ({"start": {"Included": True}, "end": "Unbounded"}, TypeError, VALUE_ERROR),
    ({"start": {"Included": np.float32(1)}, "end": "Unbounded"}, TypeError, VALUE_ERROR),
])
def test_value_reader_errors(value, exc, message):
    with pytest.raises(exc) as info:
        drawn_value(value)
    assert str(info.value) == message


def test_open_value_range_from_one_to_one_passes_the_check():
    # Accepted, and refused only when drawn from.
    a = tv.Placeholder("a")
    assert problem_of().generate_random_dataset(default={"value": (1.0, 1.0)}) == {}
    with pytest.raises(ValueError, match="^cannot sample empty range$"):
        problem_of(a).generate_random_dataset(default={"value": (1.0, 1.0)})


class NoItems(dict):
    def __getitem__(self, key):
        raise KeyError(key)


def test_range_parameter_lookups_that_fail_take_the_built_in_ranges():
    x = tv.Placeholder("x", shape=(None,))
    data = problem_of(x).generate_random_dataset(default=NoItems(size=0), seed=3)
    rng = Ref(3)
    n = rng.uniform_int(1, 5)
    assert data["x"].tolist() == [rng.uniform(-1.0, 1.0, True) for _ in range(n)]


# ---------------------------------------------------------------- submodule functions

def inc(v):
    return {"Included": v}


def exc(v):
    return {"Excluded": v}


U = "Unbounded"


@pytest.mark.parametrize("call, expected", [
    (lambda: tv.range.size.closed(1, 5), {"start": inc(1), "end": inc(5)}),
    (lambda: tv.range.value.closed(1, 5), {"start": inc(1.0), "end": inc(5.0)}),
    (lambda: tv.range.at_least(3), {"start": inc(3), "end": U}),
    (lambda: tv.range.at_least(3.0), {"start": inc(3), "end": U}),
    (lambda: tv.range.at_least(3.5), {"start": inc(3.5), "end": U}),
    (lambda: tv.range.at_least(-3), {"start": inc(-3.0), "end": U}),
    (lambda: tv.range.closed(1, 2.5), {"start": inc(1.0), "end": inc(2.5)}),
    (lambda: tv.range.closed(1.0, 3), {"start": inc(1), "end": inc(3)}),
    (lambda: tv.range.closed(-1, 3), {"start": inc(-1.0), "end": inc(3.0)}),
    (lambda: tv.range.less_than(4), {"start": U, "end": exc(4)}),
    (lambda: tv.range.greater_than(2 ** 64), {"start": exc(M64), "end": U}),
    (lambda: tv.range.open(0, 2.0 ** 65), {"start": exc(0.0), "end": exc(2.0 ** 65)}),
    (lambda: tv.range.at_most(True), {"start": U, "end": inc(1)}),
    (lambda: tv.range.open_closed(lb=1, ub=2), {"start": exc(1), "end": inc(2)}),
    (lambda: tv.range.size.open(5, 3), {"start": exc(5), "end": exc(3)}),
    (lambda: tv.range.size.at_least(2 ** 63), {"start": inc(2 ** 63), "end": U}),
    (lambda: tv.range.size.greater_than(arg=0), {"start": exc(0), "end": U}),
    (lambda: tv.range.size.at_most(bd=7), {"start": U, "end": inc(7)}),
    (lambda: tv.range.size.less_than(np.int64(4)), {"start": U, "end": exc(4)}),
    (lambda: tv.range.size.open_closed(0, 1), {"start": exc(0), "end": inc(1)}),
    (lambda: tv.range.size.closed_open(0, 1), {"start": inc(0), "end": exc(1)}),
    (lambda: tv.range.value.closed_open(lb=0.0, ub=1.0), {"start": inc(0.0), "end": exc(1.0)}),
    (lambda: tv.range.value.greater_than(-1), {"start": exc(-1.0), "end": U}),
    (lambda: tv.range.value.at_least(Floaty()), {"start": inc(2.5), "end": U}),
    (lambda: tv.range.value.open(-math.inf, math.inf), {"start": exc(-math.inf), "end": exc(math.inf)}),
    (lambda: tv.range.value.at_most(1), {"start": U, "end": inc(1.0)}),
    (lambda: tv.range.value.less_than(2), {"start": U, "end": exc(2.0)}),
    (lambda: tv.range.value.open_closed(1, 2), {"start": exc(1.0), "end": inc(2.0)}),
])
def test_range_functions(call, expected):
    result = call()
    assert result == expected
    assert list(result) == ["start", "end"]
    assert [type(v) for b in result.values() if isinstance(b, dict) for v in b.values()] == \
        [type(v) for b in expected.values() if isinstance(b, dict) for v in b.values()]


@pytest.mark.parametrize("call, exc, message", [
    (lambda: tv.range.size.at_least(1.5), TypeError,
     "argument 'arg': 'float' object cannot be interpreted as an integer"),
    (lambda: tv.range.size.closed(1, "2"), TypeError,
     "argument 'ub': 'str' object cannot be interpreted as an integer"),
    (lambda: tv.range.size.at_most(-1), OverflowError, None),
    (lambda: tv.range.size.at_most(2 ** 64), OverflowError, None),
    (lambda: tv.range.value.greater_than("x"), TypeError, "argument 'arg': must be real number, not str"),
    (lambda: tv.range.value.at_least(2 ** 1024), OverflowError, None),
    (lambda: tv.range.at_least("x"), TypeError,
     "argument 'bd': failed to extract enum PyIntOrFloat ('Int | Float')\n"
     "- variant Int (Int): TypeError: failed to extract field PyIntOrFloat::Int.0, caused by "
     "TypeError: 'str' object cannot be interpreted as an integer\n"
     "- variant Float (Float): TypeError: failed to extract field PyIntOrFloat::Float.0, caused by "
     "TypeError: must be real number, not str"),
    (lambda: tv.range.closed(1), TypeError, None),
    (lambda: tv.range.size.closed(1, 2, 3), TypeError, None),
    (lambda: tv.range.value.at_least(lb=1.0), TypeError, None),
])
def test_range_function_errors(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    if message is not None:
        assert str(info.value) == message


def test_written_ranges_read_back():
    sizes = [tv.range.size.closed(2, 4), tv.range.size.at_least(2 ** 63), tv.range.less_than(3)]
    values = [tv.range.value.open(-1, 2), tv.range.at_least(0.5)]
    a = tv.Placeholder("a")
    for size in sizes:
        for value in values:
            problem_of(a).generate_random_dataset(default={"size": size, "value": value}, seed=0)


@pytest.mark.parametrize("module, lower", [
    (tv.range, "bd"), (tv.range.size, "arg"), (tv.range.value, "arg")])
def test_range_submodules(module, lower):
    names = ["at_least", "at_most", "open", "open_closed", "closed_open", "closed",
             "greater_than", "less_than"]
    for name in names:
        assert callable(getattr(module, name))
    assert module.at_least.__text_signature__ == f"({lower})"
    assert module.greater_than.__text_signature__ == f"({lower})"
    assert module.at_most.__text_signature__ == "(bd)"
    assert module.closed.__text_signature__ == "(lb, ub)"
    assert module.less_than.__doc__.endswith(
        "For size range, it is same as the python's standard `range(ub)` function.")
