"""Constraint-hint detection through Interpreter.eval_problem: one-hot and
SOS1 hints, the variables and forall instances they cover, the derived zero
constraints of repeated variables, the infeasibility errors, determinism."""
import pytest
from helpers import SANITIZED, raises

import ommx.v1 as v1
import tarvolin as tv

N = tv.Placeholder("N")
P = tv.Placeholder("P", ndim=1)
Q = tv.Placeholder("Q", ndim=1)
x = tv.BinaryVar("x", shape=(3,))
x2 = tv.BinaryVar("x2", shape=(3, 2))
x4 = tv.BinaryVar("x4", shape=(4,))
n = tv.IntegerVar("n", shape=(3,), lower_bound=0, upper_bound=1)
y = tv.ContinuousVar("y", shape=(3,), lower_bound=0, upper_bound=10)
y2 = tv.ContinuousVar("y2", shape=(3, 2), lower_bound=0, upper_bound=10)
y4 = tv.ContinuousVar("y4", shape=(4,), lower_bound=0, upper_bound=10)
yneg = tv.ContinuousVar("yneg", shape=(3,), lower_bound=-1, upper_bound=10)
yb = tv.BinaryVar("yb", shape=(3,))
i = tv.Element("i", belong_to=(0, 3))
j = tv.Element("j", belong_to=(0, 2))
j2 = tv.Element("j2", belong_to=(0, 2))
k = tv.Element("k", belong_to=(0, N))

e0 = tv.Element("e0", belong_to=(0, tv.Placeholder("zero")))
DATA = {"N": 3, "P": [0, 0, 1], "Q": [1, 1], "zero": 0}


def solve(constraints, hints=None, data=DATA):
    p = tv.Problem("p")
    p += tv.sum(i, x[i])  # x[0..2] take ids 0, 1, 2
    for c in constraints:
        p += c
    return tv.Interpreter(dict(data)).eval_problem(p, hints=hints)


def one_hot(inst):
    return [(h.id, sorted(h.variables)) for h in inst.constraint_hints.one_hot_constraints]


def sos1(inst):
    return [(h.binary_constraint_id, h.big_m_constraint_ids, sorted(h.variables))
            for h in inst.constraint_hints.sos1_constraints]


def ids(inst, name):
    return [c.id for c in inst.constraints if c.name == name]


def var_ids(inst, name):
    return [d.id for d in inst.decision_variables if d.name == name]


C = tv.Constraint

ONE_HOT = [
    # (what, constraints, expected one-hot records as (constraint name, forall values, variable subscripts))
    ("sum == 1", [C("c", tv.sum(i, x[i]) == 1, forall=[])], [("c", 0, [0, 1, 2])]),
    ("1 == sum", [C("c", 1 == tv.sum(i, x[i]), forall=[])], [("c", 0, [0, 1, 2])]),
    ("2 * sum == 2", [C("c", 2 * tv.sum(i, x[i]) == 2, forall=[])], [("c", 0, [0, 1, 2])]),
    ("sum <= 1 is no one-hot", [C("c", tv.sum(i, x[i]) <= 1, forall=[])], []),
    ("sum == 2", [C("c", tv.sum(i, x[i]) == 2, forall=[])], []),
    ("integer variable", [C("c", tv.sum(i, n[i]) == 1, forall=[])], []),
    ("condition", [C("c", tv.sum((i, i != 1), x[i]) == 1, forall=[])], [("c", 0, [0, 2])]),
    # The factor k of the inner sum's operand names that sum's own index: moving
    # it out would leave k unbound in the subscript read back.
    ("sum over an index in the subscript",
     [C("c", tv.sum(j, x[j + tv.sum(j2, j2 * Q[j2])]) == 1, forall=[])], [("c", 0, [1, 2])]),
    ("two constraints in name order",
     [C("b", tv.sum(i, x[i]) == 1, forall=[]), C("a", tv.sum(k, x[k]) == 1, forall=[])],
     [("a", 0, [0, 1, 2]), ("b", 0, [0, 1, 2])]),
]


@pytest.mark.parametrize("what, constraints, expected", ONE_HOT, ids=[c[0] for c in ONE_HOT])
def test_one_hot(what, constraints, expected):
    inst = solve(constraints)
    want = [(ids(inst, name)[at], subs) for name, at, subs in expected]
    assert one_hot(inst) == want
    assert inst.constraint_hints.sos1_constraints == [] or expected == []


