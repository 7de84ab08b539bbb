"""Random instance data: seeded outputs against a reference generator written
here from the generator's description, the input schema and the orders."""
import struct

import numpy as np
import pytest

import tarvolin as tv

from random_reference import M64, MAX, Ref, ref_value


# ---------------------------------------------------------------- problems

def problem_of(*placeholders):
    """A problem that uses exactly these placeholders (through array lengths
    and scalar terms)."""
    p = tv.Problem("p")
    for ph in placeholders:
        p += ph if ph.ndim == 0 else ph.len_at(0)
    return p


def int_scalar(name):
    return tv.Placeholder(name, dtype=tv.DataType.INTEGER)


# ---------------------------------------------------------------- seeded outputs

@pytest.mark.parametrize("seed", [0, 1, 12345, M64])
def test_scalars_come_in_descending_name_order(seed):
    a, b, c = (tv.Placeholder(n) for n in "abc")
    data = problem_of(a, b, c).generate_random_dataset(seed=seed)
    rng = Ref(seed)
    expected = {n: ref_value(rng, -1.0, 1.0, False) for n in "cba"}
    assert list(data) == ["a", "b", "c"]
    assert data == expected


def test_rectangular_array_draws_each_open_axis_once():
    x = tv.Placeholder("x", shape=(None, 2, None))
    data = problem_of(x).generate_random_dataset(seed=7)
    rng = Ref(7)
    n0 = rng.uniform_int(1, 5)
    n2 = rng.uniform_int(1, 5)
    values = [ref_value(rng, -1.0, 1.0, False) for _ in range(n0 * 2 * n2)]
    assert data["x"].dtype == np.float64
    assert data["x"].shape == (n0, 2, n2)
    assert data["x"].ravel().tolist() == values


def ref_jagged(rng, sizes, level, draw):
    n = sizes[level] if sizes[level] is not None else rng.uniform_int(1, 5)
    if level == len(sizes) - 1:
        return [draw() for _ in range(n)]
    return [ref_jagged(rng, sizes, level + 1, draw) for _ in range(n)]


def to_lists(jagged, prefix=()):
    if len(prefix) == jagged.dim:
        return jagged.get(list(prefix))
    return [to_lists(jagged, prefix + (i,)) for i in range(jagged.size_at(list(prefix)))]


@pytest.mark.parametrize("shape", [(3, None), (None, None, None), (None,)])
def test_jagged_array_draws_depth_first(shape):
    x = tv.Placeholder("x", shape=shape, jagged=True)
    data = problem_of(x).generate_random_dataset(seed=3)
    rng = Ref(3)
    expected = ref_jagged(rng, list(shape), 0, lambda: ref_value(rng, -1.0, 1.0, False))
    assert isinstance(data["x"], tv.JaggedArray)
    assert data["x"].dim == len(shape)
    assert to_lists(data["x"]) == expected


def test_integer_placeholder_with_its_own_value_range():
    n = tv.Placeholder("n", shape=(4,), dtype=tv.DataType.INTEGER)
    m = int_scalar("m")
    data = problem_of(n, m).generate_random_dataset(
        options={"n": {"value": range(0, 10)}}, seed=11)
    rng = Ref(11)
    # n and m are unrelated: descending name order.
    expected_n = [ref_value(rng, 0.0, 10.0, True, inclusive=False) for _ in range(4)]
    expected_m = ref_value(rng, -1.0, 1.0, True)
    assert data["n"].tolist() == expected_n
    assert all(v in range(10) for v in expected_n)
    assert data["m"] == expected_m == 0.0


def test_shape_computed_from_a_scalar():
    N = int_scalar("N")
    x = tv.Placeholder("x", shape=(N,))
    data = problem_of(N, x).generate_random_dataset(
        default={"value": (0.0, 2.0)}, options={"N": {"value": 3}}, seed=5)
    rng = Ref(5)
    # The single-value range still takes one output.
    assert ref_value(rng, 3.0, 3.0, True) == 3.0
    expected = [ref_value(rng, 0.0, 2.0, False, inclusive=False) for _ in range(3)]
    assert data["N"] == 3.0
    assert data["x"].tolist() == expected


