"""The experimental SampleSet: construction, sequence protocol, selection,
separation, concatenation, comparison and texts."""
import math
import re

import pytest
from helpers import raises

import tarvolin

np = pytest.importorskip("numpy")

e = tarvolin.experimental
UUID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
DEFAULT_MEASURING = str(e.MeasuringTime())


def sample(run_id="r", objective=0.0, violation=None, penalty=0.0):
    constraints = {} if violation is None else {"c": e.Violation("c", violation, {})}
    return e.Sample(run_id=run_id, eval=e.EvaluationResult(
        objective, constraints, {"p": e.Violation("p", penalty, {})}))


def timing(solving, posting=None):
    return e.MeasuringTime(e.SolvingTime(*([solving] * 6)), e.SystemTime(posting))


# ---------------------------------------------------------------- construction

def test_default_set():
    s = e.SampleSet()
    assert len(s) == 0 and s.data == [] and UUID.match(s.set_id)
    assert (s.set_info, s.run_info, s.run_times) == ({}, {}, {})
    assert str(s.measuring_time) == DEFAULT_MEASURING
    assert str(s).startswith('SampleSet(data=[], set_id="')
    assert e.SampleSet() != e.SampleSet()
    assert e.SampleSet(set_id="a") == e.SampleSet(set_id="a")
    assert UUID.match(e.SampleSet(set_id=None, set_info=None, run_info=None).set_id)


def test_fields_are_copies():
    a = sample("r1", 1.0)
    s = e.SampleSet((a, a), set_id="s", set_info={"k": [1]}, run_info={"r1": "x"},
                    measuring_time=timing(1.0), run_times={"r1": timing(2.0)})
    assert len(s) == 2 and s[0] == a and s[0] is not s[0]
    data = s.data
    data.append(a)
    assert len(s) == 2 and s.data is not s.data
    assert (s.set_id, s.set_info, s.run_info) == ("s", {"k": [1]}, {"r1": "x"})
    assert s.measuring_time.total() == 6.0
    assert s.run_times["r1"].total() == 12.0
    again = e.SampleSet(s)
    assert again.data == s.data


@pytest.mark.parametrize("kwargs,message", [
    ({"data": None}, "argument 'data': 'NoneType' object cannot be converted to 'Sequence'"),
    ({"data": "abc"}, "argument 'data': Can't extract `str` to `Vec`"),
    ({"data": [1]}, "argument 'data': 'int' object cannot be converted to 'Sample'"),
    ({"set_id": 1}, "argument 'set_id': 'int' object cannot be converted to 'PyString'"),
    ({"set_info": {"a": {1}}}, "argument 'set_info': Unsupported type: set"),
    ({"run_info": []}, "argument 'run_info': 'list' object cannot be converted to 'PyDict'"),
    ({"measuring_time": None},
     "argument 'measuring_time': 'NoneType' object cannot be converted to 'MeasuringTime'"),
    ({"run_times": None}, "argument 'run_times': 'NoneType' object cannot be converted to 'PyDict'"),
    ({"run_times": {"r": 1}}, "argument 'run_times': 'int' object cannot be converted to 'MeasuringTime'"),
])
def test_constructor_refusals(kwargs, message):
    raises(TypeError, message, lambda: e.SampleSet(**kwargs))


def test_constructor_binding():
    raises(TypeError, "SampleSet.__new__() takes from 0 to 1 positional arguments but 2 were given",
           lambda: e.SampleSet([], "id"))


# ---------------------------------------------------------------- sequence protocol

def test_indexing():
    s = e.SampleSet([sample("a"), sample("b")])
    assert s[1].run_id == "b" and s[True].run_id == "b"
    raises(IndexError, "SampleSet index out of range", lambda: s[2])
    raises(OverflowError, "can't convert negative int to unsigned", lambda: s[-1])
    raises(TypeError, "argument 'idx': 'slice' object cannot be interpreted as an integer",
           lambda: s[0:1])


def test_iteration_copies_once():
    s = e.SampleSet([sample("a"), sample("b")])
    it = iter(s)
    assert iter(it) is it
    assert type(it).__name__ == "SampleIter" and type(it).__module__ == "tarvolin.experimental"
    assert [x.run_id for x in it] == ["a", "b"]
    for _ in range(2):
        raises(StopIteration, "No more samples", lambda: next(it))
    assert [x.run_id for x in s] == ["a", "b"]
    assert list(e.SampleSet()) == []
    with pytest.raises(TypeError):
        type(it)()


