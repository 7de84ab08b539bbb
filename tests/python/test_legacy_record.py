"""Record and Evaluation: readings, texts, Python forms, conversions and
comparison."""
import math

import pytest
from helpers import raises

import tarvolin as tv

# Arrays come and go as numpy arrays.
np = pytest.importorskip("numpy")

SOLUTION_ERROR = (
    "Failed to extract a solution. The solution must be a dict of str to a list of numpy.ndarray "
    "or Tuple[List[List[int]], List[int|float], Tuple[int,..]].")
DOC_DENSE = np.array([[0.0, 1.0, 0.0], [2.0, 0.0, 3.0]])
DOC_SPARSE = (([0, 1, 1], [1, 0, 2]), [1.0, 2.0, 3.0], (2, 3))


# ---------------------------------------------------------------- Record

@pytest.mark.parametrize("solution, occurrences, text", [
    ({}, [], "Record(solution={}, num_occurrences=[])"),
    ({"x": []}, [], "Record(solution={'x': []}, num_occurrences=[])"),
    ({"x": [DOC_SPARSE]}, [1, 2],
     "Record(solution={'x': [(([0, 1, 1], [1, 0, 2]), [1.0, 2.0, 3.0], (2, 3))]}, "
     "num_occurrences=[1, 2])"),
    ({"x": [DOC_DENSE]}, [1], "Record(solution={'x': [[[0, 1, 0],\n [2, 0, 3]]]}, num_occurrences=[1])"),
    ({"y": [np.array(2.5)], "x": [np.zeros((0, 2))]}, [],
     "Record(solution={'x': [[[]]], 'y': [2.5]}, num_occurrences=[])"),
    ({"x": [np.arange(8.0).reshape(2, 2, 2)]}, [],
     "Record(solution={'x': [[[[0, 1],\n  [2, 3]],\n\n [[4, 5],\n  [6, 7]]]]}, num_occurrences=[])"),
    ({"x": [((), [5.0], ())]}, [], "Record(solution={'x': [((), [5.0], ())]}, num_occurrences=[])"),
    ({"x": [(([0],), [1e-5], [3])]}, [], "Record(solution={'x': [(([0],), [1e-5], (3,))]}, num_occurrences=[])"),
])
def test_record_texts(solution, occurrences, text):
    r = tv.Record(solution, occurrences)
    assert str(r) == text and repr(r) == text


@pytest.mark.parametrize("size, text", [
    (499, "[" + ", ".join(str(i) for i in range(499)) + "]"),
    (500, "[0, 1, 2, 3, 4, ..., 495, 496, 497, 498, 499]"),
])
def test_record_text_elides_long_arrays(size, text):
    assert str(tv.Record({"x": [np.arange(float(size))]}, [])) == (
        "Record(solution={'x': [" + text + "]}, num_occurrences=[])")


def test_record_text_elides_every_long_axis():
    full = str(tv.Record({"x": [np.zeros((6, 6, 11, 11))]}, []))
    assert "..." not in full
    text = str(tv.Record({"x": [np.zeros((2, 12, 30))]}, []))
    rows = text.split("\n")
    assert rows[0] == "Record(solution={'x': [[[[0, 0, 0, 0, 0, ..., 0, 0, 0, 0, 0],"
    assert "  ...," in rows


@pytest.mark.parametrize("item", [
    (([0, 1],), [1.0, 2.0], (3,)), ([[0, 1]], [1, 2], [3]), [[[0, 1]], [1.0, 2.0], [3]]])
def test_sparse_item_forms(item):
    r = tv.Record({"x": [item]}, [1])
    assert r.is_sparse() and not r.is_dense()
    assert r.solution == {"x": [(([0, 1],), [1.0, 2.0], (3,))]}


