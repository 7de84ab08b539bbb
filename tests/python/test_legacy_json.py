"""The JSON texts of Record, Evaluation and the timing records: exact texts
written, what is read, and the reader's messages with their positions."""
import math

import pytest
from helpers import raises

import tarvolin as tv

# Arrays come and go as numpy arrays.
np = pytest.importorskip("numpy")

DEFAULT_MEASURING = (
    '{"solve":{"preprocess":null,"solve":null,"postprocess":null},'
    '"system":{"post_problem_and_instance_data":null,"request_queue":null,'
    '"fetch_problem_and_instance_data":null,"fetch_result":null,"deserialize_solution":null},'
    '"total":null}')


@pytest.mark.parametrize("make, text", [
    (lambda: tv.SolvingTime(), '{"preprocess":null,"solve":null,"postprocess":null}'),
    (lambda: tv.SolvingTime(1.5, None, 2.0), '{"preprocess":1.5,"solve":null,"postprocess":2.0}'),
    (lambda: tv.MeasuringTime(), DEFAULT_MEASURING),
    (lambda: tv.Record({"x": [np.eye(2)]}, [1]),
     '{"solution":{"Dense":{"x":[{"v":1,"dim":[2,2],"data":[1.0,0.0,0.0,1.0]}]}},'
     '"num_occurrences":[1]}'),
    (lambda: tv.Record({"x": [np.eye(2)]}, [1]).to_sparse(),
     '{"solution":{"Sparse":{"x":[[[[0,1],[0,1]],[1.0,1.0],[2,2]]]}},"num_occurrences":[1]}'),
    (lambda: tv.Record({"x": [np.eye(2).T[:, ::-1]]}, []),
     '{"solution":{"Dense":{"x":[{"v":1,"dim":[2,2],"data":[0.0,1.0,1.0,0.0]}]}},'
     '"num_occurrences":[]}'),
    (lambda: tv.Evaluation(),
     '{"energy":[],"objective":[],"constraint_violations":{},"constraint_forall":{},'
     '"constraint_values":[],"penalty":{}}'),
    (lambda: tv.Evaluation(energy=[1.0, 2.5], objective=[1.0, 2.5],
                           constraint_violations={"c1": [0.0, 1.0]},
                           constraint_forall={"c1": [[0], [1]]},
                           constraint_values=[{"c1": [0.0, 0.0]}, {"c1": [0.0, 1.0]}]),
     '{"energy":[1.0,2.5],"objective":[1.0,2.5],"constraint_violations":{"c1":[0.0,1.0]},'
     '"constraint_forall":{"c1":[[0],[1]]},"constraint_values":[{"c1":[0.0,0.0]},'
     '{"c1":[0.0,1.0]}],"penalty":{}}'),
])
def test_written_texts(make, text):
    value = make()
    assert value.to_json() == text
    assert type(value).from_json(text) == value


@pytest.mark.parametrize("value, text", [
    (1e16, "1e16"), (1e15, "1000000000000000.0"), (2.0, "2.0"), (0.1, "0.1"), (1e-5, "0.00001"),
    (1e-6, "1e-6"), (-0.0, "-0.0"), (0.0, "0.0"), (1.5e16, "1.5e16"), (1.5e-7, "1.5e-7"),
    (5e-324, "5e-324"), (1.7976931348623157e308, "1.7976931348623157e308"),
    (12.25, "12.25"), (3.141592653589793, "3.141592653589793"), (0.001234, "0.001234"),
    (100.0, "100.0"), (math.nan, "null"), (math.inf, "null"), (-math.inf, "null"),
])
def test_float_texts(value, text):
    assert tv.Evaluation(energy=[value]).to_json().startswith('{"energy":[' + text + "]")
    assert tv.SolvingTime(solve=value).to_json() == (
        '{"preprocess":null,"solve":' + text + ',"postprocess":null}')


def test_non_finite_times_read_back_absent():
    assert tv.SolvingTime.from_json(tv.SolvingTime(math.nan, math.inf).to_json()) == tv.SolvingTime()