# ---------------------------------------------------------------- comparison

def test_comparison():
    a = e.SampleSet([sample()], set_id="s", run_times={"r": timing(1.0)})
    b = e.SampleSet([sample()], set_id="s", run_times={"r": timing(1.0)})
    assert a == b and not (a != b)
    assert a != e.SampleSet([sample()], set_id="s", run_times={"r": timing(1.0, 0.5)})
    assert (a == 5) is False and a != sample()
    nan = e.SampleSet(set_id="s", measuring_time=timing(math.nan))
    assert nan != nan
    with pytest.raises(TypeError):
        a < a
    with pytest.raises(TypeError):
        hash(a)


# ---------------------------------------------------------------- selection

def test_feasibles():
    s = e.SampleSet([sample(violation=None), sample(violation=0.0), sample(violation=1e-9),
                     sample(violation=0.0, penalty=1e9)],
                    set_id="s", set_info={"i": 1}, run_info={"gone": 1},
                    measuring_time=timing(1.0), run_times={"gone": timing(2.0)})
    kept = s.feasibles(epsilon=0.0)
    assert len(kept) == 3
    assert (kept.set_id, kept.set_info, kept.run_info) == ("s", {"i": 1}, {"gone": 1})
    assert str(kept.measuring_time) == str(s.measuring_time)
    assert set(kept.run_times) == {"gone"}
    assert len(s.feasibles()) == 4
    assert len(s.feasibles(-1.0)) == 0
    raises(TypeError, "argument 'epsilon': must be real number, not NoneType", lambda: s.feasibles(None))


def test_feasibles_at_the_tolerance():
    assert len(e.SampleSet([sample(violation=1e-8)]).feasibles()) == 1
    assert len(e.SampleSet([sample(violation=2e-8)]).feasibles()) == 0


def test_feasibility_sums_violations_in_a_fixed_order():
    # 0.1 + 0.2 + 0.3 differs from 0.3 + 0.2 + 0.1 in the last bit; the sum
    # follows sorted names whatever order the dict was given in.
    violations = {"a": 0.1, "b": 0.2, "c": 0.3}
    assert (0.1 + 0.2) + 0.3 > (0.3 + 0.2) + 0.1
    for order in [["a", "b", "c"], ["c", "b", "a"]]:
        ev = e.EvaluationResult(0, {k: e.Violation(k, violations[k], {}) for k in order})
        assert not e.Sample(eval=ev).is_feasible((0.3 + 0.2) + 0.1)
        assert e.Sample(eval=ev).is_feasible((0.1 + 0.2) + 0.3)


def test_lowest():
    s = e.SampleSet([sample("a", 1.0), sample("b", 1.000000005), sample("c", 2.0),
                     sample("d", 0.0, violation=1.0), sample("e", math.nan)])
    assert [x.run_id for x in s.lowest()] == ["a", "b"]
    assert [x.run_id for x in s.lowest(epsilon=0.0)] == ["a"]
    ties = e.SampleSet([sample("a", 1.0), sample("b", 1.0)])
    assert [x.run_id for x in ties.lowest(0.0)] == ["a", "b"]
    assert e.SampleSet().lowest() == []
    assert e.SampleSet([sample(violation=1.0)]).lowest() == []
    assert e.SampleSet([sample(objective=math.nan)]).lowest() == []


def test_separate():
    s = e.SampleSet([sample("a", 1.0), sample("b", 2.0), sample("a", 3.0)],
                    set_id="s", set_info={"k": "v"}, run_info={"a": 1, "z": 2},
                    measuring_time=timing(9.0), run_times={"b": timing(1.0), "z": timing(2.0)})
    parts = s.separate()
    assert set(parts) == {"a", "b"}
    a, b = parts["a"], parts["b"]
    assert [x.eval.objective for x in a] == [1.0, 3.0]
    assert [x.eval.objective for x in b] == [2.0]
    assert a.set_info == b.set_info == {"k": "v"}
    assert a.run_info == {"a": 1} and b.run_info == {}
    assert a.run_times == {} and set(b.run_times) == {"b"}
    assert str(a.measuring_time) == DEFAULT_MEASURING
    assert len({a.set_id, b.set_id, s.set_id}) == 3
    assert e.SampleSet().separate() == {}
    assert set(e.SampleSet([sample("")]).separate()) == {""}


# ---------------------------------------------------------------- combination