def test_shape_computed_from_another_array():
    x = tv.Placeholder("x", shape=(None,))
    y = tv.Placeholder("a", shape=(x.len_at(0), None))
    data = problem_of(x, y).generate_random_dataset(
        default={"size": (2, 4)}, options={"a": {"size": 1, "value": (None, 0.0)}}, seed=9)
    rng = Ref(9)
    n = rng.uniform_int(2, 3)
    xs = [ref_value(rng, -1.0, 1.0, False) for _ in range(n)]
    k = rng.uniform_int(1, 1)
    ys = [rng.uniform(-MAX, 0.0, False) for _ in range(n * k)]
    assert data["x"].tolist() == xs
    assert data["a"].shape == (n, 1)
    assert data["a"].ravel().tolist() == ys


def test_options_key_without_size_takes_the_built_in_sizes():
    x = tv.Placeholder("x", shape=(None,))
    data = problem_of(x).generate_random_dataset(
        default={"size": 0}, options={"x": {"size": None}, "unused": {}}, seed=2)
    rng = Ref(2)
    n = rng.uniform_int(1, 5)
    assert data["x"].tolist() == [ref_value(rng, -1.0, 1.0, False) for _ in range(n)]


@pytest.mark.parametrize("value, draw", [
    ({"start": "Unbounded", "end": "Unbounded"},
     lambda r: (r.next() >> 11) * 2.0 ** -53),
    ({"start": {"Excluded": 1.0}, "end": {"Included": 2.0}},
     lambda r: (lambda u: 2.0 * u + 1.0 * (1 - u))(((r.next() >> 11) + 1) * 2.0 ** -53)),
    ({"start": {"Excluded": 1.0}, "end": {"Excluded": 2.0}},
     lambda r: (lambda u: 2.0 * u + 1.0 * (1 - u))(
         struct.unpack("<d", struct.pack("<Q", (r.next() >> 12) | 0x3FF0000000000000))[0]
         - (1.0 - 2.0 ** -53))),
    ({"start": {"Excluded": -5.0}, "end": "Unbounded"},
     lambda r: (lambda u: u * MAX + -5.0 * (1 - u))(((r.next() >> 11) + 1) * 2.0 ** -53)),
    ({"start": {"Included": 2.0}, "end": "Unbounded"}, lambda r: r.uniform(2.0, MAX, True)),
    ({"start": "Unbounded", "end": {"Included": 2.0}}, lambda r: r.uniform(-MAX, 2.0, True)),
    (tv.range.value.closed(-3, 7), lambda r: r.uniform(-3.0, 7.0, True)),
])
def test_value_range_kinds(value, draw):
    a = tv.Placeholder("a")
    data = problem_of(a).generate_random_dataset(default={"value": value}, seed=21)
    assert data["a"] == draw(Ref(21))


@pytest.mark.parametrize("size, low, high", [
    (tv.range.size.closed(2 ** 32, 2 ** 34), 2 ** 32, 2 ** 34),
    ({"start": {"Excluded": 2 ** 33}, "end": {"Excluded": 2 ** 33 + 9}}, 2 ** 33 + 1, 2 ** 33 + 8),
    (tv.range.size.closed(0, 2 ** 32 - 1), 0, 2 ** 32 - 1),
    (tv.range.size.closed(3, 2 ** 33), 3, 2 ** 33),
    ({"start": "Unbounded", "end": {"Included": 6}}, 0, 6),
])
def test_size_draws_of_wide_ranges(size, low, high):
    # An empty array whose second axis has the drawn length.
    N = tv.Placeholder("N", dtype=tv.DataType.INTEGER)
    x = tv.Placeholder("x", shape=(N, None))
    data = problem_of(N, x).generate_random_dataset(
        options={"N": {"value": 0}, "x": {"size": size}}, seed=4)
    rng = Ref(4)
    rng.next()
    drawn = rng.uniform_int(low, high)
    assert drawn >= low
    assert data["x"].shape == (0, drawn)


