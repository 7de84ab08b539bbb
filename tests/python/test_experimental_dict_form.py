"""The dict forms of the experimental Sample and SampleSet: writing, reading
back, and every refusal of the reader with its text."""
import copy
import json
import math

import pytest
from helpers import raises

import tarvolin

np = pytest.importorskip("numpy")

e = tarvolin.experimental

EVAL = {"objective": 0.0, "constraints": {}, "penalties": {}}
SOLVING = {"compiling_time": 0.0, "transpiling_time": 0.0, "preprocess_time": 0.0,
           "solving_time": 0.0, "decoding_time": 0.0, "postprocess_time": 0.0}
SYSTEM = {"posting_time": None, "request_queuing_time": None, "fetching_problem_time": None,
          "fetching_result_time": None, "deserialize_time": None}
MEASURING = {"solving_time": SOLVING, "system_time": SYSTEM}
VAR = {"name": "x", "values": [((0, 1), 1.0)], "shape": (2, 2), "var_type": "BINARY"}
VIOLATION = {"name": "c", "total_violation": 0.5, "expr_values": [((0,), 0.0), ((1,), 0.5)]}
SAMPLE = {"run_id": "r1", "num_occurrences": 1, "run_info": {}, "var_values": {"x": VAR},
          "eval": {"objective": 1.5, "constraints": {"c": VIOLATION}, "penalties": {}}}
SET = {"data": [SAMPLE], "set_id": "s1", "set_info": {}, "run_info": {},
       "measuring_time": MEASURING, "run_times": {}}


def edited(base, path, value):
    """A deep copy of `base` with the entry at `path` replaced (or removed when
    `value` is `DROP`)."""
    result = copy.deepcopy(base)
    target = result
    for key in path[:-1]:
        target = target[key]
    if value is DROP:
        del target[path[-1]]
    else:
        target[path[-1]] = value
    return result


DROP = object()


def full_sample():
    x = e.SparseVarValues("x", {(0, 1): 1.0, (1, 0): 2.5}, [2, 2], e.VarType.BINARY)
    s = e.SparseVarValues("s", {(): -1.0}, [], e.VarType.INTEGER)
    ev = e.EvaluationResult(1.5, {"c": e.Violation("c", 0.5, {(0,): 0.0, (1,): 0.5})},
                            {"p": e.Violation("p", 2.0, {})})
    info = {"none": None, "whole": 2.0, "int": 2, "list": [], "nested": {"k": {"n": [1, "a"]}}}
    return e.Sample(7, "r1", info, {"x": x, "s": s}, ev)


def full_set():
    times = e.MeasuringTime(e.SolvingTime(1, 2, 3, 4, 5, 6), e.SystemTime(0.5, None, 1.5))
    return e.SampleSet([full_sample(), e.Sample(run_id="r2")], set_id="s1",
                       set_info={"a": [1.5, None]}, run_info={"r1": {"seed": 3}},
                       measuring_time=times, run_times={"r1": times, "r2": e.MeasuringTime()})


# ---------------------------------------------------------------- writing

def test_sample_form():
    s = e.Sample(1, "r1", {}, {"x": e.SparseVarValues("x", {(0, 1): 1.0}, [2, 2], e.VarType.BINARY)},
                 e.EvaluationResult(1.5, {"c": e.Violation("c", 0.5, {(0,): 0.0, (1,): 0.5})}))
    d = s.to_dict()
    assert d == SAMPLE
    assert list(d) == ["run_id", "num_occurrences", "run_info", "var_values", "eval"]
    assert list(d["var_values"]["x"]) == ["name", "values", "shape", "var_type"]
    assert type(d["var_values"]["x"]["shape"]) is tuple
    assert type(d["var_values"]["x"]["values"][0]) is tuple


def test_sample_set_form():
    s = e.SampleSet([e.Sample(run_id="r1")], set_id="s1")
    d = s.to_dict()
    assert list(d) == ["data", "set_id", "set_info", "run_info", "measuring_time", "run_times"]
    assert d["measuring_time"] == MEASURING
    assert list(d["measuring_time"]["solving_time"]) == list(SOLVING)
    assert list(d["measuring_time"]["system_time"]) == list(SYSTEM)
    assert e.SparseVarValues("s", {}, []).var_type == e.VarType.CONTINUOUS
    scalar = e.Sample(var_values={"s": e.SparseVarValues("s", {}, [])}).to_dict()
    assert scalar["var_values"]["s"]["values"] == [] and scalar["var_values"]["s"]["shape"] == ()