def test_one_hot_with_forall():
    inst = solve([C("c", tv.sum(i, x2[i, j]) == 1, forall=[j])])
    x2_ids = var_ids(inst, "x2")  # row-major: x2[i, j] is x2_ids[2 * i + j]
    assert one_hot(inst) == [(ids(inst, "c")[0], sorted(x2_ids[0::2])), (ids(inst, "c")[1], sorted(x2_ids[1::2]))]


def test_one_hot_whose_sum_depends_on_the_forall_element():
    # The sum's condition reads j, so every instance has its own variables;
    # its range reads nothing bound, so it is shared.
    inst = solve([C("c", tv.sum((i, i != j), x2[i, j]) == 1, forall=[j])])
    x2_ids = var_ids(inst, "x2")
    assert one_hot(inst) == [(ids(inst, "c")[0], sorted([x2_ids[2], x2_ids[4]])),
                             (ids(inst, "c")[1], sorted([x2_ids[1], x2_ids[5]]))]


def test_one_hot_repeated_variable_is_derived_zero():
    inst = solve([C("c", tv.sum(i, x[P[i]]) == 1, forall=[])])
    (cid,) = ids(inst, "c")
    assert one_hot(inst) == [(cid, [1])]
    (derived,) = [c for c in inst.constraints if c.name == "tarvolin.interpreter.one_hot.derived_zero"]
    assert derived.equality == v1.Constraint.EQUAL_TO_ZERO
    assert derived.subscripts == [cid, 0]
    assert derived.parameters == {"one_hot_constraint_name": "c", "one_hot_constraint_id": str(cid),
                                  "one_hot_constraint_forall": "{}"}
    assert derived.id == max(c.id for c in inst.constraints)


INFEASIBLE = [
    ("all repeated", [C("c", tv.sum(j, x[Q[j]]) == 1, forall=[])],
     "Infeasible constraint 'c': Determined to be empty one-hot contraint; all variable(s) occur more than once: {1}"),
    ("empty", [C("c", tv.sum(e0, x[e0]) == 1, forall=[])],
     "Infeasible constraint 'c': Empty one-hot constraint detected"),
    ("empty with forall", [C("c", tv.sum(tv.Element("e", belong_to=(0, k)), x[0]) == 1, forall=[k])],
     "Infeasible constraint 'c': Empty one-hot constraint detected (forall: k = 0)"),
]


@pytest.mark.parametrize("what, constraints, message", INFEASIBLE, ids=[c[0] for c in INFEASIBLE])
def test_one_hot_infeasible(what, constraints, message):
    raises(tv.InterpreterError, message, lambda: solve(constraints))


SOS1_BIG_M = [
    # (what, big-M constraints, the bounded variable stage 2 finds in the first, or None)
    ("y <= x * 10", [C("m", y[i] <= x[i] * 10, forall=[i])], "y"),
    ("y <= 10 * x", [C("m", y[i] <= 10 * x[i], forall=[i])], "y"),
    ("10 * x >= y", [C("m", 10 * x[i] >= y[i], forall=[i])], "y"),
    ("negative lower bound", [C("m", yneg[i] <= x[i] * 10, forall=[i])], None),
    ("factor differs from the upper bound", [C("m", y[i] <= x[i] * 5, forall=[i])], None),
    ("binary bounded variable", [C("m", yb[i] <= x[i] * 1, forall=[i])], None),
    ("no forall", [C("m", y[0] <= x[0] * 10, forall=[])], None),
    ("another element", [C("m", y[k] <= x[k] * 10, forall=[k])], None),
    ("first of two", [C("m1", y[i] <= x[i] * 10, forall=[i]), C("m2", y[i] <= 10 * x[i], forall=[i])], "y"),
]


@pytest.mark.parametrize("what, big_m, found", SOS1_BIG_M, ids=[c[0] for c in SOS1_BIG_M])
def test_sos1(what, big_m, found):
    inst = solve([C("b", tv.sum(i, x[i]) <= 1, forall=[])] + big_m)
    (bid,) = ids(inst, "b")
    expected = [(bid, [], [0, 1, 2])]
    if found:
        expected.append((bid, ids(inst, big_m[0].name), sorted(var_ids(inst, found))))
    assert sos1(inst) == expected
    assert inst.constraint_hints.one_hot_constraints == []


L = tv.NumberLit  # keeps a literal where it is written, on the left
SUM = tv.sum(i, x[i])