def test_same_seed_same_data_and_no_seed_differs():
    x = tv.Placeholder("x", shape=(None, None))
    p = problem_of(x)
    assert np.array_equal(p.generate_random_dataset(seed=8)["x"], p.generate_random_dataset(seed=8)["x"])
    a, b = (p.generate_random_dataset(default={"size": 30})["x"] for _ in range(2))
    assert not np.array_equal(a, b)


# ---------------------------------------------------------------- instance

def knapsack():
    N = int_scalar("N")
    w = tv.Placeholder("w", shape=(N,))
    i = tv.Element("i", belong_to=(0, N))
    x = tv.BinaryVar("x", shape=(N,))
    p = tv.Problem("knapsack")
    p += tv.sum(i, w[i] * x[i])
    p += tv.Constraint("one", tv.sum(i, x[i]) == 1)
    return p


@pytest.mark.parametrize("hints", [None, [], ["SOS1", "OneHot", "SOS1"]])
def test_instance_evaluates_the_problem_on_the_generated_data(hints):
    import ommx.v1
    p = knapsack()
    options = {"N": {"value": 4}}
    instance = p.generate_random_instance(options=options, seed=6, hints=hints)
    assert isinstance(instance, ommx.v1.Instance)
    data = p.generate_random_dataset(options=options, seed=6)
    unique = None if hints is None else list(dict.fromkeys(hints))
    assert instance.to_bytes() == tv.Interpreter(data).eval_problem(p, unique).to_bytes()


def test_jagged_data_keeps_its_dimension_with_empty_rows():
    x = tv.Placeholder("x", shape=(2, None, None), jagged=True)
    i = tv.Element("i", belong_to=x)
    j = tv.Element("j", belong_to=i)
    k = tv.Element("k", belong_to=j)
    p = tv.Problem("p")
    p += tv.sum([i, j, k], k)
    data = p.generate_random_dataset(default={"size": 0}, seed=1)
    assert data["x"].dim == 3 and to_lists(data["x"]) == [[], []]
    p.generate_random_instance(default={"size": 0}, seed=1)


# ---------------------------------------------------------------- schema

def test_schema_entries_and_order():
    N = int_scalar("N")
    x = tv.Placeholder("x", shape=(N, None), jagged=True)
    B = tv.Placeholder("B", shape=(None,))
    x10 = tv.Placeholder("x10")
    x2 = tv.Placeholder("x2", ndim=2)
    p = problem_of(x, B, x10, x2)
    schema = p.get_problem_schema()
    assert list(schema) == ["version", "inputs"] and schema["version"] == "0"
    inputs = schema["inputs"]
    assert list(inputs) == ["B", "N", "x", "x10", "x2"]
    assert inputs["N"] == tv.DataType.INTEGER and inputs["x10"] == tv.DataType.FLOAT
    assert list(inputs["x"]) == ["element", "dim", "shape", "constructor"]
    assert inputs["x"]["element"] == tv.DataType.FLOAT and inputs["x"]["dim"] == 2
    assert tv.is_same(inputs["x"]["shape"][0], N) and inputs["x"]["shape"][1] is None
    assert inputs["x"]["constructor"] == "jagged_array"
    assert inputs["B"]["constructor"] == "array"
    assert inputs["x2"]["shape"] is None and inputs["x2"]["dim"] == 2
    with pytest.raises(ValueError, match="^Placeholder x2: no shape is given!$"):
        p.generate_random_dataset(seed=0)


def test_empty_problem():
    p = tv.Problem("p")
    assert p.get_problem_schema() == {"version": "0", "inputs": {}}
    assert p.generate_random_dataset(seed=0) == {}