def test_from_array():
    s = e.SampleSet.from_array([{"x": np.array([0.0, 2.0])}, {"x": [1.0, 0.0]}])
    assert len(s) == 2
    first, second = s
    assert first.run_id == second.run_id and UUID.match(first.run_id) and first.run_id != s.set_id
    assert first.var_values["x"].values == {(1,): 2.0}
    assert first.var_values["x"].var_type == e.VarType.CONTINUOUS and first.num_occurrences == 1
    assert (s.run_info, s.run_times) == ({}, {})
    empty = e.SampleSet.from_array([])
    assert len(empty) == 0 and UUID.match(empty.set_id)
    assert len(e.SampleSet.from_array(({"x": [1.0]},))) == 1


@pytest.mark.parametrize("samples,message", [
    ([{"x": [1.0]}, {"x": [1, 0]}],
     "argument 'samples': 'ndarray' object cannot be converted to 'PyArray<T, D>'"),
    ("x", "argument 'samples': Can't extract `str` to `Vec`"),
    ([1], "argument 'samples': 'int' object cannot be converted to 'PyDict'"),
    (None, "argument 'samples': 'NoneType' object cannot be converted to 'Sequence'"),
])
def test_from_array_refusals(samples, message):
    raises(TypeError, message, lambda: e.SampleSet.from_array(samples))


def test_concat():
    a = e.SampleSet([sample("r", 1.0)], set_info={"a": 1}, run_info={"r": "a", "p": 0},
                    measuring_time=timing(5.0), run_times={"r": timing(1.0)})
    b = e.SampleSet([sample("r", 2.0), sample("q", 3.0)], run_info={"r": "b"},
                    run_times={"r": timing(2.0, 0.5), "q": timing(4.0)})
    joined = e.SampleSet.concat([a, b])
    assert [x.eval.objective for x in joined] == [1.0, 2.0, 3.0]
    assert len({joined.set_id, a.set_id, b.set_id}) == 3
    assert joined.set_info == {} and str(joined.measuring_time) == DEFAULT_MEASURING
    assert joined.run_info == {"r": "b", "p": 0}
    r = joined.run_times["r"]
    assert r.view_solving_time().compiling_time == 3.0
    assert r.view_system_time().posting_time == 0.5
    assert joined.run_times["q"].total() == 24.0
    assert len(e.SampleSet.concat([])) == 0
    assert len(e.SampleSet.concat((a,))) == 1


@pytest.mark.parametrize("family,message", [
    ("ab", "argument 'family': Can't extract `str` to `Vec`"),
    ([1], "argument 'family': 'int' object cannot be converted to 'SampleSet'"),
    (3, "argument 'family': 'int' object cannot be converted to 'Sequence'"),
])
def test_concat_refusals(family, message):
    raises(TypeError, message, lambda: e.SampleSet.concat(family))


# ---------------------------------------------------------------- borrows

def test_exclusively_borrowed_objects(conv):
    s = e.SampleSet([sample("a")], set_id="s")
    busy = "Already mutably borrowed"
    for call in [lambda: str(s), lambda: len(s), lambda: s.to_dict(), lambda: s.separate(),
                 lambda: e.from_old_sampleset(s), lambda: e.SampleSet.concat([s])]:
        with pytest.raises(RuntimeError, match=busy):
            conv.hold(s, call)
    # An object that cannot be read is unequal to any other, and itself only
    # by identity.
    other = e.SampleSet(set_id="s", data=[sample("a")])
    assert conv.hold(s, lambda: (s == other, s == s)) == (False, True)
    one = sample("a")
    with pytest.raises(RuntimeError, match=busy):
        conv.hold(one, lambda: one.to_dict())


# ---------------------------------------------------------------- texts

def test_texts():
    s = e.SampleSet([sample("r", 1.5, violation=0.5)], set_id='s"1', set_info={"b": 1, "a": 2.5},
                    run_info={"r": None}, run_times={"z": e.MeasuringTime(), "r": e.MeasuringTime()})
    tail = (f'], set_id="s"1", set_info={{"a": 2.5, "b": 1}}, run_info={{"r": null}}, '
            f'measuring_time={DEFAULT_MEASURING}, run_times={{"r": {DEFAULT_MEASURING}, '
            f'"z": {DEFAULT_MEASURING}}})')
    assert str(s) == "SampleSet(data=[" + str(s[0]) + tail
    assert repr(s) == "SampleSet(data=[" + repr(s[0]) + tail
    assert str(s) != repr(s)