def test_dense_reading_copies_arrays():
    a = np.array([1.0, 0.0])
    r = tv.Record({"x": [a, np.asfortranarray(DOC_DENSE)]}, [1, 2, 3])
    assert r.is_dense() and r.num_occurrences == [1, 2, 3]
    a[0] = 9.0
    got = r.solution["x"]
    assert got[0].dtype == np.float64 and got[0].tolist() == [1.0, 0.0]
    assert got[1].tolist() == DOC_DENSE.tolist()
    got[0][0] = 5.0
    assert r.solution["x"][0][0] == 1.0
    assert r.solution is not r.solution


@pytest.mark.parametrize("call, exception, message", [
    (lambda: tv.Record({"x": [np.array([1, 0])]}, []), TypeError, "argument 'solution': " + SOLUTION_ERROR),
    (lambda: tv.Record({"x": [np.zeros(2, dtype=np.float32)]}, []), TypeError,
     "argument 'solution': " + SOLUTION_ERROR),
    (lambda: tv.Record({"x": [DOC_DENSE, DOC_SPARSE]}, []), TypeError,
     "argument 'solution': " + SOLUTION_ERROR),
    (lambda: tv.Record({1: []}, []), TypeError, "argument 'solution': " + SOLUTION_ERROR),
    (lambda: tv.Record([], []), TypeError, "argument 'solution': " + SOLUTION_ERROR),
    (lambda: tv.Record({}, "12"), TypeError, "argument 'num_occurrences': Can't extract `str` to `Vec`"),
    (lambda: tv.Record({}, [-1]), OverflowError, "can't convert negative int to unsigned"),
    (lambda: tv.Record({}, 1), TypeError,
     "argument 'num_occurrences': 'int' object cannot be converted to 'Sequence'"),
    (lambda: tv.Record.from_dict({"solution": None}), TypeError, SOLUTION_ERROR),
    (lambda: tv.Record.from_dict({"num_occurrences": "1"}), TypeError, "Can't extract `str` to `Vec`"),
    (lambda: tv.Record.from_dict(1), TypeError, "argument 'dict': 'int' object cannot be converted to 'PyDict'"),
    (lambda: tv.Record({"x": [(([3],), [1.0], (3,))]}, []).to_dense(), IndexError,
     "Failed to get a mutable reference to the array at [3]. This might be caused by the shape "
     "mismatch. shape: [3]"),
    (lambda: tv.Record({"x": [(([0], [1]), [1.0], (3,))]}, []).to_dense(), IndexError,
     "Failed to get a mutable reference to the array at [0, 1]. This might be caused by the shape "
     "mismatch. shape: [3]"),
    (lambda: tv.Record({"x": [((), [1.0], (3,))]}, []).to_dense(), IndexError,
     "Failed to get a mutable reference to the array at []. This might be caused by the shape "
     "mismatch. shape: [3]"),
    (lambda: tv.Record({"x": [(([0],), [1.0, 2.0], (3,))]}, []).to_dense(), ValueError,
     "the index list 0 has 1 entries for 2 values"),
    (lambda: tv.Record({"x": [(([0],), [1.0], (2**62, 2**62))]}, []).to_dense(), ValueError,
     "the shape [4611686018427387904, 4611686018427387904] has too many elements"),
    # Within 63 bits, yet beyond what any array can hold.
    (lambda: tv.Record({"x": [(([0],), [1.0], (2**61,))]}, []).to_dense(), ValueError,
     "the shape [2305843009213693952] has too many elements"),
    (lambda: tv.Record({"x": [(([0], [0]), [1.0], (2**31, 2**31))]}, []).to_dense(), ValueError,
     "the shape [2147483648, 2147483648] has too many elements"),
    (lambda: tv.Record({"x": [(([0],), [1.0], (2**50,))]}, []).to_dense(), MemoryError, ""),
    (lambda: tv.SampleSet(tv.Record({"x": [(([0],), [1.0], (2**61,))]}, []), tv.Evaluation(),
                          tv.MeasuringTime()).to_dense(), ValueError,
     "the shape [2305843009213693952] has too many elements"),
])
def test_record_errors(call, exception, message):
    raises(exception, message, call)


