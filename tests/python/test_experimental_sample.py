"""The experimental Sample, SparseVarValues and VarType: construction, value
conversion, dense arrays, feasibility, comparison and texts."""
import math
import re

import pytest
from helpers import cause_chain, raises

import tarvolin

np = pytest.importorskip("numpy")

e = tarvolin.experimental
UUID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")


def with_violation(total, run_id="r", penalty=0.0):
    ev = e.EvaluationResult(0.0, {"c": e.Violation("c", total, {})},
                            {"p": e.Violation("p", penalty, {})})
    return e.Sample(run_id=run_id, eval=ev)


# ---------------------------------------------------------------- VarType

def test_var_type():
    assert e.VarType.INTEGER == e.VarType.INTEGER
    assert e.VarType.INTEGER != e.VarType.BINARY
    assert (e.VarType.BINARY == 2) is False
    assert int(e.VarType.BINARY) == 2 and int(e.VarType.CONTINUOUS) == 0
    assert repr(e.VarType.BINARY) == str(e.VarType.BINARY) == "VarType.BINARY"
    with pytest.raises(TypeError):
        e.VarType.BINARY < e.VarType.INTEGER
    with pytest.raises(TypeError):
        hash(e.VarType.BINARY)


# ---------------------------------------------------------------- SparseVarValues

def test_sparse_var_values_fields():
    v = e.SparseVarValues("x", {(0, 1): 1, (0, 2): 2.0, (1, 0): 1}, [2, 3], e.VarType.BINARY)
    assert v.name == "x"
    assert v.values == {(0, 1): 1.0, (0, 2): 2.0, (1, 0): 1.0}
    assert v.shape == (2, 3)
    assert v.var_type == e.VarType.BINARY
    text = ('SparseVarValues(name="x", values={(0, 1): 1, (0, 2): 2, (1, 0): 1}, shape=(2, 3), '
            'var_type=VarType.BINARY)')
    assert str(v) == repr(v) == text
    assert v != e.SparseVarValues("x", {(0, 1): 1, (0, 2): 2.0, (1, 0): 1}, [2, 3], e.VarType.BINARY)
    hash(v)


@pytest.mark.parametrize("values,shape,text", [
    ({}, [], 'values={}, shape=()'),
    ({(0,): 0.0}, [4], 'values={(0,): 0}, shape=(4,)'),
    ({(1,): 1, (0, 5): 2, (0,): 3}, (2, 6), 'values={(0,): 3, (0, 5): 2, (1,): 1}, shape=(2, 6)'),
])
def test_sparse_var_values_texts(values, shape, text):
    v = e.SparseVarValues("s", values, shape)
    assert str(v) == f'SparseVarValues(name="s", {text}, var_type=VarType.CONTINUOUS)'


@pytest.mark.parametrize("args,error,message,chain", [
    (("x", {0: 1.0}, []), TypeError, "argument 'values': failed to extract field TupleMap.0",
     [(TypeError, "failed to extract field TupleKey.0"),
      (TypeError, "'int' object cannot be converted to 'Sequence'")]),
    (("x", {"ab": 1.0}, []), TypeError, "argument 'values': failed to extract field TupleMap.0",
     [(TypeError, "failed to extract field TupleKey.0"),
      (TypeError, "Can't extract `str` to `Vec`")]),
    (("x", {(-1,): 1.0}, []), TypeError, "argument 'values': failed to extract field TupleMap.0",
     [(TypeError, "failed to extract field TupleKey.0"),
      (OverflowError, "can't convert negative int to unsigned")]),
    (("x", {}, "ab"), TypeError, "argument 'shape': Can't extract `str` to `Vec`", []),
    (("x", {}, [-1]), OverflowError, "can't convert negative int to unsigned", []),
    (("x", {}, [], None), TypeError,
     "argument 'var_type': 'NoneType' object cannot be converted to 'VarType'", []),
])
def test_sparse_var_values_refusals(args, error, message, chain):
    with pytest.raises(error) as info:
        e.SparseVarValues(*args)
    assert str(info.value) == message
    assert cause_chain(info.value) == chain


