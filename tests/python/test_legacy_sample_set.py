"""SampleSet: construction, metadata, texts, dict and JSON forms, pandas,
feasibility selection, concatenation and backend time."""
import math

import pytest
from helpers import raises

import tarvolin as tv

# Arrays come and go as numpy arrays.
np = pytest.importorskip("numpy")

COO = (([0, 1],), [1.0, 2.0], (3,))


def record(samples=2):
    return tv.Record({"x": [COO] * samples}, list(range(1, samples + 1)))


def evaluation(violations, objective=None, **kwargs):
    samples = len(next(iter(violations.values()))) if violations else 2
    objective = objective if objective is not None else [float(i) for i in range(samples)]
    return tv.Evaluation(energy=objective, objective=objective, constraint_violations=violations,
                         **kwargs)


def sample_set(violations, objective=None, samples=None, **kwargs):
    e = evaluation(violations, objective, **kwargs)
    n = samples if samples is not None else len(e.energy)
    return tv.SampleSet(record(n), e, tv.MeasuringTime(total=1.0), {"k": 1})


def positions(s):
    """The chosen samples, read from the occurrence counts (sample i has i + 1)."""
    return [n - 1 for n in s.record.num_occurrences]


# ---------------------------------------------------------------- construction and metadata

def test_construction_and_attributes():
    s = tv.SampleSet(record(), tv.Evaluation(), tv.MeasuringTime())
    assert s.metadata == {} and str(s).endswith(", metadata={})")
    assert tv.SampleSet(record(), tv.Evaluation(), tv.MeasuringTime(), metadata=None) == s
    r = s.record
    r.num_occurrences = [9]
    assert s.record.num_occurrences == [1, 2]
    s.record = r
    assert s.record.num_occurrences == [9]
    s.metadata["a"] = 1
    assert s.metadata == {} and s.metadata is not s.metadata
    s.measuring_time = tv.MeasuringTime(total=2.0)
    s.evaluation = tv.Evaluation(energy=[1.0])
    assert s.measuring_time.total == 2.0 and s.evaluation.energy.tolist() == [1.0]


@pytest.mark.parametrize("metadata, read", [
    ({"b": (1, 2.5), "a": float("nan")}, {"a": None, "b": [1, 2.5]}),
    ({"x": 2**63 - 1, "y": -5, "z": {"n": [True, None, "t", {"q": []}]}},
     {"x": 2**63 - 1, "y": -5, "z": {"n": [True, None, "t", {"q": []}]}}),
    ({"i": math.inf}, {"i": None}),
])
def test_metadata_conversion(metadata, read):
    s = tv.SampleSet(record(), tv.Evaluation(), tv.MeasuringTime(), metadata)
    assert s.metadata == read and list(s.metadata) == sorted(read)


