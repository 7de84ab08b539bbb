"""SolvingTime, SystemTime and MeasuringTime: texts, attributes, comparison,
dict forms."""
import math

import pytest
from helpers import raises

import tarvolin as tv

NONE_SYSTEM = ("SystemTime(post_problem_and_instance_data=None, request_queue=None, "
               "fetch_problem_and_instance_data=None, fetch_result=None, "
               "deserialize_solution=None)")
NONE_SOLVING = "SolvingTime(preprocess=None, solve=None, postprocess=None)"


@pytest.mark.parametrize("make, text", [
    (lambda: tv.SolvingTime(), NONE_SOLVING),
    (lambda: tv.SolvingTime(1, 2.5, True), "SolvingTime(preprocess=1, solve=2.5, postprocess=1)"),
    (lambda: tv.SolvingTime(solve=1e16), "SolvingTime(preprocess=None, solve=10000000000000000, postprocess=None)"),
    (lambda: tv.SolvingTime(solve=1e-7), "SolvingTime(preprocess=None, solve=0.0000001, postprocess=None)"),
    (lambda: tv.SolvingTime(solve=float("nan")), "SolvingTime(preprocess=None, solve=NaN, postprocess=None)"),
    (lambda: tv.SolvingTime(solve=-0.0), "SolvingTime(preprocess=None, solve=-0, postprocess=None)"),
    (lambda: tv.SystemTime(), NONE_SYSTEM),
    (lambda: tv.SystemTime(fetch_result=0.25),
     NONE_SYSTEM.replace("fetch_result=None", "fetch_result=0.25")),
    (lambda: tv.MeasuringTime(total=2.5),
     f"MeasuringTime(solve={NONE_SOLVING}, system={NONE_SYSTEM}, total=2.5)"),
])
def test_texts(make, text):
    assert str(make()) == text
    assert repr(make()) == text


@pytest.mark.parametrize("cls, keys", [
    (tv.SolvingTime, ["preprocess", "solve", "postprocess"]),
    (tv.SystemTime, ["post_problem_and_instance_data", "request_queue",
                     "fetch_problem_and_instance_data", "fetch_result", "deserialize_solution"]),
])
def test_flat_records(cls, keys):
    assert cls().to_dict() == dict.fromkeys(keys)
    values = {k: float(i) + 0.5 for i, k in enumerate(keys)}
    x = cls(**values)
    assert [getattr(x, k) for k in keys] == list(values.values())
    assert cls(*values.values()) == x
    assert x.to_dict() == values and list(x.to_dict()) == keys
    assert cls.from_dict(x.to_dict()) == x
    assert cls.from_dict({}) == cls()
    assert cls.from_dict({keys[0]: None, "other": 1}) == cls()
    setattr(x, keys[0], None)
    assert getattr(x, keys[0]) is None
    setattr(x, keys[-1], 3)
    assert getattr(x, keys[-1]) == 3.0 and type(getattr(x, keys[-1])) is float


def test_measuring_time_dict_form():
    m = tv.MeasuringTime(tv.SolvingTime(solve=1.0), tv.SystemTime(request_queue=2.0), 3.0)
    d = m.to_dict()
    assert list(d) == ["solve", "system", "total"]
    assert d["solve"] == {"preprocess": None, "solve": 1.0, "postprocess": None}
    assert d["system"]["request_queue"] == 2.0 and d["total"] == 3.0
    assert tv.MeasuringTime.from_dict(d) == m
    assert tv.MeasuringTime.from_dict({}) == tv.MeasuringTime()
    read = tv.MeasuringTime.from_dict({"solve": {"solve": 1}, "total": 3})
    assert read.solve.solve == 1.0 and read.total == 3.0 and read.system == tv.SystemTime()


def test_nested_records_are_copies():
    m = tv.MeasuringTime()
    m.solve.solve = 1.0
    assert m.solve.solve is None
    s = m.solve
    s.solve = 1.0
    m.solve = s
    assert m.solve.solve == 1.0
    s.solve = 2.0
    assert m.solve.solve == 1.0
    assert tv.MeasuringTime(solve=None) == tv.MeasuringTime()