@pytest.mark.parametrize("name, written", [
    ("a\tb\u00e9", '"a\\tb\u00e9"'), ("\u0001", '"\\u0001"'), ('q"\\', '"q\\"\\\\"'),
    ("\b\f\n\r\x7f", '"\\b\\f\\n\\r\x7f"'),
])
def test_names_are_escaped(name, written):
    text = tv.Evaluation(penalty={name: [1.0]}).to_json()
    assert text.endswith('"penalty":{' + written + ':[1.0]}}')
    assert tv.Evaluation.from_json(text).penalty[name].tolist() == [1.0]


@pytest.mark.parametrize("cls, text, check", [
    (tv.SolvingTime, "{}", lambda v: v == tv.SolvingTime()),
    (tv.SystemTime, " \t\n{}\r\n ", lambda v: v == tv.SystemTime()),
    (tv.SolvingTime, "[1, null, 3]", lambda v: v == tv.SolvingTime(1.0, None, 3.0)),
    (tv.SolvingTime, '{"preprocess":1,"comment":[1,{"a":null}]}',
     lambda v: v == tv.SolvingTime(preprocess=1.0)),
    (tv.SolvingTime, '{"solve":"\\u00e9\\ud83d\\ude00","x":1}' .replace('"solve":', '"y":'),
     lambda v: v == tv.SolvingTime()),
    (tv.MeasuringTime, "[[1,2,3],[null,null,null,null,null],5]",
     lambda v: v == tv.MeasuringTime(tv.SolvingTime(1.0, 2.0, 3.0), total=5.0)),
    (tv.Record, '{"num_occurrences":[1],"solution":{"Sparse":{}}}',
     lambda v: v == tv.Record({}, [1])),
    (tv.Record, '[{"Dense":{}},[]]', lambda v: v.is_dense() and v.num_occurrences == []),
    (tv.Record, '{"solution":{"Dense":{"x":[{"v":1,"dim":[],"data":[7]}]}},"num_occurrences":[]}',
     lambda v: v.solution["x"][0].shape == () and v.solution["x"][0] == 7.0),
    (tv.Record, '{"solution":{"Dense":{"x":[[1,[2],[5.0,6.0]],[1,[2],[1,2]]]}},'
     '"num_occurrences":[1]}',
     lambda v: [a.tolist() for a in v.solution["x"]] == [[5.0, 6.0], [1.0, 2.0]]),
    (tv.Record, '{"solution":{"Sparse":{"x":[{"shape":[3],"non_zero_values":[1],'
     '"non_zero_indices":[[2]]}]}},"num_occurrences":[]}',
     lambda v: v.solution["x"] == [(([2],), [1.0], (3,))]),
    (tv.Evaluation, '{"energy":[],"objective":[],"constraint_violations":{"b":[1],"a":[2],"b":[3]},'
     '"constraint_forall":{},"constraint_values":[],"penalty":{}}',
     lambda v: v.to_json().startswith(
         '{"energy":[],"objective":[],"constraint_violations":{"a":[2.0],"b":[3.0]}')),
    (tv.Evaluation, '[[1e400000000000000000000000],[],{},{},[],{}]' .replace("1e4", "1e-4"),
     lambda v: v.energy.tolist() == [0.0]),
])
def test_read_texts(cls, text, check):
    assert check(cls.from_json(text))


def test_disagreeing_lengths_are_kept():
    r = tv.Record.from_json('{"solution":{"Dense":{"x":[{"v":1,"dim":[1],"data":[1]},'
                            '{"v":1,"dim":[1],"data":[2]}]}},"num_occurrences":[1]}')
    assert len(r.solution["x"]) == 2 and r.num_occurrences == [1]


EMPTY_EVALUATION_TAIL = '"constraint_forall":{},"constraint_values":[],"penalty":{}}'


