"""The dataset classes over a cache prepared under a temporary data directory:
names, statistics, load, and the constructor's checks. Nothing here reaches
the network: every collection folder exists before a class is constructed."""
import csv
import gzip
import io
import os
import shutil
import sys
import types

import numpy as np
import pytest

import tarvolin as tv
from helpers import raises
from test_load_qplib import MIXED

DATA = "/work/shared/data"
GEN_IP054 = os.path.join(DATA, "instances", "gen-ip054.mps")
CSVS = {"Miplib": "miplib2017_benchmark_stats.csv", "Qplib": "qplib_stats.csv"}
FIELDS = {
    "Miplib": ["variable", "constraint", "binary", "integer", "continuous", "non_zero"],
    "Qplib": ["variables", "constraints", "binary", "integer", "continuous", "non_zero"],
}
SMALL_MPS = """NAME small
ROWS
 N obj
 L c1
COLUMNS
    x obj 1.0 c1 1.0
    y obj 2.0 c1 1.0
RHS
    rhs c1 4.0
BOUNDS
 UP bnd x 3.0
ENDATA
"""


@pytest.fixture
def cache(tmp_path, monkeypatch):
    """A data directory with both collection folders filled by hand."""
    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path))
    root = tmp_path / "tarvolin" / "dataset"
    (root / "miplib").mkdir(parents=True)
    (root / "qplib").mkdir()
    (root / "miplib" / "small.mps.gz").write_bytes(gzip.compress(SMALL_MPS.encode()))
    (root / "miplib" / "notes.txt").write_text("not an instance")
    (root / "qplib" / "mixed.qplib").write_text(MIXED)
    (root / "qplib" / "broken.qplib").write_text("broken\nXYZ\n")
    return root


def same_pair(got, expected):
    assert got[0]._repr_latex_() == expected[0]._repr_latex_()
    assert tv.is_same(got[0], expected[0])
    assert list(got[1]) == list(expected[1])
    for key in expected[1]:
        np.testing.assert_equal(got[1][key], expected[1][key])


def test_names_are_the_files_with_the_suffix(cache):
    (cache / "miplib" / "another.mps.gz").write_bytes(b"")
    assert tv.dataset.Miplib(verbose=False).available_names == ["another", "small"]
    assert tv.dataset.Qplib(False).available_names == ["broken", "mixed"]


def test_an_empty_folder_lists_nothing(cache):
    shutil.rmtree(cache / "qplib")
    (cache / "qplib").mkdir()
    assert tv.dataset.Qplib(verbose=False).available_names == []


def test_a_plain_file_counts_as_ready_but_cannot_be_listed(cache):
    shutil.rmtree(cache / "miplib")
    (cache / "miplib").write_text("")
    collection = tv.dataset.Miplib(verbose=False)
    raises(ValueError, "Not a directory", lambda: collection.available_names)


def test_miplib_load_is_load_mps(cache, tmp_path):
    got = tv.dataset.Miplib(verbose=False).load("small")
    path = tmp_path / "small.mps.gz"
    path.write_bytes(gzip.compress(SMALL_MPS.encode()))
    same_pair(got, tv.load_mps(str(path)))


@pytest.mark.skipif(not os.path.exists(GEN_IP054), reason="instance file not present")
def test_real_miplib_instance(cache):
    with open(GEN_IP054, "rb") as f:
        (cache / "miplib" / "gen-ip054.mps.gz").write_bytes(gzip.compress(f.read()))
    problem, data = tv.dataset.Miplib(verbose=False).load(name="gen-ip054")
    assert data["ni"] == 30


def test_qplib_load_converts_infinities_as_load_qplib(cache):
    got = tv.dataset.Qplib(verbose=False).load("mixed")
    expected = tv.load_qplib(str(cache / "qplib" / "mixed.qplib"))
    same_pair(got, expected)
    assert math_inf_in(got[1])


def math_inf_in(data):
    """Some bound or side of the dict is infinite."""
    values = []
    for value in data.values():
        values += value if isinstance(value, list) else [value]
    return any(isinstance(v, float) and abs(v) == float("inf") for v in values)


@pytest.mark.parametrize("cls, name, message", [
    ("Miplib", "unknown", "No such file or directory"),
    ("Qplib", "unknown", "No such file or directory"),
    ("Miplib", "../miplib/small", "Instance name '../miplib/small' must be a plain file name "
     "without path separators"),
    ("Qplib", "/etc/passwd", "Instance name '/etc/passwd' must be a plain file name without "
     "path separators"),
    ("Qplib", "..", "Instance name '..' must be a plain file name without path separators"),
])
def test_load_errors(cache, cls, name, message):
    collection = getattr(tv.dataset, cls)(verbose=False)
    raises(ValueError, message, lambda: collection.load(name))


def test_load_of_a_malformed_file_is_the_readers_error(cache):
    with pytest.raises(ValueError):
        tv.dataset.Qplib(verbose=False).load("broken")