@pytest.mark.parametrize("coo, dense", [
    (DOC_SPARSE, DOC_DENSE.tolist()),
    (((), [5.0], ()), 5.0),
    (((), [], ()), 0.0),
    (([[0, 0]], [1.0, 2.0], (3,)), [2.0, 0.0, 0.0]),
    (([[0, 1, 2]], [1.0, 2.0], (3,)), [1.0, 2.0, 0.0]),
])
def test_to_dense(coo, dense):
    r = tv.Record({"x": [coo]}, [4])
    d = r.to_dense()
    assert d.is_dense() and r.is_sparse()
    assert d.solution["x"][0].tolist() == dense and d.num_occurrences == [4]


@pytest.mark.parametrize("array, coo", [
    (DOC_DENSE, DOC_SPARSE),
    (np.array(0.0), ((), [], ())),
    (np.array([0.0, -0.0, math.nan, math.inf]), (([2, 3],), [math.nan, math.inf], (4,))),
    (np.zeros((2, 2)), (([], []), [], (2, 2))),
])
def test_to_sparse(array, coo):
    got = tv.Record({"x": [array]}, []).to_sparse().solution["x"][0]
    assert got[0] == coo[0] and got[2] == coo[2]
    np.testing.assert_array_equal(got[1], coo[1])


def test_conversions_of_the_same_form_are_copies():
    dense = tv.Record({"x": [DOC_DENSE]}, [1])
    sparse = tv.Record({"x": [DOC_SPARSE]}, [1])
    assert dense.to_dense() == dense and sparse.to_sparse() == sparse
    assert dense.to_sparse() == sparse and sparse.to_dense() == dense
    assert dense != sparse


def test_record_dict_form_and_setters():
    r = tv.Record({"b": [], "a": []}, [1])
    assert list(r.to_dict()) == ["solution", "num_occurrences"]
    assert list(r.solution) == ["a", "b"]
    assert tv.Record.from_dict({"solution": {"b": [], "a": []}, "extra": 1}) == tv.Record(
        {"a": [], "b": []}, [])
    assert tv.Record.from_dict({}) == tv.Record({}, [])
    assert tv.Record.from_dict(r.to_dict()) == r
    r.num_occurrences = (4, 5)
    r.solution = {"x": [DOC_DENSE]}
    assert r.num_occurrences == [4, 5] and r.is_dense()
    raises(TypeError, "argument 'solution': " + SOLUTION_ERROR, lambda: setattr(r, "solution", 1))
    raises(AttributeError, "can't delete attribute", lambda: delattr(r, "num_occurrences"))
    assert r.is_dense()


def test_record_comparison():
    a = tv.Record({"x": [DOC_DENSE]}, [1])
    assert a == tv.Record({"x": [DOC_DENSE.copy()]}, [1])
    assert a != tv.Record({"x": [DOC_DENSE]}, [2])
    assert tv.Record({"x": [np.array([math.nan])]}, []) != tv.Record({"x": [np.array([math.nan])]}, [])
    assert not (a == 1) and a != 1
    raises(TypeError, "Comparison '<' not supported for Record", lambda: a < a)
    with pytest.raises(TypeError):
        hash(a)


def test_record_to_pandas():
    pytest.importorskip("pandas")
    r = tv.Record({"y": [DOC_SPARSE, DOC_SPARSE], "x": [DOC_SPARSE, DOC_SPARSE]}, [1, 3])
    frame = r.to_pandas()
    assert list(frame.columns) == ["solution[x]", "solution[y]", "num_occurrences"]
    assert len(frame) == 2 and frame["num_occurrences"].tolist() == [1, 3]
    with pytest.raises(ValueError):
        tv.Record({"x": [DOC_SPARSE, DOC_SPARSE]}, [1, 2, 3]).to_pandas()


# ---------------------------------------------------------------- Evaluation

EMPTY_REPR = ("Evaluation(energy=[], objective=[], constraint_violations={}, constraint_forall={}, "
              "constraint_values=[], penalty={})")