def test_placeholder_used_only_in_a_shape_is_an_input():
    N = int_scalar("N")
    x = tv.Placeholder("x", shape=(N,))
    p = tv.Problem("p")
    p += x.len_at(0)
    assert list(p.get_problem_schema()["inputs"]) == ["N", "x"]


# ---------------------------------------------------------------- errors

@pytest.mark.parametrize("kwargs, exc, message", [
    (dict(default=None), TypeError, "argument 'default': Unsupported type for instance data hint: None"),
    (dict(default=[1]), TypeError, "argument 'default': Unsupported type for instance data hint: [1]"),
    (dict(options=None), TypeError, "argument 'options': 'NoneType' object cannot be converted to 'PyDict'"),
    (dict(options={1: {}}), TypeError, "argument 'options': 'int' object cannot be converted to 'PyString'"),
    (dict(seed=-1), OverflowError, None),
    (dict(seed=1.5), TypeError, "argument 'seed': 'float' object cannot be interpreted as an integer"),
    (dict(default={"size": (3, 3)}), ValueError, "cannot sample empty range"),
    (dict(default={"size": (0, 0)}), ValueError, "cannot sample empty range"),
    (dict(options={"N": {"value": 2.5}}), tv.ModelingError, "Expected an integer, but got 2.5"),
    (dict(options={"N": {"value": -1}}), tv.ModelingError, "Expected an integer, but got -1"),
    (dict(default={"value": (1.0, 1.0)}), ValueError, "cannot sample empty range"),
    (dict(options={"N": {"value": 2 ** 40}, "x": {"size": 2 ** 40}}), ValueError,
     "random data of shape [1099511627776, 1099511627776] has more elements than 64 bits can count"),
    (dict(options={"N": {"value": 2 ** 30}, "x": {"size": 2 ** 30}}), MemoryError,
     "random data of 1152921504606846976 elements is too large to hold"),
])
def test_generation_errors(kwargs, exc, message):
    N = tv.Placeholder("N")
    x = tv.Placeholder("x", shape=(N, None))
    kwargs = {"options": {"N": {"value": 1}}, "seed": 0, **kwargs}
    with pytest.raises(exc) as info:
        problem_of(N, x).generate_random_dataset(**kwargs)
    if message is not None:
        assert str(info.value) == message


def test_unbound_element_in_a_shape():
    i = tv.Element("i", belong_to=(0, 3))
    x = tv.Placeholder("x", shape=(i,))
    with pytest.raises(tv.InterpreterError, match="^Unbound element 'i' is used$"):
        problem_of(x).generate_random_dataset(seed=0)


def test_hints_argument():
    p = knapsack()
    with pytest.raises(TypeError, match="^argument 'hints': Can't extract `str` to `Vec`$"):
        p.generate_random_instance(hints="SOS1")


class Mutating:
    """A range object whose `start` changes the options dict it is read from."""

    def __init__(self, options, change):
        self.options, self.change = options, change

    @property
    def start(self):
        self.change(self.options)
        return 1

    stop = 3
    step = 1


@pytest.mark.parametrize("change, message", [
    (lambda d: d.__setitem__("z", {}), "dictionary changed size during iteration"),
    (lambda d: (d.pop("a"), d.__setitem__("c", {})), "dictionary keys changed during iteration"),
])
def test_options_changed_while_read(change, message):
    options = {}
    options["a"] = {"size": Mutating(options, change)}
    options["b"] = {}
    with pytest.raises(RuntimeError) as info:
        problem_of(tv.Placeholder("x", shape=(None,))).generate_random_dataset(options=options)
    assert message in str(info.value)


def test_signatures():
    assert tv.Problem.generate_random_dataset.__text_signature__ == \
        "($self, default=..., options=..., seed=None)"
    assert tv.Problem.generate_random_instance.__text_signature__ == \
        "($self, default=..., options=..., seed=None, hints=None)"
    assert tv.Problem.get_problem_schema.__text_signature__ == "($self)"