# ---------------------------------------------------------------- round trips

def test_round_trips():
    sample, sample_set = full_sample(), full_set()
    assert e.Sample.from_dict(sample.to_dict()) == sample
    assert e.SampleSet.from_dict(sample_set.to_dict()) == sample_set
    through_json = json.loads(json.dumps(sample_set.to_dict()))
    assert e.SampleSet.from_dict(through_json) == sample_set
    info = e.Sample.from_dict(sample.to_dict()).run_info
    assert type(info["whole"]) is float and type(info["int"]) is int


def test_nan_reads_back_as_nan():
    s = e.Sample(run_id="r", eval=e.EvaluationResult(math.nan))
    assert math.isnan(e.Sample.from_dict(s.to_dict()).eval.objective)


def test_large_occurrence_counts_are_written_but_not_read():
    d = e.Sample(num_occurrences=2 ** 63).to_dict()
    assert d["num_occurrences"] == 2 ** 63
    with pytest.raises(OverflowError):
        e.Sample.from_dict(d)


# ---------------------------------------------------------------- reading: accepted shapes

@pytest.mark.parametrize("form", [
    {"PySample": SAMPLE},
    {**SAMPLE, "note": "ignored", "more": [["a"], {"k": (1, 2.5, None, True)}]},
    edited(SAMPLE, ["eval"], [1.5, {"c": VIOLATION}, {}]),
    edited(SAMPLE, ["eval"], {"PyEvaluation": SAMPLE["eval"]}),
    edited(SAMPLE, ["eval"], {**SAMPLE["eval"], "PyEvaluation": 5}),
    edited(SAMPLE, ["eval", "constraints", "c"], {"PyViolation": VIOLATION}),
    edited(SAMPLE, ["eval", "constraints", "c"], ["c", 0.5, [[[0], 0], [[1], 0.5]], "extra"]),
    edited(SAMPLE, ["var_values", "x"], ["x", [[[0, 1], 1]], [2, 2], {"BINARY": None}]),
    edited(SAMPLE, ["var_values", "x", "values"], [[[0, 1], 0.0], [[0, 1], 1.0]]),
    edited(SAMPLE, ["var_values", "x", "values"], [([0, 1], 1.0, "ignored")]),
])
def test_accepted_sample_forms(form):
    assert e.Sample.from_dict(form).to_dict() == SAMPLE


def test_record_list_inside_data():
    s = e.SampleSet.from_dict(edited(SET, ["data"], [["r1", 1, {}, {}, EVAL]]))
    assert s[0].run_id == "r1"
    raises(RuntimeError, "invalid length 2, expected struct PySample with 5 elements",
           lambda: e.SampleSet.from_dict(edited(SET, ["data"], [["r1", 1]])))


@pytest.mark.parametrize("path,value,check", [
    (["measuring_time", "system_time"], {"posting_time": 1.5},
     lambda s: (s.measuring_time.view_system_time().posting_time,
                s.measuring_time.view_system_time().deserialize_time) == (1.5, None)),
    (["measuring_time", "solving_time"], [1, 2, 3, 4, 5, 6, 7],
     lambda s: s.measuring_time.view_solving_time().total() == 21.0),
    (["measuring_time"], [SOLVING, SYSTEM], lambda s: s.measuring_time.total() == 0.0),
    (["run_times"], {"r": MEASURING}, lambda s: set(s.run_times) == {"r"}),
    (["data"], (), lambda s: len(s) == 0),
])
def test_accepted_set_forms(path, value, check):
    assert check(e.SampleSet.from_dict(edited(SET, path, value)))


def test_info_values_read_by_variant():
    info = {"a": None, "b": "x", "c": 3, "d": 1.5, "e": [1, "y"], "f": {"g": 2}, "t": (1, "a")}
    got = e.Sample.from_dict(edited(SAMPLE, ["run_info"], info)).run_info
    assert got == {**info, "t": [1, "a"]}
    assert type(got["d"]) is float and type(got["c"]) is int