@pytest.mark.parametrize("kwargs, short, long", [
    ({}, "Evaluation(energy=[], objective=[], constraint_violations={}, penalty={})", EMPTY_REPR),
    (dict(energy=[1.0, -2.5], objective=[3.0, 4.0], constraint_violations={"c1": [0.0, 0.00001]}),
     'Evaluation(energy=[1.0, -2.5], objective=[3.0, 4.0], constraint_violations={"c1": [0.0, 1e-5]}, '
     'penalty={})', None),
    (dict(energy=[1e16, 0.0001], penalty={'a"\\\t\r\n\0\x01\x7f\u0085é': [math.nan, -math.inf]}),
     'Evaluation(energy=[1e16, 0.0001], objective=[], constraint_violations={}, '
     'penalty={"a\\"\\\\\\t\\r\\n\\0\\u{1}\\u{7f}\\u{85}é": [NaN, -inf]})', None),
    (dict(constraint_violations={"b": [1.0], "a": [2.0]}, constraint_forall={"c": [[0, 1], [2, 3]]},
          constraint_values=[{"c": [1.0, 2.0]}]),
     'Evaluation(energy=[], objective=[], constraint_violations={"a": [2.0], "b": [1.0]}, penalty={})',
     'Evaluation(energy=[], objective=[], constraint_violations={"a": [2.0], "b": [1.0]}, '
     'constraint_forall={"c": [[0, 1], [2, 3]]}, constraint_values=[{"c": [1.0, 2.0]}], penalty={})'),
])
def test_evaluation_texts(kwargs, short, long):
    e = tv.Evaluation(**kwargs)
    assert str(e) == short
    if long is not None:
        assert repr(e) == long


def test_evaluation_getters():
    e = tv.Evaluation(energy=(1, 2), objective=np.array([1.0]), constraint_violations={"b": [1], "a": [2]},
                      constraint_forall={"c": [[0, 1], [1, 2], [2, 0]], "d": []},
                      constraint_values=[{"c": [5.0]}], penalty={"p": [0.5]})
    assert e.energy.dtype == np.float64 and e.energy.tolist() == [1.0, 2.0]
    assert list(e.constraint_violations) == ["a", "b"]
    forall = e.constraint_forall
    assert forall["c"].dtype == np.uint64 and forall["c"].shape == (3, 2)
    assert forall["d"].shape == (0, 0)
    assert e.constraint_values[0]["c"].tolist() == [5.0]
    arr = e.energy
    arr[0] = 9.0
    assert e.energy[0] == 1.0
    assert e.constraint_violations is not e.constraint_violations
    assert tv.Evaluation(energy=None) == tv.Evaluation()
    assert tv.Evaluation(energy=[1.0], objective=[1.0, 2.0, 3.0]).objective.size == 3


@pytest.mark.parametrize("forall, values, expected", [
    ({"c": [[0], [1]]}, [{"c": [5.0, 6.0]}, {"c": [7.0]}], [{"c": {(0,): 5.0, (1,): 6.0}}, {"c": {(0,): 7.0}}]),
    ({}, [{"c": [1.0]}, {}], [{}, {}]),
    ({"c": [[]]}, [{"c": [1.0, 2.0]}], [{"c": {(): 1.0}}]),
    ({"c": [[0]]}, [], []),
])
def test_constraint_expr_values(forall, values, expected):
    e = tv.Evaluation(constraint_forall=forall, constraint_values=values)
    assert e.constraint_expr_values == expected


