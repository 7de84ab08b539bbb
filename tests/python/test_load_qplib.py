"""load_qplib: QPLIB files written by the tests, their problem, dicts and
errors, and the evaluated instance checked against the file."""
import math

import pytest

import tarvolin as tv
from helpers import evaluate_or_skip, placeholder_names, raises, variable_labels

QPLIB_0018 = "/work/shared/data/instances/QPLIB_0018.qplib"

# Minimise over x1 (integer bounded by [0, 1], so binary), x2 (integer in
# [0, 5]) and x3 (continuous, free below):
#   0.5 * 4 * x1^2 + 3 * x3 * x1 + x2 + 2 * x3 + 0.5
#   c1: x1 + x2 * x3 >= 1 (no upper side), c2: 2 <= x2 + x3 <= 2
MIXED = """mixed ! name
QMQ
minimize
3    # variables
2    # constraints
2    # objective quadratic terms
1  1  4.0
3  1  3.0
0    # default linear coefficient
2
2  1.0
3  2.0
0.5  # constant
1    # constraint quadratic terms
1  2  3  1.0
3    # constraint linear terms
1  1  1.0
2  2  1.0
2  3  1.0
1e30 # infinity
1
1
2  2
1e30
1
2  2
0    # default lower bound
1
3  -1e30
1e30 # default upper bound
2
1  1
2  5
1    # default type (integer)
1
3  0
0
1
2  1.5
0
0
0
0
1
1  first
1
2  second
"""


@pytest.fixture
def write_qplib(tmp_path):
    def write(text, name="instance.qplib"):
        path = tmp_path / name
        path.write_text(text)
        return str(path)

    return write


def test_mixed_instance_dict(write_qplib):
    problem, data = tv.load_qplib(write_qplib(MIXED))
    assert problem.name == "mixed"
    assert problem.sense == tv.ProblemSense.MINIMIZE
    assert list(data) == [
        "ni", "nb", "nr", "ui", "ur", "li", "lr",
        "q0_bb", "q0_bi", "q0_br", "q0_ii", "q0_ir", "q0_rr",
        "q0_col_bb", "q0_col_bi", "q0_col_br", "q0_col_ii", "q0_col_ir", "q0_col_rr",
        "b0_b", "b0_i", "b0_r",
        "bb", "ii", "rr", "bi", "br", "ir", "col_bb", "col_ii", "col_rr", "col_bi", "col_br",
        "col_ir", "b", "i", "r", "col_b", "col_i", "col_r",
        "gte_idx", "constr_c_l", "lte_idx", "constr_c_u"]
    assert (data["nb"], data["ni"], data["nr"]) == (1, 1, 1)
    assert data["ui"] == [5.0] and data["li"] == [0.0]
    # Bounds at the file's infinity become infinities of their own sign.
    assert data["lr"] == [-math.inf] and data["ur"] == [math.inf]
    assert data["q0_bb"] == [2.0] and data["q0_col_bb"] == [(0, 0)]
    assert data["q0_br"] == [3.0] and data["q0_col_br"] == [(0, 0)]
    assert data["b0_b"] == [0.0] and data["b0_i"] == [1.0] and data["b0_r"] == [2.0]
    assert data["ir"] == [[1.0], []] and data["col_ir"] == [[(0, 0)], []]
    assert data["bb"] == [[], []]
    assert data["b"] == [[1.0], []] and data["col_b"] == [[0], []]
    assert data["i"] == [[], [1.0]] and data["r"] == [[], [1.0]]
    assert data["gte_idx"] == [0, 1] and data["constr_c_l"] == [1.0, 2.0]
    assert data["lte_idx"] == [1] and data["constr_c_u"] == [2.0]
    assert placeholder_names(problem) == {
        "nb", "ni", "ui", "li", "nr", "ur", "lr", "q0_bb", "q0_col_bb", "q0_br", "q0_col_br",
        "b0_b", "b0_i", "b0_r", "ir", "col_ir", "b", "col_b", "i", "col_i", "r", "col_r",
        "constr_c_l", "gte_idx", "constr_c_u", "lte_idx"}


def test_extra_data(write_qplib):
    path = write_qplib(MIXED)
    pair = tv.load_qplib(path)
    triple = tv.load_qplib(path=path, load_extra_data=True)
    assert len(pair) == 2 and len(triple) == 3
    assert triple[1] == pair[1]
    assert len(tv.load_qplib(path, False)) == 2
    assert triple[2] == {
        "default_starting_x": 0.0, "starting_x": {1: 1.5},
        "default_starting_y": 0.0, "starting_y": {},
        "default_starting_z": 0.0, "starting_z": {},
        "var_names": {0: "first"}, "constr_names": {1: "second"}}


UNCONSTRAINED = "free\nLCN\nmaximize\n2\n0\n0\n0\n1e20\n-1e20\n0\n1e21\n1\n1 -3e20\n0\n0\n0\n0\n0\n"