# ---------------------------------------------------------------- reading: refusals

SAMPLE_REFUSALS = [
    # missing fields, the first in field order
    (["eval"], DROP, RuntimeError, "missing field `eval`"),
    (["run_id"], DROP, RuntimeError, "missing field `run_id`"),
    (["eval", "penalties"], DROP, RuntimeError, "missing field `penalties`"),
    (["eval", "constraints", "c", "total_violation"], DROP, RuntimeError,
     "missing field `total_violation`"),
    (["var_values", "x", "var_type"], DROP, RuntimeError, "missing field `var_type`"),
    # positional records too short
    (["eval"], [0.0, {}], RuntimeError, "invalid length 2, expected struct PyEvaluation with 3 elements"),
    (["eval", "constraints", "c"], ["c", 0.5], RuntimeError,
     "invalid length 2, expected struct PyViolation with 3 elements"),
    (["var_values", "x"], ["x", []], RuntimeError,
     "invalid length 2, expected struct PyVarValue with 4 elements"),
    # records of the wrong kind
    (["eval"], "abc", RuntimeError, 'invalid type: string "abc", expected struct PyEvaluation'),
    (["eval"], None, RuntimeError, "invalid type: Option value, expected struct PyEvaluation"),
    (["eval", "constraints", "c"], 1.5, RuntimeError,
     "invalid type: floating point `1.5`, expected struct PyViolation"),
    (["var_values", "x"], 2, RuntimeError, "invalid type: integer `2`, expected struct PyVarValue"),
    # field identifiers
    (["eval", 7], 1, RuntimeError, "invalid type: integer `7`, expected field identifier"),
    # wrong field types
    (["run_id"], 1, RuntimeError, "invalid type: integer `1`, expected a string"),
    (["num_occurrences"], -1, RuntimeError, "invalid value: integer `-1`, expected u64"),
    (["num_occurrences"], 1.0, RuntimeError, "invalid type: floating point `1.0`, expected u64"),
    (["num_occurrences"], True, RuntimeError, "invalid type: boolean `true`, expected u64"),
    (["num_occurrences"], 2 ** 64, OverflowError, None),
    (["eval", "objective"], True, RuntimeError, "invalid type: boolean `true`, expected f64"),
    (["eval", "objective"], None, RuntimeError, "invalid type: Option value, expected f64"),
    (["eval", "objective"], "1", RuntimeError, 'invalid type: string "1", expected f64'),
    (["eval", "constraints"], [], RuntimeError, "invalid type: sequence, expected a map"),
    (["eval", "constraints"], {1: VIOLATION}, RuntimeError,
     "invalid type: integer `1`, expected a string"),
    (["var_values"], [], RuntimeError, "invalid type: sequence, expected a map"),
    (["var_values", "x", "shape"], {}, RuntimeError, "invalid type: map, expected a sequence"),
    (["var_values", "x", "shape"], [-1], RuntimeError, "invalid value: integer `-1`, expected usize"),
    (["var_values", "x", "var_type"], "binary", RuntimeError,
     "unknown variant `binary`, expected one of `CONTINUOUS`, `INTEGER`, `BINARY`"),
    (["var_values", "x", "var_type"], 2, RuntimeError,
     "invalid type: integer `2`, expected enum PyVarType"),
    (["var_values", "x", "var_type"], {"BINARY": 1, "INTEGER": 2}, RuntimeError,
     "invalid type: map, expected enum PyVarType"),
    (["var_values", "x", "values"], {(0, 1): 1.0}, RuntimeError,
     "invalid type: map, expected failed to parse sparse var values -- key must be a tuple of "
     "unsigned integers"),
    (["var_values", "x", "values"], [[[0]]], RuntimeError, "invalid length 1, expected a tuple of size 2"),
    (["var_values", "x", "values"], [[[-1], 1.0]], RuntimeError,
     "invalid value: integer `-1`, expected u64"),
    (["var_values", "x", "values"], [[[0], "a"]], RuntimeError, 'invalid type: string "a", expected f64'),
    (["eval", "constraints", "c", "expr_values"], {}, RuntimeError,
     "invalid type: map, expected failed to parse sparse var values -- key must be a tuple of "
     "unsigned integers"),
    # info values
    (["run_info"], [], RuntimeError, "invalid type: sequence, expected a map"),
    (["run_info"], {"flag": True}, RuntimeError, "data did not match any variant of untagged enum InfoValue"),
    (["run_info"], {"k": [1, [False]]}, RuntimeError,
     "data did not match any variant of untagged enum InfoValue"),
    (["run_info"], {"k": {1: "x"}}, RuntimeError, "data did not match any variant of untagged enum InfoValue"),
    (["run_info"], {"k": 2 ** 63}, OverflowError, None),
    # values of kinds the form never holds, wherever they stand
    (["note"], {1, 2}, TypeError, "Unsupported type: <class 'set'>"),
    (["run_info"], {"k": b"x"}, TypeError, "Unsupported type: <class 'bytes'>"),
    (["var_values", "x", "var_type"], e.VarType.BINARY, TypeError,
     "Unsupported type: <class 'tarvolin.experimental.VarType'>"),
    (["num_occurrences"], np.int64(1), TypeError, "Unsupported type: <class 'numpy.int64'>"),
]


