"""from_old_sampleset: a legacy SampleSet regrouped into an experimental one."""
import re

import pytest
from helpers import raises

import tarvolin as tv

np = pytest.importorskip("numpy")

e = tv.experimental
UUID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")


def legacy(solution=None, occurrences=(1,), metadata=None, **evaluation):
    evaluation.setdefault("objective", [0.0] * len(occurrences))
    evaluation.setdefault("constraint_values", [{} for _ in evaluation["objective"]])
    record = tv.Record({} if solution is None else solution, list(occurrences))
    return tv.SampleSet(record, tv.Evaluation(**evaluation), tv.MeasuringTime(solve=tv.SolvingTime(1.0)),
                        metadata=metadata)


def test_dense_solutions_and_identifiers():
    old = legacy({"x": [np.array([[0.0, 1.0, 2.0], [1.0, 0.0, 0.0]]), np.zeros((2, 3))]},
                 occurrences=[3, 4], objective=[1.0, 2.0], energy=[-987.25, -987.25])
    new = e.from_old_sampleset(old)
    assert type(new) is e.SampleSet and len(new) == 2
    first, second = new
    x = first.var_values["x"]
    assert (x.name, x.shape, x.var_type) == ("x", (2, 3), e.VarType.CONTINUOUS)
    assert x.values == {(0, 1): 1.0, (0, 2): 2.0, (1, 0): 1.0}
    assert second.var_values["x"].values == {}
    assert (first.num_occurrences, second.num_occurrences) == (3, 4)
    assert (first.eval.objective, second.eval.objective) == (1.0, 2.0)
    ids = {first.run_id, second.run_id, new.set_id}
    assert len(ids) == 3 and all(UUID.match(i) for i in ids)
    assert first.run_info == {} and new.run_info == {} and new.run_times == {}
    assert str(new.measuring_time) == str(e.MeasuringTime())
    assert "987.25" not in str(new)
    assert e.from_old_sampleset(old).set_id != new.set_id


@pytest.mark.parametrize("entry,values", [
    ((([0, 2],), [0.0, 5.0], (3,)), {(0,): 0.0, (2,): 5.0}),
    ((([1, 1],), [1.0, 2.0], (3,)), {(1,): 2.0}),
    (((), [], ()), {(): 0.0}),
    (((), [3.0, 4.0], ()), {(): 3.0}),
])
def test_sparse_solutions(entry, values):
    new = e.from_old_sampleset(legacy({"x": [entry]}))
    assert new[0].var_values["x"].values == values


def test_constraints_and_penalties():
    old = legacy(occurrences=[1, 1], objective=[0.0, 1.0],
                 constraint_forall={"c": [[0], [1]]},
                 constraint_values=[{"c": [5.0]}, {"c": [6.0, 7.0]}],
                 constraint_violations={"c": [0.5, 0.0]}, penalty={"p": [0.5, 1.5]})
    first, second = e.from_old_sampleset(old)
    c = first.eval.constraints["c"]
    assert (c.name, c.total_violation, c.expr_values) == ("c", 0.5, {(0,): 5.0})
    assert second.eval.constraints["c"].expr_values == {(0,): 6.0, (1,): 7.0}
    p = second.eval.penalties["p"]
    assert (p.name, p.total_violation, p.expr_values) == ("p", 1.5, {})


def test_metadata_becomes_set_info():
    new = e.from_old_sampleset(legacy(metadata={"flag": True, "n": 3, "tags": ["a"]}))
    assert new.set_info == {"flag": 1, "n": 3, "tags": ["a"]}
    empty = e.from_old_sampleset(legacy(occurrences=[], metadata={"k": "v"}, objective=[]))
    assert len(empty) == 0 and empty.set_info == {"k": "v"}


@pytest.mark.parametrize("old,message", [
    (lambda: legacy({"x": [np.zeros(1)]}, occurrences=[1, 1], objective=[0.0, 0.0]),
     "the solution of 'x' has 1 entries, too few for sample 1"),
    (lambda: legacy(occurrences=[1, 1], objective=[1.0, 2.0], constraint_values=[]),
     "evaluation.constraint_values has 0 entries, too few for sample 0"),
    (lambda: legacy(constraint_violations={"c": [0.0]}, constraint_values=[{"c": [1.0]}]),
     "constraint 'c' is missing from evaluation.constraint_forall"),
    (lambda: legacy(constraint_violations={"c": [0.0]}, constraint_forall={"c": [[0]]}),
     "constraint 'c' has no values for sample 0"),
    (lambda: legacy({"x": [(([0],), [1.0, 2.0], (3,))]}),
     "the sparse solution of 'x' has fewer indices than values"),
    (lambda: legacy(occurrences=[1], objective=[0.0, 0.0], constraint_values=[{}, {}]),
     "record.num_occurrences has 1 entries, too few for sample 1"),
    (lambda: legacy(penalty={"p": []}), "the penalty 'p' has 0 entries, too few for sample 0"),
])
def test_inconsistent_legacy_sets_are_value_errors(old, message):
    raises(ValueError, message, lambda: e.from_old_sampleset(old()))


def test_experimental_sets_are_copied():
    s = e.SampleSet([e.Sample(run_id="r")], set_id="s")
    copy = e.from_old_sampleset(sampleset=s)
    assert copy == s and copy is not s


@pytest.mark.parametrize("value,name", [({}, "dict"), (None, "NoneType"), (tv.Record({}, []), "Record")])
def test_other_objects_are_refused(value, name):
    raises(TypeError, f"Input type must be SampleSet, but was {name}",
           lambda: e.from_old_sampleset(value))


def test_borrowed_legacy_set_is_refused(conv):
    old = legacy()
    raises(TypeError, "Input type must be SampleSet, but was SampleSet",
           lambda: conv.hold(old, lambda: e.from_old_sampleset(old)))


def test_argument_binding():
    raises(TypeError, "from_old_sampleset() missing 1 required positional argument: 'sampleset'",
           lambda: e.from_old_sampleset())
