"""load_mps: gzip MPS files written by the tests, their problem and dict, and
the evaluated instance checked against the file."""
import gzip
import math

import numpy as np
import pytest

import tarvolin as tv
from helpers import evaluate_or_skip, placeholder_names, raises, variable_labels

GEN_IP054 = "/work/shared/data/instances/gen-ip054.mps"

DEMO = """NAME demo
* x continuous, y integer with upper bound 1 (so binary), z continuous
ROWS
 N obj
 E e1
 L l1
 G g1
COLUMNS
 x obj 1 e1 1
 x l1 2
 m 'MARKER' 'INTORG'
 y obj 2 e1 1
 y g1 1
 m 'MARKER' 'INTEND'
 z obj -1 l1 1
 z g1 3
RHS
 rhs e1 4 l1 10
 rhs g1 2
RANGES
 rng l1 5
BOUNDS
 UP bnd x 8
 UP bnd y 1
 LO bnd z -2
 UP bnd z 6
ENDATA
"""

ALL_FAMILIES = """NAME all
ROWS
 N obj
 L c
COLUMNS
 m 'MARKER' 'INTORG'
 i obj 1 c 1
 b obj 1 c 1
 m 'MARKER' 'INTEND'
 r obj 1 c 1
BOUNDS
 UP bnd i 5
 UP bnd b 1
ENDATA
"""


@pytest.fixture
def write_mps(tmp_path):
    def write(text, name="model.mps.gz"):
        path = tmp_path / name
        path.write_bytes(gzip.compress(text.encode()))
        return str(path)

    return write


@pytest.fixture
def gen_ip054(tmp_path):
    """The published instance, gzip-compressed as the collection ships it."""
    path = tmp_path / "gen-ip054.mps.gz"
    with open(GEN_IP054, "rb") as source:
        path.write_bytes(gzip.compress(source.read()))
    return str(path)


def check_keys_match_placeholders(problem, data):
    """The dict holds the problem's placeholders, and the sizes of families
    without columns besides."""
    absent_sizes = {key for key in ("ni", "nb", "nr") if data[key] == 0}
    assert placeholder_names(problem) == set(data) - absent_sizes


def test_demo_problem_and_dict(write_mps):
    problem, data = tv.load_mps(write_mps(DEMO))
    assert problem.name == "demo"
    assert problem.sense == tv.ProblemSense.MINIMIZE
    assert list(data) == ["ni", "nb", "nr", "b", "cb", "eb", "colb", "ur", "lr", "cr", "er",
                          "colr", "eq_idx", "lte_idx", "gte_idx"]
    assert (data["ni"], data["nb"], data["nr"]) == (0, 1, 2)
    assert data["b"] == [0.0, 4.0, 10.0, 2.0, 5.0]
    assert data["eb"] == [[], [1.0], [], [1.0], []]
    assert data["colb"] == [[], [0], [], [0], []]
    assert data["er"] == [[], [1.0], [2.0, 1.0], [3.0], [2.0, 1.0]]
    assert data["colr"] == [[], [0], [0, 1], [1], [0, 1]]
    assert data["eq_idx"] == [1]
    assert data["lte_idx"] == [2]
    assert data["gte_idx"] == [3, 4]
    for key, expected in [("cb", [2.0]), ("ur", [8.0, 6.0]), ("lr", [0.0, -2.0]),
                          ("cr", [1.0, -1.0])]:
        assert isinstance(data[key], np.ndarray) and data[key].dtype == np.float64
        assert data[key].tolist() == expected
    check_keys_match_placeholders(problem, data)


def test_all_families_give_all_twenty_keys_in_order(write_mps):
    problem, data = tv.load_mps(write_mps(ALL_FAMILIES))
    assert list(data) == ["ni", "nb", "nr", "b", "ui", "li", "ci", "ei", "coli", "cb", "eb",
                          "colb", "ur", "lr", "cr", "er", "colr", "eq_idx", "lte_idx", "gte_idx"]
    check_keys_match_placeholders(problem, data)
    assert data["ui"].tolist() == [5.0]
    assert data["ur"].tolist() == [math.inf]


def test_binary_columns_without_costs(write_mps):
    problem, data = tv.load_mps(write_mps(
        "ROWS\n N obj\n L c\nCOLUMNS\n x c 1\nBOUNDS\n BV b x\n"))
    assert list(data) == ["ni", "nb", "nr", "b", "eb", "colb", "eq_idx", "lte_idx", "gte_idx"]
    check_keys_match_placeholders(problem, data)


def test_maximize_and_no_name(write_mps):
    problem, data = tv.load_mps(write_mps("OBJSENSE\n    MAX\nROWS\n N obj\n"))
    assert problem.sense == tv.ProblemSense.MAXIMIZE
    assert problem.name == ""
    assert data == {"ni": 0, "nb": 0, "nr": 0, "b": [0.0], "eq_idx": [], "lte_idx": [],
                    "gte_idx": []}