@pytest.mark.parametrize("call, exception, message", [
    (lambda: tv.SampleSet(1, tv.Evaluation(), tv.MeasuringTime()), TypeError,
     "argument 'record': 'int' object cannot be converted to 'Record'"),
    (lambda: tv.SampleSet(record(), tv.Record({}, []), tv.MeasuringTime()), TypeError,
     "argument 'evaluation': 'Record' object cannot be converted to 'Evaluation'"),
    (lambda: tv.SampleSet(record(), tv.Evaluation(), tv.SolvingTime()), TypeError,
     "argument 'measuring_time': 'SolvingTime' object cannot be converted to 'MeasuringTime'"),
    (lambda: tv.SampleSet(record(), tv.Evaluation(), tv.MeasuringTime(), metadata=[]), TypeError,
     "argument 'metadata': 'list' object cannot be converted to 'PyDict'"),
    (lambda: tv.SampleSet(record(), tv.Evaluation(), tv.MeasuringTime(), {1: "x"}), RuntimeError,
     "invalid type: integer `1`, expected a string"),
    (lambda: tv.SampleSet(record(), tv.Evaluation(), tv.MeasuringTime(), {"a": {(1,): 0}}),
     RuntimeError, "invalid type: sequence, expected a string"),
    (lambda: tv.SampleSet(record(), tv.Evaluation(), tv.MeasuringTime(), {"x": 2**63}),
     OverflowError, "int too big to convert"),
    (lambda: tv.SampleSet(record(), tv.Evaluation(), tv.MeasuringTime(), {"x": {1, 2}}),
     TypeError, "a value of type 'set' cannot be stored in the metadata"),
    (lambda: tv.SampleSet(record(), tv.Evaluation(), tv.MeasuringTime(), {"x": np.float32(1)}),
     TypeError, "a value of type 'float32' cannot be stored in the metadata"),
    (lambda: tv.SampleSet.from_dict({}), ValueError, "the key 'record' is not included in the dict"),
    (lambda: tv.SampleSet.from_dict({"record": {}}), ValueError,
     "the key 'evaluation' is not included in the dict"),
    (lambda: tv.SampleSet.from_dict({"record": {}, "evaluation": {}}), ValueError,
     "the key 'measuring_time' is not included in the dict"),
    (lambda: tv.SampleSet.from_dict({"record": 1}), TypeError, "the value of the key 'record' is not dict"),
    (lambda: tv.SampleSet.from_dict({"record": {}, "evaluation": [], "measuring_time": {}}), TypeError,
     "the value of the key 'evaluation' is not dict"),
    (lambda: tv.SampleSet.from_dict({"record": {}, "evaluation": {}, "measuring_time": {},
                                     "metadata": None}),
     ValueError, "Expected dictionary, but got NoneType"),
    (lambda: tv.SampleSet.from_dict(()), TypeError,
     "argument 'dict': 'tuple' object cannot be converted to 'PyDict'"),
])
def test_errors(call, exception, message):
    raises(exception, message, call)


@pytest.mark.parametrize("name, value, exception, message", [
    ("metadata", None, ValueError, "Expected dictionary, but got NoneType"),
    ("metadata", [], ValueError, "Expected dictionary, but got list"),
    ("metadata", {"a": object()}, TypeError,
     "argument 'metadata': a value of type 'object' cannot be stored in the metadata"),
    ("record", None, TypeError, "argument 'record': 'NoneType' object cannot be converted to 'Record'"),
])
def test_setter_errors_leave_the_set(name, value, exception, message):
    s = tv.SampleSet(record(), tv.Evaluation(), tv.MeasuringTime(), {"k": 1})
    raises(exception, message, lambda: setattr(s, name, value))
    assert s.metadata == {"k": 1} and s.record == record()
    raises(AttributeError, "can't delete attribute", lambda: delattr(s, name))


# ---------------------------------------------------------------- forms

def test_texts():
    e = tv.Evaluation(energy=[1.0], constraint_forall={"c": [[0]]})
    s = tv.SampleSet(tv.Record({}, []), e, tv.MeasuringTime(), {"b": [1.5, None], "a": 1})
    tail = (", measuring_time=" + str(tv.MeasuringTime()) + ", metadata={'a': 1, 'b': [1.5, None]})")
    assert str(s) == "SampleSet(record=Record(solution={}, num_occurrences=[]), evaluation=" + str(e) + tail
    assert repr(s) == "SampleSet(record=Record(solution={}, num_occurrences=[]), evaluation=" + repr(e) + tail
    assert "constraint_forall=" in repr(s) and "constraint_forall=" not in str(s)


def test_dict_form():
    s = sample_set({"c": [0.0, 1.0]})
    d = s.to_dict()
    assert list(d) == ["record", "evaluation", "measuring_time", "metadata"]
    assert d["metadata"] == s.metadata
    assert tv.SampleSet.from_dict(d) == s
    d["extra"] = 1
    del d["metadata"]
    assert tv.SampleSet.from_dict(d).metadata == {}


def test_comparison():
    a = tv.SampleSet(record(), tv.Evaluation(), tv.MeasuringTime(), {"a": 1})
    assert a == tv.SampleSet(record(), tv.Evaluation(), tv.MeasuringTime(), {"a": 1})
    assert a != tv.SampleSet(record(), tv.Evaluation(), tv.MeasuringTime(), {"a": 1.0})
    assert tv.SampleSet(record(), tv.Evaluation(), tv.MeasuringTime(), {"a": 0.0}) == tv.SampleSet(
        record(), tv.Evaluation(), tv.MeasuringTime(), {"a": -0.0})
    assert a != 1 and not (a == 1)
    raises(TypeError, "Comparison '<' not supported for SampleSet", lambda: a < a)
    with pytest.raises(TypeError):
        hash(a)


