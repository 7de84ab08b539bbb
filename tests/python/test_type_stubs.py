"""The committed type stubs against the module: they are what the generator
writes from it, and their claims that stubtest cannot see (which attributes
take an assignment) hold."""
import sys
from pathlib import Path

import pytest

import tarvolin as tv

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
import gen_stubs  # noqa: E402


def test_committed_stubs_are_the_generators_output():
    stale = [relative for relative, text in gen_stubs.generate().items()
             if (gen_stubs.STUB_ROOT / relative).read_text() != text]
    assert stale == [], "run scripts/gen_stubs.py"


def test_stub_files_cover_every_submodule():
    assert set(gen_stubs.STUB_FILES) == {path for path, _ in gen_stubs.submodules(tv._tarvolin, "tarvolin")}


def legacy_sample_set():
    return tv.SampleSet(tv.Record({}, []), tv.Evaluation(), tv.MeasuringTime())


# One object of each class with a property whose path the stub tables name.
INSTANCES = {
    "Problem": lambda: tv.Problem("p"),
    "Constraint": lambda: tv.Constraint("c", tv.BinaryVar("x") <= 1),
    "CustomPenaltyTerm": lambda: tv.CustomPenaltyTerm("t", tv.BinaryVar("x")),
    "Placeholder": lambda: tv.Placeholder("a", ndim=1),
    "BinaryVar": lambda: tv.BinaryVar("x"),
    "Evaluation": tv.Evaluation,
    "Record": lambda: tv.Record({}, []),
    "SolvingTime": tv.SolvingTime,
    "SystemTime": tv.SystemTime,
    "MeasuringTime": tv.MeasuringTime,
    "SampleSet": legacy_sample_set,
    "JaggedArray": lambda: tv.JaggedArray([[1.0], [2.0, 3.0]]),
    "tarvolin.experimental.SolvingTime": tv.experimental.SolvingTime,
    "tarvolin.experimental.SystemTime": tv.experimental.SystemTime,
    "tarvolin.experimental.Sample": tv.experimental.Sample,
    "tarvolin.experimental.SampleSet": tv.experimental.SampleSet,
}


@pytest.mark.parametrize("class_path", sorted(INSTANCES))
def test_stub_setters_are_the_writable_attributes(class_path):
    if class_path in ("Evaluation", "SampleSet"):
        pytest.importorskip("numpy")  # their arrays are numpy arrays
    obj = INSTANCES[class_path]()
    properties = [key for key in gen_stubs.PROPERTIES if key.rpartition(".")[0] == class_path]
    assert properties
    for key in properties:
        name = key.rpartition(".")[2]
        try:
            setattr(obj, name, getattr(obj, name))
            writable = True
        except AttributeError:
            writable = False
        assert writable == (key in gen_stubs.SETTERS), key