def test_path_by_keyword(write_mps):
    problem, _ = tv.load_mps(path=write_mps(DEMO))
    assert problem.name == "demo"


def _gzip(data):
    # No time stamp: the bytes name the test, and parallel workers must agree.
    return gzip.compress(data, mtime=0)


@pytest.mark.parametrize("content, message", [
    (_gzip(b"ROWS\n N obj\nCOLUMNS\n x nope 1\n"), "Unknown row name: nope (at line 4)"),
    (_gzip(b"ROWS\n N obj\n X r\n"), "Invalid row type: X (at line 3)"),
    (_gzip(b"ROWS\n L c\nRANGES\n r c 0\n"),
     "RANGES with 0.0 is not supported (at line 4)"),
    (b"NAME plain text\n", "Not gzip data (at line 1)"),
    (_gzip(b"ROWS\n N obj\n")[:-4], "Unexpected end of gzip data (at line 3)"),
    (_gzip(b"NAME \xff\n"), "Line is not valid UTF-8 (at line 1)"),
    (_gzip(b"ROWS\n L c\nRANGES\n r c 1\n r c 2\n"),
     "Row already has a range: c (at line 5)"),
    (_gzip(b"ROWS\n N obj\n N " + b"x" * (1 << 21) + b"\n"),
     "Line is longer than 1048576 bytes (at line 3)"),
])
def test_read_errors(tmp_path, content, message):
    path = tmp_path / "bad.mps.gz"
    path.write_bytes(content)
    raises(ValueError, message, lambda: tv.load_mps(str(path)))


def test_argument_errors(tmp_path):
    raises(ValueError, "No such file or directory",
           lambda: tv.load_mps(str(tmp_path / "absent.mps.gz")))
    raises(TypeError, "argument 'path': 'int' object cannot be converted to 'PyString'",
           lambda: tv.load_mps(1))
    raises(TypeError, "load_mps() missing 1 required positional argument: 'path'",
           lambda: tv.load_mps())
    with pytest.raises(UnicodeEncodeError):
        tv.load_mps("\udc80")


def test_published_instance_loads(gen_ip054):
    problem, data = tv.load_mps(gen_ip054)
    assert problem.name == "gen-ip054"
    assert (data["ni"], data["nb"], data["nr"]) == (30, 0, 0)
    assert len(data["b"]) == 28
    assert data["lte_idx"] == list(range(1, 28))
    check_keys_match_placeholders(problem, data)


# ---------------------------------------------------------------- evaluation

def linear_form(function, names):
    """(sorted (name, coefficient) pairs, constant) of a linear function."""
    terms = sorted((names[i], c) for i, c in function.linear_terms.items() if c != 0)
    return terms, function.constant_term


def constraint_forms(instance):
    """Each constraint as (is equality, terms, constant) of `f(x) = 0` or
    `f(x) <= 0`; an equality is scaled so that its first coefficient is
    positive."""
    names = variable_labels(instance)
    forms = set()
    for c in instance.constraints:
        terms, constant = linear_form(c.function, names)
        equality = c.equality == c.EQUAL_TO_ZERO
        if equality and terms and terms[0][1] < 0:
            terms = [(n, -v) for n, v in terms]
            constant = -constant
        forms.add((equality, tuple(terms), constant))
    return forms


def test_demo_evaluates_to_the_file(write_mps):
    instance = evaluate_or_skip(*tv.load_mps(write_mps(DEMO)))
    names = variable_labels(instance)
    x, y, z = "xr[0]", "xb[0]", "xr[1]"
    assert linear_form(instance.objective, names) == (
        sorted([(x, 1.0), (y, 2.0), (z, -1.0)]), 0.0)
    assert instance.sense == instance.MINIMIZE
    assert constraint_forms(instance) == {
        (True, tuple(sorted([(x, 1.0), (y, 1.0)])), -4.0),          # e1: x + y = 4
        (False, tuple(sorted([(x, 2.0), (z, 1.0)])), -10.0),        # l1: 2x + z <= 10
        (False, tuple(sorted([(x, -2.0), (z, -1.0)])), 5.0),        # its range: 2x + z >= 5
        (False, tuple(sorted([(y, -1.0), (z, -3.0)])), 2.0),        # g1: y + 3z >= 2
    }
    bounds = {f"{v.name}{v.subscripts}": (v.kind, v.bound.lower, v.bound.upper)
              for v in instance.decision_variables}
    assert bounds[x][1:] == (0.0, 8.0)
    assert bounds[z][1:] == (-2.0, 6.0)
    assert bounds[y][0] == instance.decision_variables[0].BINARY