def test_dense_and_pandas():
    pytest.importorskip("pandas")
    s = sample_set({"c": [0.0, 1.0]})
    assert s.is_sparse() and not s.is_dense()
    d = s.to_dense()
    assert d.is_dense() and s.is_sparse() and d.metadata == s.metadata
    assert tv.SampleSet(tv.Record({}, []), tv.Evaluation(), tv.MeasuringTime()).to_dense().is_dense()
    frame = s.to_pandas()
    assert len(frame) == 2
    assert list(frame.columns)[:3] == ["solution[x]", "num_occurrences", "energy"]
    bad = tv.SampleSet(tv.Record({"x": [COO]}, [1, 2, 3]), tv.Evaluation(), tv.MeasuringTime())
    with pytest.raises(ValueError):
        bad.to_pandas()
    with pytest.raises(IndexError):
        tv.SampleSet(tv.Record({"x": [(([5],), [1.0], (3,))]}, []), tv.Evaluation(),
                     tv.MeasuringTime()).to_dense()


@pytest.mark.parametrize("make", [
    lambda: sample_set({"c": [0.0, 1.0]}, constraint_forall={"c": [[0], [1]]},
                       constraint_values=[{"c": [1.0, 2.0]}, {"c": [0.5, 0.0]}], penalty={"p": [1.0, 2.0]}),
    lambda: sample_set({"c": [0.0, 1.0]}).to_dense(),
    lambda: tv.SampleSet(tv.Record({"x": [np.zeros((3, 0)), np.array(1.5)] , "y": [np.eye(3)] * 2},
                                   [1, 1]), tv.Evaluation(), tv.MeasuringTime()),
])
def test_json_round_trip(make):
    pytest.importorskip("orjson")
    s = make()
    text = s.to_json()
    assert isinstance(text, str) and text.startswith('{"record":')
    assert tv.SampleSet.from_json(text) == s


@pytest.mark.parametrize("text, exception, message", [
    ("[]", TypeError, "'list' object cannot be converted to 'PyDict'"),
    ('{"record":{}}', ValueError, "the key 'evaluation' is not included in the dict"),
    ('{"record":{"solution":{"x":[[1, [2]]]}},"evaluation":{},"measuring_time":{}}', TypeError,
     "Failed to extract a solution. The solution must be a dict of str to a list of numpy.ndarray "
     "or Tuple[List[List[int]], List[int|float], Tuple[int,..]]."),
])
def test_from_json_errors(text, exception, message):
    pytest.importorskip("orjson")
    raises(exception, message, lambda: tv.SampleSet.from_json(text))


def test_from_json_argument():
    raises(TypeError, "argument 'json': 'bytes' object cannot be converted to 'PyString'",
           lambda: tv.SampleSet.from_json(b"{}"))
    orjson = pytest.importorskip("orjson")
    with pytest.raises(orjson.JSONDecodeError):
        tv.SampleSet.from_json("{")


# ---------------------------------------------------------------- selection

@pytest.mark.parametrize("violations, kwargs, feasible, infeasible", [
    ({"a": [0.0, 1.0], "b": [0.0, 0.0]}, {}, [0], [1]),
    ({"a": [0.0, 1e-9, 2.0]}, {}, [0, 1], [2]),
    ({"a": [0.0, 1e-9, 2.0]}, {"rtol": 0.0, "atol": 0.0}, [0], [1, 2]),
    ({"a": [1e-7]}, {}, [], [0]),
    ({"a": [1e-7]}, {"atol": 1e-6}, [0], []),
    ({"a": [1.0], "b": [-1.0]}, {}, [0], []),
    ({"a": [math.nan, 0.0]}, {}, [1], [0]),
    ({"a": [5.0]}, {"rtol": 2.0, "atol": 0.0}, [0], []),
    ({"a": [], "b": []}, {}, [], []),
])
def test_feasibility(violations, kwargs, feasible, infeasible):
    s = sample_set(violations)
    assert positions(s.feasible(**kwargs)) == feasible
    assert positions(s.infeasible(**kwargs)) == infeasible