@pytest.mark.parametrize("call, exception, message", [
    (lambda: tv.Evaluation(energy="12"), TypeError, "argument 'energy': Can't extract `str` to `Vec`"),
    (lambda: tv.Evaluation(constraint_violations=[1.0]), TypeError,
     "argument 'constraint_violations': 'list' object cannot be converted to 'PyDict'"),
    (lambda: tv.Evaluation(penalty={1: [1.0]}), TypeError,
     "argument 'penalty': 'int' object cannot be converted to 'PyString'"),
    (lambda: tv.Evaluation(objective=["a"]), TypeError, "argument 'objective': must be real number, not str"),
    (lambda: tv.Evaluation(constraint_forall={"c": [[-1]]}), OverflowError,
     "can't convert negative int to unsigned"),
    (lambda: tv.Evaluation(constraint_values=[1]), TypeError,
     "argument 'constraint_values': 'int' object cannot be converted to 'PyDict'"),
    (lambda: tv.Evaluation(constraint_forall={"c": [[0, 1], [2]]}).constraint_forall, TypeError,
     "invalid length: 1, but expected 2"),
    (lambda: tv.Evaluation(constraint_forall={"c": [[0, 1], [2, 3, 4]]}).to_dict(), TypeError,
     "invalid length: 3, but expected 2"),
    (lambda: tv.Evaluation(constraint_forall={"c": [[0]]}, constraint_values=[{"d": [1.0]}])
     .constraint_expr_values, ValueError,
     "the constraint 'c' of constraint_forall is missing from constraint_values"),
    (lambda: tv.Evaluation.from_dict({"energy": None}), TypeError,
     "'NoneType' object cannot be converted to 'Sequence'"),
    (lambda: tv.Evaluation.from_dict({"penalty": None}), TypeError,
     "'NoneType' object cannot be converted to 'PyDict'"),
    (lambda: tv.Evaluation.from_dict([]), TypeError,
     "argument 'dict': 'list' object cannot be converted to 'PyDict'"),
    (lambda: setattr(tv.Evaluation(), "energy", None), TypeError,
     "argument 'energy': 'NoneType' object cannot be converted to 'Sequence'"),
    (lambda: delattr(tv.Evaluation(), "penalty"), AttributeError, "can't delete attribute"),
    (lambda: tv.Evaluation() < tv.Evaluation(), TypeError, "Comparison '<' not supported for Evaluation"),
])
def test_evaluation_errors(call, exception, message):
    raises(exception, message, call)


def test_evaluation_dict_form_and_comparison():
    e = tv.Evaluation(energy=[1.0], objective=[2.0], constraint_violations={"c": [0.0]},
                      constraint_forall={"c": [[0]]}, constraint_values=[{"c": [1.0]}],
                      penalty={"p": [3.0]})
    d = e.to_dict()
    assert list(d) == ["energy", "objective", "constraint_violations", "constraint_forall",
                       "constraint_values", "penalty"]
    assert tv.Evaluation.from_dict(d) == e
    only = tv.Evaluation.from_dict({"energy": [1.0], "extra": 1})
    assert only == tv.Evaluation(energy=[1.0])
    assert tv.Evaluation(energy=[math.nan]) != tv.Evaluation(energy=[math.nan])
    assert tv.Evaluation(energy=[0.0]) == tv.Evaluation(energy=[-0.0])
    assert not (e == 1)
    e.penalty = {"q": [1]}
    assert list(e.penalty) == ["q"]


def test_evaluation_to_pandas():
    pytest.importorskip("pandas")
    frame = tv.Evaluation(energy=[1.0, 2.0], objective=[3.0, 4.0], constraint_violations={
        "c": [0.0, 0.5], "b": [1.0, 1.0]}, penalty={"p": [1.0, 0.0]}).to_pandas()
    assert list(frame.columns) == ["energy", "objective", "constraint_forall", "constraint_values",
                                   "constraint_violation[b]", "constraint_violation[c]", "penalty[p]"]
    assert len(frame) == 2 and frame["constraint_forall"].isna().all()
    frame = tv.Evaluation(energy=[1.0, 2.0], objective=[1.0, 1.0],
                          constraint_forall={"c": [[0, 1], [2]]},
                          constraint_values=[{"c": [5.0]}, {"c": [7.0]}]).to_pandas()
    assert frame["constraint_forall"].tolist() == [{"c": [[0, 1], [2]]}] * 2
    assert frame["constraint_values"].tolist() == [{"c": [5.0]}, {"c": [7.0]}]
    with pytest.raises(ValueError):
        tv.Evaluation(energy=[1.0, 2.0, 3.0], constraint_violations={"c": [0.0, 1.0]}).to_pandas()