def test_from_array_keeps_exact_non_zeros_in_any_layout():
    array = np.array([[0.0, 1.0], [-0.0, np.nan]])
    v = e.SparseVarValues.from_array("x", array)
    assert set(v.values) == {(0, 1), (1, 1)} and math.isnan(v.values[(1, 1)])
    assert v.shape == (2, 2) and v.var_type == e.VarType.CONTINUOUS
    assert e.SparseVarValues.from_array("x", array.T, e.VarType.INTEGER).values.keys() == {(1, 0), (1, 1)}
    assert e.SparseVarValues.from_array("x", np.array([1e-300, 0.0])).values == {(0,): 1e-300}
    scalar = e.SparseVarValues.from_array("s", np.array(3.5))
    assert scalar.shape == () and scalar.values == {(): 3.5}


@pytest.mark.parametrize("array", [np.array([[0, 1]]), np.array([1.0], dtype=np.float32), [1.0], None])
def test_from_array_refuses_non_float64(array):
    name = type(array).__name__
    raises(TypeError, f"argument 'array': '{name}' object cannot be converted to 'PyArray<T, D>'",
           lambda: e.SparseVarValues.from_array("x", array))


def test_from_array_refuses_none_var_type():
    raises(TypeError, "argument 'var_type': 'NoneType' object cannot be converted to 'VarType'",
           lambda: e.SparseVarValues.from_array("x", np.zeros(1), None))


def test_to_dense():
    dense = e.SparseVarValues("x", {(0, 1): 1.0, (1, 0): 2.0}, [2, 3]).to_dense()
    assert dense.dtype == np.float64 and dense.flags.owndata and dense.flags.writeable
    assert dense.tolist() == [[0.0, 1.0, 0.0], [2.0, 0.0, 0.0]]
    scalar = e.SparseVarValues("x", {}, []).to_dense()
    assert scalar.shape == () and scalar == 0.0


@pytest.mark.parametrize("shape, exception, message", [
    ([2**61], ValueError, "array of shape [2305843009213693952] is too large to be made dense"),
    ([2**32, 2**32], ValueError, "array of shape [4294967296, 4294967296] is too large to be made dense"),
    ([2**50], MemoryError, ""),
])
def test_to_dense_of_huge_shapes(shape, exception, message):
    values = e.SparseVarValues("x", {(0,) * len(shape): 1.0}, shape)
    raises(exception, message, values.to_dense)


@pytest.mark.parametrize("key", [(0, 5), (1,), (0, 0, 0)])
def test_to_dense_refuses_keys_outside_the_shape(key):
    index = ", ".join(map(str, key))
    raises(IndexError,
           f"Failed to index dense array by sparse index TupleKey([{index}]). This is likely due to "
           "a shape mismatch. Array shape was: [2, 2]",
           lambda: e.SparseVarValues("x", {key: 1.0}, [2, 2]).to_dense())


def test_to_dense_refuses_shapes_too_large():
    with pytest.raises(ValueError):
        e.SparseVarValues("x", {}, [2 ** 40, 2 ** 40]).to_dense()
    # Beyond any address space: refused as memory the process cannot have.
    with pytest.raises(MemoryError):
        e.SparseVarValues("x", {}, [2 ** 28, 2 ** 28]).to_dense()


# ---------------------------------------------------------------- Sample

def test_sample_defaults():
    s = e.Sample()
    assert s.num_occurrences == 1 and s.run_info == {} and s.var_values == {}
    assert s.eval.objective == 0.0 and s.eval.constraints == {}
    assert UUID.match(s.run_id)
    assert e.Sample().run_id != s.run_id
    assert UUID.match(e.Sample(run_id=None).run_id)


def test_sample_fields_are_copies():
    x = e.SparseVarValues("y", {(1,): 1.0}, [3])
    s = e.Sample(2, "r", {"seed": 7}, {"x": x}, e.EvaluationResult(1.5))
    assert (s.num_occurrences, s.run_id, s.run_info, s.eval.objective) == (2, "r", {"seed": 7}, 1.5)
    assert str(s.var_values["x"]) == str(x) and s.var_values["x"] is not x
    assert s.eval is not s.eval
    with pytest.raises(AttributeError):
        s.run_id = "q"


@pytest.mark.parametrize("info,stored", [
    ({"flag": True}, {"flag": 1}),
    ({"n": 2 ** 70}, {"n": 1.1805916207174113e21}),
    ({"t": (1, "a")}, {"t": [1, "a"]}),
    ({"b": b"ab"}, {"b": [97, 98]}),
    ({"f": np.float64(2.5), "a": np.array([1.0, 2.0])}, {"f": 2.5, "a": [1.0, 2.0]}),
    ({"m": {"k": {"n": None}}, "e": [], "z": {}}, {"m": {"k": {"n": None}}, "e": [], "z": {}}),
])
def test_run_info_conversion(info, stored):
    got = e.Sample(run_info=info).run_info
    assert got == stored
    assert {k: type(v) for k, v in got.items()} == {k: type(v) for k, v in stored.items()}