@pytest.mark.parametrize("violations, message", [
    ({"a": [0.0, 0.0], "b": [0.0]}, "ShapeError/OutOfBounds: out of bounds indexing"),
    ({"a": [0.0], "b": [0.0, 0.0]}, "ShapeError/IncompatibleShape: incompatible shapes"),
    ({"a": [], "b": [1.0]}, "ShapeError/IncompatibleShape: incompatible shapes"),
    ({"a": [0.0, 0.0, 0.0], "b": [0.0, 0.0], "c": [0.0, 0.0, 0.0, 0.0]},
     "ShapeError/IncompatibleShape: incompatible shapes"),
])
def test_ragged_violations_are_refused(violations, message):
    s = tv.SampleSet(tv.Record({}, []), tv.Evaluation(constraint_violations=violations),
                     tv.MeasuringTime())
    for method in (s.feasible, s.infeasible, s.lowest):
        raises(ValueError, message, method)


def test_without_constraints():
    s = sample_set({}, penalty={"p": [1.0, 2.0]}, constraint_forall={"c": [[0]]})
    assert s.feasible() == s
    none = s.infeasible()
    assert none.record.solution == {"x": []} and none.record.num_occurrences == []
    e = none.evaluation
    assert e.energy.size == 0 and e.objective.size == 0 and e.penalty["p"].size == 0
    assert e.constraint_forall["c"].tolist() == [[0]]
    assert none.measuring_time == s.measuring_time and none.metadata == s.metadata
    raises(ValueError, "constraint violation is empty", s.lowest)


@pytest.mark.parametrize("objective, violations, lowest", [
    ([3.0, 1.0, 1.0], [0.0, 0.0, 0.0], [1, 2]),
    ([math.nan, 2.0], [0.0, 0.0], [1]),
    ([1.0, 2.0], [1.0, 1.0], []),
    ([math.inf, math.nan], [0.0, 0.0], [0]),
    ([0.5, 1.0, 0.0], [0.0, 0.0, 1.0], [0]),
])
def test_lowest(objective, violations, lowest):
    s = sample_set({"c": violations}, objective)
    assert positions(s.lowest()) == lowest


def test_selection_copies_per_sample_lists_and_keeps_forall():
    s = sample_set({"c": [1.0, 0.0, 0.0]}, constraint_forall={"c": [[0], [1], [2], [3]]},
                   constraint_values=[{"c": [1.0]}, {"c": [2.0]}, {"c": [3.0]}],
                   penalty={"p": [1.0, 2.0, 3.0]})
    picked = s.feasible()
    assert positions(picked) == [1, 2]
    e = picked.evaluation
    assert e.penalty["p"].tolist() == [2.0, 3.0] and e.objective.tolist() == [1.0, 2.0]
    assert [m["c"].tolist() for m in e.constraint_values] == [[2.0], [3.0]]
    assert e.constraint_forall["c"].tolist() == [[0], [1], [2], [3]]
    assert picked.measuring_time == s.measuring_time and picked.metadata == s.metadata


@pytest.mark.parametrize("make, message", [
    (lambda: sample_set({"c": [0.0, 0.0, 0.0]}, samples=2),
     "sample position 2 is out of range of num_occurrences with 2 samples"),
    (lambda: tv.SampleSet(tv.Record({"x": [COO]}, [1, 2]), evaluation({"c": [0.0, 0.0]}),
                          tv.MeasuringTime()),
     "sample position 1 is out of range of solution 'x' with 1 samples"),
    (lambda: tv.SampleSet(record(), tv.Evaluation(energy=[1.0, 2.0], objective=[1.0],
                                                  constraint_violations={"c": [0.0, 0.0]}),
                          tv.MeasuringTime()),
     "sample position 1 is out of range of objective with 1 samples"),
    (lambda: tv.SampleSet(record(), tv.Evaluation(energy=[1.0, 2.0], objective=[1.0, 2.0],
                                                  constraint_violations={"c": [0.0, 0.0]},
                                                  penalty={"p": [1.0]}),
                          tv.MeasuringTime()),
     "sample position 1 is out of range of penalty 'p' with 1 samples"),
])
def test_selection_beyond_a_list_is_refused(make, message):
    raises(ValueError, message, make().feasible)