@pytest.mark.parametrize("call, exception, message", [
    (lambda: tv.SolvingTime(solve="1"), TypeError, "argument 'solve': must be real number, not str"),
    (lambda: tv.SystemTime(fetch_result=[]), TypeError,
     "argument 'fetch_result': must be real number, not list"),
    (lambda: tv.SolvingTime.from_dict({"solve": "1"}), TypeError, "must be real number, not str"),
    (lambda: tv.SolvingTime(solve=10**400), OverflowError, "int too large to convert to float"),
    (lambda: tv.MeasuringTime(solve=1), TypeError,
     "argument 'solve': 'int' object cannot be converted to 'SolvingTime'"),
    (lambda: tv.MeasuringTime(system=tv.SolvingTime()), TypeError,
     "argument 'system': 'SolvingTime' object cannot be converted to 'SystemTime'"),
    (lambda: tv.MeasuringTime.from_dict({"solve": None}), ValueError,
     "the value of the key 'solve' is not dict"),
    (lambda: tv.MeasuringTime.from_dict({"system": []}), ValueError,
     "the value of the key 'system' is not dict"),
    (lambda: tv.SolvingTime.from_dict([]), TypeError,
     "argument 'dict': 'list' object cannot be converted to 'PyDict'"),
    (lambda: tv.SystemTime.from_dict(), TypeError,
     "SystemTime.from_dict() missing 1 required positional argument: 'dict'"),
    (lambda: tv.SolvingTime(1, 2, 3, 4), TypeError,
     "SolvingTime.__new__() takes from 0 to 3 positional arguments but 4 were given"),
])
def test_errors(call, exception, message):
    raises(exception, message, call)


@pytest.mark.parametrize("target, name, value, exception, message", [
    (tv.MeasuringTime(), "solve", None, TypeError,
     "argument 'solve': 'NoneType' object cannot be converted to 'SolvingTime'"),
    (tv.MeasuringTime(), "total", "x", TypeError, "argument 'total': must be real number, not str"),
    (tv.SolvingTime(), "preprocess", "x", TypeError,
     "argument 'preprocess': must be real number, not str"),
])
def test_setter_errors_leave_the_record(target, name, value, exception, message):
    before = getattr(target, name)
    raises(exception, message, lambda: setattr(target, name, value))
    assert getattr(target, name) == before


@pytest.mark.parametrize("obj, name", [
    (tv.SolvingTime(), "preprocess"), (tv.SystemTime(), "fetch_result"),
    (tv.MeasuringTime(), "solve"), (tv.MeasuringTime(), "total")])
def test_attributes_cannot_be_deleted(obj, name):
    raises(AttributeError, "can't delete attribute", lambda: delattr(obj, name))


@pytest.mark.parametrize("cls", [tv.SolvingTime, tv.SystemTime, tv.MeasuringTime])
def test_comparison(cls):
    assert cls() == cls() and not (cls() != cls())
    assert cls() != 1 and not (cls() == 1)
    for op in ["<", "<=", ">", ">="]:
        raises(TypeError, f"Comparison '{op}' not supported for {cls.__name__}",
               lambda: eval(f"a {op} b", {"a": cls(), "b": cls()}))
    with pytest.raises(TypeError):
        cls() < 1
    with pytest.raises(TypeError):
        hash(cls())


def test_nan_and_signed_zero():
    nan = tv.SolvingTime(solve=math.nan)
    assert nan != tv.SolvingTime(solve=math.nan)
    assert tv.SolvingTime(solve=0.0) == tv.SolvingTime(solve=-0.0)
    assert tv.SolvingTime(solve=1.0) != tv.SolvingTime()
    assert tv.MeasuringTime(total=1.0) != tv.MeasuringTime(tv.SolvingTime(solve=1.0), total=1.0)