@pytest.mark.parametrize("cls, text, message", [
    (tv.SolvingTime, "[]",
     "invalid length 0, expected struct PySolvingTime with 3 elements at line 1 column 2"),
    (tv.SolvingTime, "[1]",
     "invalid length 1, expected struct PySolvingTime with 3 elements at line 1 column 3"),
    (tv.SolvingTime, "[1,2,3,4]", "trailing characters at line 1 column 8"),
    (tv.SolvingTime, "[1,2,3,]", "trailing comma at line 1 column 8"),
    (tv.SolvingTime, "[1,2,]", "trailing comma at line 1 column 6"),
    (tv.MeasuringTime, "{}", "missing field `solve` at line 1 column 2"),
    (tv.MeasuringTime, '{"solve":{},\n"system":{},"solve":{}}',
     "duplicate field `solve` at line 2 column 20"),
    (tv.SolvingTime, "{} {}", "trailing characters at line 1 column 4"),
    (tv.SolvingTime, "1", "invalid type: integer `1`, expected struct PySolvingTime at line 1 column 1"),
    (tv.SystemTime, '"a\\n"', 'invalid type: string "a\\n", expected struct PySystemTime at line 1 column 5'),
    (tv.Evaluation, "null", "invalid type: null, expected struct PyEvaluation at line 1 column 4"),
    (tv.Record, "true", "invalid type: boolean `true`, expected struct PyRecord at line 1 column 4"),
    (tv.SolvingTime, '{"solve":"x"}', 'invalid type: string "x", expected f64 at line 1 column 12'),
    (tv.SolvingTime, '{"solve":[1]}', "invalid type: sequence, expected f64 at line 1 column 10"),
    (tv.SolvingTime, '{"solve":1e999}', "number out of range at line 1 column 14"),
    (tv.SolvingTime, '{"solve":01}', "invalid number at line 1 column 11"),
    (tv.SolvingTime, '{"solve":1.}', "invalid number at line 1 column 12"),
    (tv.SolvingTime, '{"solve":-}', "invalid number at line 1 column 11"),
    (tv.SolvingTime, '{"solve":nul}', "expected ident at line 1 column 13"),
    (tv.SolvingTime, '{"solve" 1}', "expected `:` at line 1 column 10"),
    (tv.SolvingTime, '{"solve":1 "x":1}', "expected `,` or `}` at line 1 column 12"),
    (tv.SolvingTime, '{"solve":1,}', "trailing comma at line 1 column 12"),
    (tv.SolvingTime, '{1:1}', "key must be a string at line 1 column 2"),
    (tv.SolvingTime, '{"x":[1,}', "expected value at line 1 column 9"),
    (tv.SolvingTime, '{"x":[1 2]}', "expected `,` or `]` at line 1 column 9"),
    (tv.SolvingTime, '{"x":"\\q"}', "invalid escape at line 1 column 8"),
    (tv.SolvingTime, '{"x":"\\ud800"}', "lone leading surrogate in hex escape at line 1 column 12"),
    (tv.SolvingTime, '{"x":"\\udc00"}', "invalid unicode code point at line 1 column 12"),
    (tv.SolvingTime, '{"x":"\u0001"}', "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 7"),
    (tv.SolvingTime, '{"x":}', "expected value at line 1 column 6"),
    (tv.SolvingTime, '{"x":[', "EOF while parsing a value at line 1 column 6"),
    (tv.SolvingTime, '{"x":[1', "EOF while parsing a list at line 1 column 7"),
    (tv.SolvingTime, '{"x":1', "EOF while parsing an object at line 1 column 6"),
    (tv.SolvingTime, '{"x', "EOF while parsing a string at line 1 column 3"),
    (tv.SolvingTime, '', "EOF while parsing a value at line 1 column 0"),
    (tv.Record, '{"num_occurrences":[-1]}',
     "invalid value: integer `-1`, expected u64 at line 1 column 22"),
    (tv.Record, '{"num_occurrences":[1.5]}',
     "invalid type: floating point `1.5`, expected u64 at line 1 column 23"),
    (tv.Record, '{"num_occurrences":[-0]}',
     "invalid type: floating point `-0.0`, expected u64 at line 1 column 22"),
    (tv.Record, '{"num_occurrences":[18446744073709551616]}',
     "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 40"),
    (tv.Record, '{"num_occurrences":{}}',
     "invalid type: map, expected a sequence at line 1 column 20"),
    (tv.Record, '{"num_occurrences":[]}', "missing field `solution` at line 1 column 22"),
    (tv.Record, '{"solution":{"Dense":{},"Sparse":{}},"num_occurrences":[]}',
     "expected value at line 1 column 24"),
    (tv.Record, '{"solution":{"Other":{}}}',
     "unknown variant `Other`, expected `Sparse` or `Dense` at line 1 column 20"),
    (tv.Record, '{"solution":{}}', "expected value at line 1 column 14"),
    (tv.Record, '{"solution":{1:{}}}',
     "invalid type: integer `1`, expected variant identifier at line 1 column 14"),
    (tv.Record, '{"solution":"Dense"}',
     "invalid type: unit variant, expected newtype variant at line 1 column 19"),
    (tv.Record, '{"solution":"Both"}',
     "unknown variant `Both`, expected `Sparse` or `Dense` at line 1 column 18"),
    (tv.Record, '{"solution":[]}', "expected value at line 1 column 13"),
    (tv.Record, '{"solution":{"Dense":[]}}', "invalid type: sequence, expected a map at line 1 column 22"),
    (tv.Record, '{"solution":{"Dense":{"x":[{"v":1,"dim":[2,3],"data":[1,2,3,4,5]}]}}}',
     "data and dimension must match in size at line 1 column 65"),
    (tv.Record, '{"solution":{"Dense":{"x":[{"v":2,"dim":[],"data":[1]}]}}}',
     "unknown array version: 2 at line 1 column 33"),
    (tv.Record, '{"solution":{"Dense":{"x":[{"v":256,"dim":[],"data":[1]}]}}}',
     "invalid value: integer `256`, expected u8 at line 1 column 35"),
    (tv.Record, '{"solution":{"Dense":{"x":[{"v":1,"dim":[],"data":[1],"w":0}]}}}',
     "unknown field `w`, expected one of `v`, `dim`, `data` at line 1 column 58"),
    (tv.Record, '{"solution":{"Dense":{"x":[{"v":1,"dim":[]}]}}}',
     "missing field `data` at line 1 column 43"),
    (tv.Record, '{"solution":{"Dense":{"x":[[1,[]]]}}}',
     "invalid length 2, expected ndarray representation at line 1 column 33"),
    (tv.Record, '{"solution":{"Sparse":{"x":[[[],[]]]}}}',
     "invalid length 2, expected struct COOFormat with 3 elements at line 1 column 35"),
    (tv.Evaluation, '{"energy":[null]}', "invalid type: null, expected f64 at line 1 column 15"),
    (tv.Evaluation, '{"energy":[],"objective":[],"constraint_violations":{},'
     '"constraint_forall":{"c":[[-1]]}}',
     "invalid value: integer `-1`, expected usize at line 1 column 84"),
])
def test_reader_messages(cls, text, message):
    raises(ValueError, message, lambda: cls.from_json(text))