def test_lowest_never_reads_past_the_objectives():
    s = tv.SampleSet(record(), tv.Evaluation(objective=[5.0], constraint_violations={"c": [0.0, 0.0]}),
                     tv.MeasuringTime())
    raises(ValueError, "sample position 1 is out of range of objective with 1 samples", s.lowest)


def test_unrecorded_lists_stay_empty():
    s = tv.SampleSet(tv.Record({}, []), tv.Evaluation(constraint_violations={"c": [0.0, 1.0]}),
                     tv.MeasuringTime())
    picked = s.feasible()
    assert picked.record == tv.Record({}, []) and picked.evaluation.energy.size == 0
    assert picked.evaluation.constraint_violations["c"].tolist() == [0.0]


@pytest.mark.parametrize("call, message", [
    (lambda s: s.feasible(rtol="x"), "argument 'rtol': must be real number, not str"),
    (lambda s: s.infeasible(1e-5, None), "argument 'atol': must be real number, not NoneType"),
    (lambda s: s.lowest(1, 2, 3),
     "SampleSet.lowest() takes from 0 to 2 positional arguments but 3 were given"),
    (lambda s: s.feasible(tol=1), "SampleSet.feasible() got an unexpected keyword argument 'tol'"),
])
def test_tolerance_arguments(call, message):
    raises(TypeError, message, lambda: call(sample_set({"c": [0.0]})))


# ---------------------------------------------------------------- concatenation

def test_concatenate_joins_samples():
    a = sample_set({"c": [0.0, 1.0]}, penalty={"p": [1.0, 2.0]},
                   constraint_values=[{"c": [1.0]}, {"c": [2.0]}])
    b = sample_set({"c": [2.0, 3.0, 4.0]}, [5.0, 6.0, 7.0], penalty={"p": [3.0, 4.0, 5.0]},
                   constraint_values=[{"c": [3.0]}, {"c": [4.0]}, {"c": [5.0]}])
    joined = tv.concatenate([a, b])
    assert joined.record.num_occurrences == [1, 2, 1, 2, 3]
    assert len(joined.record.solution["x"]) == 5
    e = joined.evaluation
    assert e.energy.tolist() == [0.0, 1.0, 5.0, 6.0, 7.0] and e.objective.size == 5
    assert e.constraint_violations["c"].tolist() == [0.0, 1.0, 2.0, 3.0, 4.0]
    assert e.penalty["p"].tolist() == [1.0, 2.0, 3.0, 4.0, 5.0] and len(e.constraint_values) == 5
    assert joined.measuring_time == tv.MeasuringTime() and joined.metadata == {}
    assert tv.concatenate((a, b)) == joined
    assert a == sample_set({"c": [0.0, 1.0]}, penalty={"p": [1.0, 2.0]},
                           constraint_values=[{"c": [1.0]}, {"c": [2.0]}])


def test_concatenate_pads_missing_names():
    a = tv.SampleSet(tv.Record({"x": [COO]}, [1]), tv.Evaluation(
        energy=[1.0], constraint_violations={"c": [0.0]}), tv.MeasuringTime())
    b = tv.SampleSet(tv.Record({"y": [((), [2.0], ())] * 2}, [2, 3]), tv.Evaluation(
        energy=[2.0, 3.0], constraint_violations={"d": [1.0, 1.0]}, penalty={"p": [4.0, 5.0]}),
        tv.MeasuringTime())
    joined = tv.concatenate([a, b])
    solution = joined.record.solution
    assert solution["x"] == [COO, (([],), [], (3,)), (([],), [], (3,))]
    assert solution["y"] == [((), [], ()), ((), [2.0], ()), ((), [2.0], ())]
    e = joined.evaluation
    np.testing.assert_array_equal(e.constraint_violations["c"], [0.0, math.nan, math.nan])
    np.testing.assert_array_equal(e.constraint_violations["d"], [math.nan, 1.0, 1.0])
    np.testing.assert_array_equal(e.penalty["p"], [math.nan, 4.0, 5.0])
    assert positions(joined.feasible()) == []