def test_published_instance_evaluates(gen_ip054):
    instance = evaluate_or_skip(*tv.load_mps(gen_ip054))
    assert len(instance.decision_variables) == 30
    assert len(instance.constraints) == 27


# ---------------------------------------------------------------- HiGHS

def highs_optimum(path, relax):
    highspy = pytest.importorskip("highspy")
    highs = highspy.Highs()
    highs.setOptionValue("output_flag", False)
    highs.setOptionValue("solve_relaxation", relax)
    highs.readModel(path)
    highs.run()
    return highs.getInfo().objective_function_value


def adapter_optimum(instance, relax):
    adapter_module = pytest.importorskip("ommx_highs_adapter")
    adapter = adapter_module.OMMXHighsAdapter(instance)
    highs = adapter.solver_input
    highs.setOptionValue("output_flag", False)
    highs.setOptionValue("solve_relaxation", relax)
    highs.run()
    return highs.getInfo().objective_function_value


def test_demo_reaches_the_highs_optimum(write_mps, tmp_path):
    plain = tmp_path / "demo.mps"
    plain.write_text(DEMO)
    instance = evaluate_or_skip(*tv.load_mps(write_mps(DEMO)))
    assert adapter_optimum(instance, False) == pytest.approx(highs_optimum(str(plain), False))


OFFSET = """NAME offset
ROWS
 N obj
 G c
COLUMNS
 x obj 1 c 1
 y obj 2 c 1
RHS
 rhs obj -10 c 2
BOUNDS
 UP b x 1
ENDATA
"""


def test_objective_row_side_is_minus_the_objective_constant(write_mps, tmp_path):
    problem, data = tv.load_mps(write_mps(OFFSET))
    # One more key, last, and one more placeholder; the side stays in "b".
    assert list(data) == ["ni", "nb", "nr", "b", "ur", "lr", "cr", "er", "colr", "eq_idx",
                          "lte_idx", "gte_idx", "c0"]
    assert data["c0"] == 10.0 and data["b"] == [-10.0, 2.0]
    check_keys_match_placeholders(problem, data)
    plain = tmp_path / "offset.mps"
    plain.write_text(OFFSET)
    instance = evaluate_or_skip(problem, data)
    assert adapter_optimum(instance, False) == pytest.approx(13.0)
    assert highs_optimum(str(plain), False) == pytest.approx(13.0)


def test_published_instance_reaches_the_highs_optimum_of_its_relaxation(gen_ip054):
    # The integer problem takes HiGHS far too long; its LP relaxation checks
    # every coefficient, side and bound all the same.
    instance = evaluate_or_skip(*tv.load_mps(gen_ip054))
    expected = highs_optimum(GEN_IP054, True)
    assert adapter_optimum(instance, True) == pytest.approx(expected, rel=1e-9)


# ---------------------------------------------------------------- Ctrl-C

WRITER = """
import os, signal, sys, time
fifo, first, rest = sys.argv[1], sys.argv[2], sys.argv[3]
fd = os.open(fifo, os.O_WRONLY)  # waits until load_mps opens the pipe
os.write(fd, open(first, "rb").read())
time.sleep(0.3)                  # load_mps now waits for more data
os.kill(os.getppid(), signal.SIGINT)
time.sleep(0.3)
try:
    os.write(fd, open(rest, "rb").read())
except BrokenPipeError:
    pass
"""


def test_ctrl_c_ends_a_read(tmp_path):
    import os
    import subprocess
    import sys

    rows = "".join(f" L r{k}\n" for k in range(20000))
    data = gzip.compress(("ROWS\n" + rows).encode())
    # The first part decodes to fewer lines than the reader reads between two
    # checks, so the check that raises comes after the signal.
    (tmp_path / "first").write_bytes(data[:500])
    (tmp_path / "rest").write_bytes(data[500:])
    fifo = tmp_path / "pipe.mps.gz"
    os.mkfifo(fifo)
    writer = subprocess.Popen([sys.executable, "-c", WRITER, str(fifo), str(tmp_path / "first"),
                               str(tmp_path / "rest")])
    try:
        with pytest.raises(KeyboardInterrupt):
            tv.load_mps(str(fifo))
    finally:
        writer.wait(timeout=10)


@pytest.mark.parametrize("enabled", [True, False])
def test_garbage_collector_state_is_kept(write_mps, enabled):
    import gc

    path = write_mps(DEMO)
    was = gc.isenabled()
    try:
        gc.enable() if enabled else gc.disable()
        tv.load_mps(path)
        assert gc.isenabled() == enabled
        with pytest.raises(ValueError):
            tv.load_mps(path + "x")
        assert gc.isenabled() == enabled
    finally:
        gc.enable() if was else gc.disable()