# Algebraic variants of one constraint: each is found as the one-hot or the
# big-M constraint that the plain form gives.
VARIANTS = [
    ("sum == 1", "one-hot", SUM == 1),
    ("1 == sum", "one-hot", L(1) == SUM),
    ("sum - 1 == 0", "one-hot", SUM - 1 == 0),
    ("0 == sum - 1", "one-hot", L(0) == SUM - 1),
    ("2 * sum == 2", "one-hot", 2 * SUM == 2),
    ("-sum == -1", "one-hot", -SUM == -1),
    ("1 - sum == 0", "one-hot", 1 - SUM == 0),
    ("0 == 1 - sum", "one-hot", L(0) == 1 - SUM),
    ("sum of 2 * x[i] == 2", "one-hot", tv.sum(i, 2 * x[i]) == 2),
    ("sum + 1 == 2", "one-hot", SUM + 1 == 2),
    ("2 == 1 + sum", "one-hot", L(2) == L(1) + SUM),
    ("y <= 10 * x", "big-M", y[i] <= 10 * x[i]),
    ("y - 10 * x <= 0", "big-M", y[i] - 10 * x[i] <= 0),
    ("-10 * x + y <= 0", "big-M", -10 * x[i] + y[i] <= 0),
    ("10 * x >= y", "big-M", 10 * x[i] >= y[i]),
    ("10 * x - y >= 0", "big-M", 10 * x[i] - y[i] >= 0),
    ("0 >= y - 10 * x", "big-M", L(0) >= y[i] - 10 * x[i]),
    ("0 <= 10 * x - y", "big-M", L(0) <= 10 * x[i] - y[i]),
]


@pytest.mark.parametrize("what, kind, comparison", VARIANTS, ids=[c[0] for c in VARIANTS])
def test_hint_found_through_algebraic_variants(what, kind, comparison):
    if kind == "one-hot":
        inst = solve([C("c", comparison, forall=[])], hints=["OneHot"])
        assert one_hot(inst) == [(ids(inst, "c")[0], [0, 1, 2])]
    else:
        inst = solve([C("b", SUM <= 1, forall=[]), C("m", comparison, forall=[i])], hints=["SOS1"])
        (bid,) = ids(inst, "b")
        assert sos1(inst) == [(bid, [], [0, 1, 2]), (bid, ids(inst, "m"), sorted(var_ids(inst, "y")))]


def test_sos1_with_condition_matches_both_forall_forms():
    b = C("b", tv.sum((i, i != 1), x[i]) <= 1, forall=[])
    for forall in ([(i, i != 1)], [i]):
        inst = solve([b, C("m", y[i] <= x[i] * 10, forall=forall)])
        m_ids = ids(inst, "m")
        y_ids = var_ids(inst, "y")
        big_m = [m_ids[0], m_ids[-1]]
        assert sos1(inst)[1] == (ids(inst, "b")[0], big_m, sorted([y_ids[0], y_ids[-1]]))


# The big-M instance of each variable is found by the values of the sum's
# index, whatever the variable's subscripts are.
BIG_M_SUBSCRIPTS = [
    ("x[i, 0]", lambda: C("b", tv.sum(i, x2[i, 0]) <= 1, forall=[]),
     lambda: C("m", y2[i, 0] <= x2[i, 0] * 10, forall=[i])),
    ("x[i + 1]", lambda: C("b", tv.sum(i, x4[i + 1]) <= 1, forall=[]),
     lambda: C("m", y4[i + 1] <= x4[i + 1] * 10, forall=[i])),
]


@pytest.mark.parametrize("what, binary, big_m", BIG_M_SUBSCRIPTS, ids=[c[0] for c in BIG_M_SUBSCRIPTS])
def test_sos1_big_m_instances_follow_the_index(what, binary, big_m):
    inst = solve([binary(), big_m()])
    (bid,) = ids(inst, "b")
    stage2 = sos1(inst)[1]
    assert stage2[0] == bid and stage2[1] == ids(inst, "m")
    assert len(set(stage2[2])) == 3


def test_sos1_repeated_variables_in_both_stages():
    inst = solve([C("b", tv.sum(i, x[P[i]]) <= 1, forall=[]), C("m", y[P[i]] <= x[P[i]] * 10, forall=[i])])
    (bid,) = ids(inst, "b")
    m_ids = ids(inst, "m")
    y0, y1 = var_ids(inst, "y")[:2]
    assert sos1(inst) == [(bid, [], [1]), (bid, m_ids, [y1])]
    derived = [(c.subscripts, c.parameters["sos1_binary_constraint_name"]) for c in inst.constraints
               if c.name == "tarvolin.interpreter.one_hot.derived_zero"]
    assert derived == [([bid, 0], "b"), ([bid] + m_ids + [y0], "b")]
    assert len({c.id for c in inst.constraints}) == len(inst.constraints)