@pytest.mark.parametrize("sets, exception, message", [
    (lambda: [], ValueError, "empty list is invalid"),
    (lambda: "ab", TypeError, "argument 'sample_sets': Can't extract `str` to `Vec`"),
    (lambda: 1, TypeError, "argument 'sample_sets': 'int' object cannot be converted to 'Sequence'"),
    (lambda: [sample_set({"c": [0.0]}), 1], TypeError,
     "argument 'sample_sets': 'int' object cannot be converted to 'SampleSet'"),
    (lambda: [sample_set({"c": [0.0]}).to_dense()] * 2, ValueError,
     "Failed to extend the sparse solution with the dense solution."),
    (lambda: [sample_set({"c": [0.0]}), sample_set({"c": [0.0]}).to_dense()], ValueError,
     "Failed to extend the sparse solution with the dense solution."),
    (lambda: [sample_set({"c": [0.0]}, constraint_forall={"c": [[0]]}),
              sample_set({"c": [0.0]}, constraint_forall={"c": [[1]]})], ValueError,
     "the sample sets to concatenate have different constraint_forall"),
])
def test_concatenate_errors(sets, exception, message):
    raises(exception, message, lambda: tv.concatenate(sets()))


def test_concatenate_one_set_keeps_everything():
    s = sample_set({"c": [0.0]}).to_dense()
    assert tv.concatenate([s]) == s and tv.concatenate([s]).metadata == {"k": 1}


def test_concatenate_keeps_a_common_forall():
    a = sample_set({"c": [0.0]}, constraint_forall={"c": [[0], [1]]})
    assert tv.concatenate([a, a]).evaluation.constraint_forall["c"].tolist() == [[0], [1]]


# ---------------------------------------------------------------- backend time

def span(span_id, parent, start, end):
    return {"start_time": f"2024-01-01T00:00:{start}Z", "end_time": f"2024-01-01T00:00:{end}Z",
            "context": {"span_id": span_id}, "parent_id": parent}


def backend_time(metadata):
    return tv.SampleSet(tv.Record({}, []), tv.Evaluation(), tv.MeasuringTime(),
                        metadata).get_backend_calculation_time()


@pytest.mark.parametrize("metadata, report", [
    ({}, {}),
    ({"solve": span("a", None, "00.000000", "01.500000")}, {"solve": 1.5}),
    ({"solve": span("a", None, "00.000000", "01.500000"),
      "pre": span("b", "a", "00.000000", "00.250000"),
      "post": span("c", "a", "00.000000", "00.500000"),
      "io": span("d", "c", "00.000000", "00.100000")},
     {"solve": {"post": {"io": 0.1}, "pre": 0.25}}),
    ({"one": span("a", None, "00.000000", "01.000000"),
      "two": span("b", None, "00.000000", "02.000000")}, {"one": 1.0, "two": 2.0}),
    ({"solve": span("a", None, "00.000000", "01.000000"),
      "lost": span("z", "y", "00.000000", "00.500000"), "note": 1},
     {"solve": 1.0}),
])
def test_backend_time(metadata, report):
    assert backend_time(metadata) == report


def test_backend_time_errors_and_metadata_untouched():
    with pytest.raises(ValueError):
        backend_time({"solve": {**span("a", None, "00.000000", "01.0"),
                                "start_time": "2024-01-01T00:00:00Z"}})
    with pytest.raises(KeyError):
        backend_time({"solve": {"parent_id": None, "start_time": "2024-01-01T00:00:00.0Z"}})
    s = tv.SampleSet(tv.Record({}, []), tv.Evaluation(), tv.MeasuringTime(),
                     {"solve": span("a", None, "00.000000", "01.500000")})
    before = s.metadata
    s.get_backend_calculation_time()
    assert s.metadata == before