def test_instance_without_constraints_may_end_after_variable_names(write_qplib):
    problem, data, extra = tv.load_qplib(write_qplib(UNCONSTRAINED), True)
    assert problem.sense == tv.ProblemSense.MAXIMIZE
    assert (data["nb"], data["ni"], data["nr"]) == (0, 0, 2)
    assert data["lr"] == [-math.inf, -math.inf]
    assert data["ur"] == [-math.inf, math.inf]
    assert data["bb"] == [] and data["b"] == [] and data["gte_idx"] == []
    assert extra["default_starting_y"] == 0.0 and extra["constr_names"] == {}
    assert placeholder_names(problem) == {"nr", "ur", "lr", "b0_r"}


@pytest.mark.parametrize("text, message", [
    ("", "Unexpected end of file at line 0"),
    ("name\nQX\n", "Invalid problem type: QX (at line 2)"),
    ("name\nLCN\nmax\n", "Invalid OBJSENSE: max (at line 3)"),
    ("name\nLCN\nminimize\n-2\n", "invalid digit found in string (at line 4)"),
    ("name\nLCN\nminimize\n2\n0\n1\n3 1.0\n", "Index 3 out of range 1..2 (at line 7)"),
    ("name\nLCN\nminimize\n2\n0\n1\n0 1.0\n", "Index 0 out of range 1..2 (at line 7)"),
    ("name\nLCN\nminimize\n2\n0\n1\n1\n", "Line 7 did not match expected formatting"),
    ("name\nLCN\nminimize\n2\n0\n1\n1   x\n", "invalid float literal (at line 7)"),
    ("name\nLMN\nminimize\n1\n0\n0\n0\n1e20\n0\n0\n1\n0\n3\n",
     "Invalid variable type: 3 (at line 13)"),
])
def test_read_errors(write_qplib, text, message):
    raises(ValueError, message, lambda: tv.load_qplib(write_qplib(text)))


def test_argument_errors(tmp_path):
    raises(ValueError, "No such file or directory",
           lambda: tv.load_qplib(str(tmp_path / "absent.qplib")))
    raises(TypeError, "argument 'path': 'int' object cannot be converted to 'PyString'",
           lambda: tv.load_qplib(1))
    raises(TypeError, "argument 'load_extra_data': 'int' object cannot be converted to 'PyBool'",
           lambda: tv.load_qplib(str(tmp_path / "absent.qplib"), 1))
    with pytest.raises(UnicodeEncodeError):
        tv.load_qplib("\udc80")


def test_sides_without_terms_are_refused(write_qplib):
    text = "s\nLCL\nminimize\n1\n1\n0\n0\n0\n0\n1e20\n0\n0\n1e20\n0\n0\n0\n1e20\n0\n0\n0\n0\n0\n0\n0\n0\n0\n"
    raises(tv.ModelingError, "Constraint expression does not contain a decision variable",
           lambda: tv.load_qplib(write_qplib(text)))


def test_published_instance_loads():
    problem, data = tv.load_qplib(QPLIB_0018)
    assert problem.name == "QPLIB_0018"
    assert (data["nb"], data["ni"], data["nr"]) == (0, 0, 50)
    assert len(data["q0_rr"]) == 1275
    assert data["ur"] == [math.inf] * 50
    assert data["gte_idx"] == [0] and data["lte_idx"] == [0]


# ---------------------------------------------------------------- evaluation

def quadratic_form(function, names):
    """{sorted name pair: coefficient}, {name: coefficient}, constant."""
    quadratic = {}
    for (i, j), c in function.quadratic_terms.items():
        key = tuple(sorted((names[i], names[j])))
        quadratic[key] = quadratic.get(key, 0.0) + c
    linear = {names[i]: c for i, c in function.linear_terms.items()}
    return quadratic, linear, function.constant_term


def test_mixed_instance_evaluates_to_the_file(write_qplib):
    instance = evaluate_or_skip(*tv.load_qplib(write_qplib(MIXED)))
    names = variable_labels(instance)
    b, i, r = "xb[0]", "xi[0]", "xr[0]"
    quadratic, linear, constant = quadratic_form(instance.objective, names)
    assert quadratic == {(b, b): 2.0, tuple(sorted((b, r))): 3.0}
    assert linear == {i: 1.0, r: 2.0}
    assert constant == 0.5
    forms = []
    for c in instance.constraints:
        forms.append(quadratic_form(c.function, names))
    # c1 >= 1, c2 >= 2 and c2 <= 2, each as f(x) <= 0.
    assert sorted(forms, key=repr) == sorted([
        ({tuple(sorted((i, r))): -1.0}, {b: -1.0}, 1.0),
        ({}, {i: -1.0, r: -1.0}, 2.0),
        ({}, {i: 1.0, r: 1.0}, -2.0),
    ], key=repr)


def test_published_instance_evaluates():
    instance = evaluate_or_skip(*tv.load_qplib(QPLIB_0018))
    assert len(instance.decision_variables) == 50
    assert len(instance.constraints) == 2