def test_no_hint_lists_an_id_twice():
    inst = solve([C("b", tv.sum(i, x[P[i]]) <= 1, forall=[]), C("m", y[P[i]] <= x[P[i]] * 10, forall=[i]),
                  C("c", tv.sum(i, x[P[i]]) == 1, forall=[])])
    for h in inst.constraint_hints.sos1_constraints:
        assert len(set(h.big_m_constraint_ids)) == len(h.big_m_constraint_ids)
        assert len(set(h.variables)) == len(h.variables)
    for h in inst.constraint_hints.one_hot_constraints:
        assert len(set(h.variables)) == len(h.variables)


HINT_KINDS = [
    (None, 1, 2), (["OneHot"], 1, 0), (["SOS1"], 0, 2), (["SOS1", "OneHot"], 1, 2), ([], 0, 0),
]


@pytest.mark.parametrize("hints, one_hots, sos1s", HINT_KINDS)
def test_hint_kinds_asked_for(hints, one_hots, sos1s):
    inst = solve([C("c", tv.sum(i, x[i]) == 1, forall=[]), C("b", tv.sum(i, x[i]) <= 1, forall=[]),
                  C("m", y[i] <= x[i] * 10, forall=[i])], hints=hints)
    assert len(inst.constraint_hints.one_hot_constraints) == one_hots
    assert len(inst.constraint_hints.sos1_constraints) == sos1s


def content(inst):
    # ommx writes map fields (the parameters) in an order of its own, so the
    # instances are compared by their content rather than by ommx's bytes.
    return ([(c.id, c.name, c.subscripts, sorted(c.parameters.items()), c.equality, str(c.function))
             for c in inst.constraints],
            [(d.id, d.name, d.subscripts, d.kind, d.lower, d.upper) for d in inst.decision_variables],
            [(h.id, h.variables) for h in inst.constraint_hints.one_hot_constraints],
            [(h.binary_constraint_id, h.big_m_constraint_ids, h.variables) for h in inst.constraint_hints.sos1_constraints])


def test_two_interpreters_give_identical_hints():
    constraints = [C("c", tv.sum(i, x[P[i]]) == 1, forall=[]), C("b", tv.sum(i, x[P[i]]) <= 1, forall=[]),
                   C("m", y[P[i]] <= x[P[i]] * 10, forall=[i]), C("d", tv.sum(i, x2[i, j]) == 1, forall=[j])]
    first, second = solve(constraints), solve(constraints)
    assert content(first) == content(second)


def test_evaluating_again_reuses_derived_ids():
    p = tv.Problem("p")
    p += tv.Constraint("c", tv.sum(i, x[P[i]]) == 1, forall=[])
    it = tv.Interpreter(dict(DATA))
    assert content(it.eval_problem(p)) == content(it.eval_problem(p))


def mixed_problem():
    """Hints of both kinds among rows of several shapes, each shape twice
    under other names."""
    p = tv.Problem("mixed")
    for name, v, w, size in (("a", x, y, 3), ("b", x4, y4, 4)):
        e = tv.Element(f"e{name}", belong_to=(0, size))
        p += C(f"{name}_one_hot", tv.sum(e, v[e]) == 1, forall=[])
        p += C(f"{name}_pick", 2 * tv.sum(e, v[e]) == 2, forall=[])
        p += C(f"{name}_at_most_one", tv.sum(e, v[e]) <= 1, forall=[])
        p += C(f"{name}_big_m", w[e] <= 10 * v[e], forall=[e])
        p += C(f"{name}_cover", tv.sum(e, v[e]) >= 1, forall=[])
        p += C(f"{name}_budget", tv.sum(e, (e + 1) * v[e]) <= 2, forall=[])
    return p


@pytest.fixture
def hints_probe():
    from helpers import load_test_entry_point
    return load_test_entry_point(tv._tarvolin, "_tarvolin_hints_probe")


def test_detection_on_one_thread_or_several_gives_the_same_instance(hints_probe):
    contents = []
    before = hints_probe.saturation_threads(1)
    try:
        # Instrumented, one count of worker threads against one thread.
        for threads in (1, 5) if SANITIZED else (1, 2, 5):
            hints_probe.saturation_threads(threads)
            hints_probe.clear_stored_saturations()
            inst = tv.Interpreter(dict(DATA)).eval_problem(mixed_problem())
            contents.append(content(inst))
    finally:
        hints_probe.saturation_threads(before)
        hints_probe.clear_stored_saturations()
    assert all(c == contents[0] for c in contents)
    assert len(contents[0][2]) == 4 and len(contents[0][3]) == 4