def test_load_name_must_be_a_str(cache):
    collection = tv.dataset.Miplib(verbose=False)
    raises(TypeError, "argument 'name': 'int' object cannot be converted to 'PyString'",
           lambda: collection.load(3))


@pytest.mark.parametrize("cls", ["Miplib", "Qplib"])
def test_statistics_match_the_published_tables(cache, cls):
    stats = getattr(tv.dataset, cls)(verbose=False).instance_statistics
    assert len(stats) == {"Miplib": 240, "Qplib": 453}[cls]
    for record in stats.values():
        assert list(record) == FIELDS[cls]
        assert all(type(v) is int for v in record.values())
    path = os.path.join(DATA, CSVS[cls])
    if not os.path.exists(path):
        pytest.skip("published tables not present")
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    columns = ["variables", "constraints", "binary", "integer", "continuous", "nonzeros"]
    assert stats == {r["name"]: dict(zip(FIELDS[cls], (int(r[c]) for c in columns)))
                     for r in rows}


def test_statistics_rows(cache):
    miplib = tv.dataset.Miplib(verbose=False).instance_statistics
    qplib = tv.dataset.Qplib(verbose=False).instance_statistics
    assert miplib["unitcal_7"] == {"variable": 25755, "constraint": 48939, "binary": 2856,
                                   "integer": 0, "continuous": 22899, "non_zero": 127595}
    assert qplib["QPLIB_2205"] == {"variables": 2884, "constraints": 2874, "binary": 958,
                                   "integer": 0, "continuous": 1926, "non_zero": 13013}
    assert sum(1 for r in qplib.values() if r["constraints"] == 0) == 26


def test_statistics_are_new_dicts(cache):
    collection = tv.dataset.Miplib(verbose=False)
    first = collection.instance_statistics
    first["pg"]["variable"] = -1
    del first["tr12-30"]
    second = collection.instance_statistics
    assert second["pg"]["variable"] == 2700 and "tr12-30" in second
    assert collection.instance_statistics == second
    assert collection.instance_statistics is not second
    assert list(second) == list(collection.instance_statistics)


def test_verbose_must_be_a_bool(cache):
    raises(TypeError, "argument 'verbose': 'int' object cannot be converted to 'PyBool'",
           lambda: tv.dataset.Miplib(verbose=1))
    tv.dataset.Miplib(np.bool_(False))


@pytest.mark.parametrize("stdout", [None, "closed", "missing", "pipe"])
def test_a_stdout_that_is_no_terminal_is_fine(cache, monkeypatch, stdout):
    if stdout == "missing":
        monkeypatch.delattr(sys, "stdout")
    elif stdout == "closed":
        stream = io.StringIO()
        stream.close()
        monkeypatch.setattr(sys, "stdout", stream)
    elif stdout == "pipe":
        monkeypatch.setattr(sys, "stdout", io.StringIO())
    else:
        monkeypatch.setattr(sys, "stdout", None)
    assert tv.dataset.Qplib().available_names == ["broken", "mixed"]


def test_isatty_errors_pass_through(cache, monkeypatch):
    class Odd:
        closed = False

        def isatty(self):
            raise KeyError("odd")

    monkeypatch.setattr(sys, "stdout", Odd())
    with pytest.raises(KeyError):
        tv.dataset.Miplib()
    tv.dataset.Miplib(verbose=False)


def test_no_data_directory(cache, monkeypatch):
    monkeypatch.delenv("XDG_DATA_HOME")
    monkeypatch.delenv("HOME", raising=False)
    raises(ValueError, "Failed to setup MIPLIB dataset: Data directory not found",
           lambda: tv.dataset.Miplib(verbose=False))


def test_classes_cannot_be_subclassed():
    for cls in (tv.dataset.Miplib, tv.dataset.Qplib):
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})


@pytest.mark.parametrize("operation", [
    lambda: tv.dataset.Miplib(verbose=False).load("small"),
    lambda: tv.dataset.Qplib(verbose=False).load("mixed"),
    lambda: tv.dataset.Qplib(verbose=False).available_names,
    lambda: tv.dataset.Miplib(verbose=False).instance_statistics,
    lambda: tv.dataset.Qplib(verbose=False).instance_statistics,
    lambda: pytest.raises(ValueError, tv.dataset.Qplib(verbose=False).load, "unknown"),
    lambda: pytest.raises(ValueError, tv.dataset.Qplib(verbose=False).load, "broken"),
    lambda: pytest.raises(TypeError, tv.dataset.Miplib, verbose=1),
], ids=["miplib load", "qplib load", "names", "miplib statistics", "qplib statistics",
        "missing", "malformed", "bad verbose"])
def test_no_leaks(cache, operation):
    from test_leaks import check_no_growth

    tracked = types.SimpleNamespace(conv=tv.dataset, glue=tv.dataset)
    check_no_growth(lambda _: operation(), tracked, rounds=50)