@pytest.mark.parametrize("info,message", [
    ({"s": {1, 2}}, "Unsupported type: set"),
    ({"s": [{1, 2}]}, "Unsupported type: list"),
    ({"s": {1: "x"}}, "Unsupported type: dict"),
    ({1: "x"}, "'int' object cannot be converted to 'PyString'"),
    ([], "'list' object cannot be converted to 'PyDict'"),
])
def test_run_info_refusals(info, message):
    raises(TypeError, "argument 'run_info': " + message, lambda: e.Sample(run_info=info))


@pytest.mark.parametrize("kwargs,error,message", [
    ({"num_occurrences": None}, TypeError,
     "argument 'num_occurrences': 'NoneType' object cannot be interpreted as an integer"),
    ({"num_occurrences": -1}, OverflowError, "can't convert negative int to unsigned"),
    ({"run_id": 1}, TypeError, "argument 'run_id': 'int' object cannot be converted to 'PyString'"),
    ({"var_values": {"x": 1}}, TypeError,
     "argument 'var_values': 'int' object cannot be converted to 'SparseVarValues'"),
    ({"eval": 1}, TypeError, "argument 'eval': 'int' object cannot be converted to 'EvaluationResult'"),
])
def test_sample_refusals(kwargs, error, message):
    raises(error, message, lambda: e.Sample(**kwargs))


def test_deep_run_info_is_refused_cleanly():
    deep = []
    for _ in range(100000):
        deep = [deep]
    with pytest.raises(RecursionError):
        e.Sample(run_info={"d": deep})


@pytest.mark.parametrize("total,penalty,epsilon,feasible", [
    (1e-8, 0.0, 1e-8, True),
    (2e-8, 0.0, 1e-8, False),
    (0.0, 1e9, 1e-8, True),
    (0.0, 0.0, 0.0, True),
    (math.nan, 0.0, 1.0, False),
    (0.0, 0.0, math.nan, False),
])
def test_is_feasible(total, penalty, epsilon, feasible):
    assert with_violation(total, penalty=penalty).is_feasible(epsilon) is feasible


def test_is_feasible_without_constraints_and_its_argument():
    assert e.Sample().is_feasible()
    assert not e.Sample().is_feasible(epsilon=-1.0)
    raises(TypeError, "argument 'epsilon': must be real number, not NoneType",
           lambda: e.Sample().is_feasible(None))


def test_sample_comparison():
    a = e.Sample(run_id="r", run_info={"a": 1, "b": 2.0})
    b = e.Sample(run_id="r", run_info={"b": 2.0, "a": 1})
    assert a == b and not (a != b)
    assert e.Sample(run_id="r", run_info={"a": 1}) != e.Sample(run_id="r", run_info={"a": 1.0})
    assert e.Sample() != e.Sample()
    assert (a == 5) is False and (a != 5) is True
    assert a != e.SampleSet()
    nan = e.Sample(run_id="r", eval=e.EvaluationResult(math.nan))
    assert nan != nan
    with pytest.raises(TypeError):
        a < a
    with pytest.raises(TypeError):
        hash(a)


def test_sample_texts():
    s = e.Sample(2, 'r"1', {"solver": "sa", "seed": 7, "f": 3.0, "l": [1, [2.5, None]]},
                 {"x": e.SparseVarValues("x", {(1,): 1}, [3], e.VarType.BINARY)},
                 e.EvaluationResult(0.5, {"c": e.Violation("c", 0, {(0,): 0})}))
    head = ('Sample(run_id="r"1", num_occurrences=2, run_info={"f": 3, "l": [1, [2.5, null]], '
            '"seed": 7, "solver": "sa"}, var_values={"x": SparseVarValues(name="x", values={(1,): 1}, '
            'shape=(3,), var_type=VarType.BINARY)}, eval=EvaluationResult(objective=0.5, '
            'constraints={"c": Violation(name="c", total_violation=0, ')
    assert str(s) == head + '... )}, penalties={}))'
    assert repr(s) == head + 'expr_values={(0,): 0})}, penalties={}))'


# ---------------------------------------------------------------- dense arrays