def test_nan_energy_does_not_read_back():
    text = tv.Evaluation(energy=[math.nan]).to_json()
    assert text.startswith('{"energy":[null]')
    raises(ValueError, "invalid type: null, expected f64 at line 1 column 15",
           lambda: tv.Evaluation.from_json(text))


@pytest.mark.parametrize("cls", [tv.Evaluation, tv.Record, tv.SolvingTime, tv.SystemTime,
                                 tv.MeasuringTime])
def test_argument_errors(cls):
    raises(TypeError, "argument 'json': 'bytes' object cannot be converted to 'PyString'",
           lambda: cls.from_json(b"{}"))
    raises(TypeError, f"{cls.__name__}.from_json() missing 1 required positional argument: 'json'",
           lambda: cls.from_json())


def test_deep_ignored_values_are_skipped():
    deep = "[" * 100000 + "]" * 100000
    assert tv.SolvingTime.from_json('{"x":' + deep + "}") == tv.SolvingTime()
    with pytest.raises(ValueError):
        tv.SolvingTime.from_json('{"x":' + "[" * 100000 + "}")


def test_round_trips():
    e = tv.Evaluation(energy=[1.0, -2.5], objective=[0.1, 1e300], penalty={"p": [5e-324, 1e-7]},
                      constraint_forall={"c": [[0, 1], [2, 3]]},
                      constraint_values=[{"c": [1.0, 2.0]}])
    assert tv.Evaluation.from_json(e.to_json()) == e
    r = tv.Record({"x": [np.arange(24.0).reshape(2, 3, 4)], "y": [np.array(3.5)]}, [7])
    assert tv.Record.from_json(r.to_json()) == r
    assert tv.Record.from_json(r.to_sparse().to_json()) == r.to_sparse()