@pytest.mark.parametrize("path,value,error,message", SAMPLE_REFUSALS)
def test_sample_refusals(path, value, error, message):
    form = edited(SAMPLE, path, value)
    with pytest.raises(error) as info:
        e.Sample.from_dict(form)
    assert type(info.value) is error
    if message is not None:
        assert str(info.value) == message


@pytest.mark.parametrize("path,value,message", [
    (["set_id"], DROP, "missing field `set_id`"),
    (["run_times"], DROP, "missing field `run_times`"),
    (["data"], {}, "invalid type: map, expected a sequence"),
    (["run_times"], [], "invalid type: sequence, expected a map"),
    (["data", 0, "num_occurrences"], -1, "invalid value: integer `-1`, expected u64"),
    (["measuring_time", "solving_time"], DROP, "missing field `solving_time`"),
    (["measuring_time", "solving_time"], None, "invalid type: Option value, expected struct PySolvingTime"),
    (["measuring_time", "solving_time", "decoding_time"], DROP, "missing field `decoding_time`"),
    (["measuring_time", "solving_time"], [1, 2, 3],
     "invalid length 3, expected struct PySolvingTime with 6 elements"),
    (["measuring_time", "system_time"], [None], "invalid length 1, expected struct PySystemTime with 5 elements"),
    (["measuring_time"], [SOLVING], "invalid length 1, expected struct PyMeasuringTime with 2 elements"),
    (["run_times"], {"r": 1}, "invalid type: integer `1`, expected struct PyMeasuringTime"),
    (["set_info"], {"a": {1}}, None),
])
def test_sample_set_refusals(path, value, message):
    form = edited(SET, path, value)
    with pytest.raises(RuntimeError if message is not None else TypeError) as info:
        e.SampleSet.from_dict(form)
    if message is not None:
        assert str(info.value) == message


def test_later_items_are_reported_first():
    form = {**SAMPLE, "run_id": 1, "num_occurrences": -1}
    raises(RuntimeError, "invalid value: integer `-1`, expected u64", lambda: e.Sample.from_dict(form))


def test_duplicate_fields():
    class Key(str):
        def __hash__(self):
            return hash("other")

        def __eq__(self, other):
            return self is other

    form = {**SAMPLE, Key("run_id"): "r2"}
    raises(RuntimeError, "duplicate field `run_id`", lambda: e.Sample.from_dict(form))


@pytest.mark.parametrize("cls", [e.Sample, e.SampleSet])
@pytest.mark.parametrize("value,name", [([], "list"), (None, "NoneType")])
def test_from_dict_wants_a_dict(cls, value, name):
    raises(TypeError, f"argument 'dict': '{name}' object cannot be converted to 'PyDict'",
           lambda: cls.from_dict(value))


def test_deeply_nested_values_are_refused_cleanly():
    deep = []
    for _ in range(100000):
        deep = [deep]
    for form in [{**SAMPLE, "note": deep}, edited(SAMPLE, ["run_info"], {"d": deep})]:
        with pytest.raises(RecursionError):
            e.Sample.from_dict(form)