def test_from_dense_arrays():
    s = e.Sample.from_dense_arrays({"x": np.array([[0.0, 1.0], [2.0, 0.0]])})
    x = s.var_values["x"]
    assert (x.shape, x.values, x.var_type) == ((2, 2), {(0, 1): 1.0, (1, 0): 2.0}, e.VarType.CONTINUOUS)
    assert s.num_occurrences == 1 and UUID.match(s.run_id) and s.run_info == {}
    assert s.eval.objective == 0.0 and s.eval.constraints == {} and s.eval.penalties == {}
    same = e.Sample.from_dense_arrays({"x": [[0.0, 1.0], [2.0, 0.0]]}, run_id=s.run_id)
    assert same == s


def test_from_dense_arrays_arguments():
    s = e.Sample.from_dense_arrays(
        {"x": [1.0, 0.0], "y": np.zeros((2, 0))}, 3,
        {"x": e.VarType.BINARY, "z": e.VarType.INTEGER}, "run", {"k": "v"})
    assert s.num_occurrences == 3 and s.run_id == "run" and s.run_info == {"k": "v"}
    assert s.var_values["x"].values == {(0,): 1.0} and s.var_values["x"].var_type == e.VarType.BINARY
    assert s.var_values["y"].var_type == e.VarType.CONTINUOUS and s.var_values["y"].shape == (2, 0)
    assert set(s.var_values) == {"x", "y"}
    assert e.Sample.from_dense_arrays({}).var_values == {}
    assert e.Sample.from_dense_arrays({}).to_dense() == {}


def test_from_dense_arrays_zero_dimensional():
    assert e.Sample.from_dense_arrays({"s": np.array(3.5)}).var_values["s"].values == {(): 3.5}
    assert e.Sample.from_dense_arrays({"s": np.array(0.0)}).var_values["s"].values == {}


UNION_ERROR = (
    "failed to extract enum ArrayUnion ('NdArray | List')\n"
    "- variant NdArray (NdArray): TypeError: failed to extract field ArrayUnion::NdArray.0, "
    "caused by TypeError: '{0}' object cannot be converted to 'PyArray<T, D>'\n"
    "- variant List (List): TypeError: failed to extract field ArrayUnion::List.0, "
    "caused by TypeError: '{0}' object cannot be converted to 'PyList'")


@pytest.mark.parametrize("value", [1, (1.0,), np.array([1, 2])])
def test_from_dense_arrays_refuses_other_inputs(value):
    raises(TypeError, "argument 'dict': " + UNION_ERROR.format(type(value).__name__),
           lambda: e.Sample.from_dense_arrays({"x": value}))


@pytest.mark.parametrize("call,error,message", [
    (lambda: e.Sample.from_dense_arrays({"x": [1, 0]}), TypeError,
     "argument 'dict': 'ndarray' object cannot be converted to 'PyArray<T, D>'"),
    (lambda: e.Sample.from_dense_arrays({"x": [[1.0], [1.0, 2.0]]}), ValueError, None),
    (lambda: e.Sample.from_dense_arrays([]), TypeError,
     "argument 'dict': 'list' object cannot be converted to 'PyDict'"),
    (lambda: e.Sample.from_dense_arrays({1: [1.0]}), TypeError,
     "argument 'dict': 'int' object cannot be converted to 'PyString'"),
    (lambda: e.Sample.from_dense_arrays({}, None), TypeError,
     "argument 'num_occurrences': 'NoneType' object cannot be interpreted as an integer"),
    (lambda: e.Sample.from_dense_arrays({}, var_types={"x": 2}), TypeError,
     "argument 'var_types': 'int' object cannot be converted to 'VarType'"),
    (lambda: e.Sample.from_dense_arrays({}, meta_info={"x": {1}}), TypeError,
     "argument 'meta_info': Unsupported type: set"),
])
def test_from_dense_arrays_refusals(call, error, message):
    with pytest.raises(error) as info:
        call()
    if message is not None:
        assert str(info.value) == message


def test_sample_to_dense():
    s = e.Sample(var_values={"x": e.SparseVarValues("x", {(1,): 2.0}, [3]),
                             "s": e.SparseVarValues("s", {(): 1.5}, [])})
    dense = s.to_dense()
    assert dense["x"].tolist() == [0.0, 2.0, 0.0] and dense["s"].tolist() == 1.5
    bad = e.Sample(var_values={"x": e.SparseVarValues("x", {(3,): 1.0}, [3])})
    with pytest.raises(IndexError, match=r"TupleKey\(\[3\]\)"):
        bad.to_dense()
