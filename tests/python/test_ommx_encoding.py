"""The OMMX v1 encoder: its bytes decode with the `ommx` package and, against
the repository's .proto files, with the `protobuf` package, which writes the
same bytes back."""
import math
import pathlib
import shutil
import subprocess

import pytest
from helpers import load_test_entry_point

import ommx.v1 as v1

PROTO_ROOT = pathlib.Path(__file__).resolve().parents[2] / "proto"
INF = math.inf


@pytest.fixture(scope="module")
def enc(module):
    return load_test_entry_point(module, "_tarvolin_ommx_probe")


@pytest.fixture(scope="module")
def pb(tmp_path_factory):
    """Message classes compiled from proto/ommx/v1 with protoc, in a pool of
    their own (the `ommx` package registers the same names in the default one)."""
    protoc = shutil.which("protoc")
    if protoc is None:
        pytest.skip("protoc is not installed")
    from google.protobuf import descriptor_pb2, descriptor_pool, message_factory

    out = tmp_path_factory.mktemp("proto") / "ommx.desc"
    files = sorted(str(p) for p in (PROTO_ROOT / "ommx" / "v1").glob("*.proto"))
    subprocess.run([protoc, "-I", str(PROTO_ROOT), "--include_imports", "-o", str(out), *files], check=True)
    pool = descriptor_pool.DescriptorPool()
    for f in descriptor_pb2.FileDescriptorSet.FromString(out.read_bytes()).file:
        pool.Add(f)
    return lambda name: message_factory.GetMessageClass(pool.FindMessageTypeByName("ommx.v1." + name))


def same_bytes_back(pb, name, data):
    message = pb(name).FromString(data)
    assert message.SerializeToString(deterministic=True) == data
    return message


FUNCTIONS = [
    # terms, OMMX form, ommx terms
    ([], "constant", {(): 0.0}),
    ([((), 2.5)], "constant", {(): 2.5}),
    ([((3,), 1.0)], "linear", {(3,): 1.0}),
    ([((5,), 1.0), ((1,), 2.0), ((5,), 2.0), ((), -1.0)], "linear", {(1,): 2.0, (5,): 3.0, (): -1.0}),
    ([((1,), 1.0), ((1,), -1.0)], "constant", {(): 0.0}),
    ([((2, 1), 1.5), ((1,), 1.0)], "quadratic", {(1, 2): 1.5, (1,): 1.0}),
    ([((1, 1), 2.0)], "quadratic", {(1, 1): 2.0}),
    ([((3, 1, 1), 2.0), ((2,), 1.0), ((), 4.0)], "polynomial", {(1, 1, 3): 2.0, (2,): 1.0, (): 4.0}),
]


@pytest.mark.parametrize("terms, form, expected", FUNCTIONS)
def test_function_decodes_with_ommx_and_protobuf(enc, pb, terms, form, expected):
    data = enc.function_bytes(terms)
    f = v1.Function.from_bytes(data)
    got = {k: v for k, v in f.terms.items() if v != 0.0 or k == ()}
    assert got == expected or (expected == {(): 0.0} and got == {})
    message = same_bytes_back(pb, "Function", data)
    assert message.WhichOneof("function") == form


def test_function_terms_come_in_ascending_ids(enc, pb):
    data = enc.function_bytes([((9,), 1.0), ((2,), 1.0), ((5,), 1.0), ((9, 2), 1.0), ((5, 2), 1.0)])
    q = same_bytes_back(pb, "Function", data).quadratic
    assert list(q.rows) == [2, 2] and list(q.columns) == [5, 9]
    assert [t.id for t in q.linear.terms] == [2, 5, 9]


def test_same_polynomial_same_bytes(enc):
    a = enc.function_bytes([((1,), 1.0), ((2, 1), 3.0), ((7,), -1.0)])
    b = enc.function_bytes([((7,), -1.0), ((1, 2), 3.0), ((1,), 1.0)])
    assert a == b


def test_function_object_is_an_ommx_function(enc):
    f = enc.function_object([((1,), 2.0)])
    assert type(f) is v1.Function
    assert f.terms == {(1,): 2.0}


CONSTRAINTS = [
    # id, equality, terms, parameters, name, subscripts
    (0, 2, [((0,), 1.0), ((1,), 1.0), ((), -3.0)], [("forall.i", "0")], "c", [0]),
    (7, 1, [((0,), -2.0), ((), 4.0)], [], "eq", []),
    (1, 2, [((0,), 1.0)], [("forall.e", "[1.5,2]"), ("forall.i", "1")], "d", []),
    (2, 1, [((), 0.0)], [], "", [-1, 2**63 - 1]),
]


@pytest.mark.parametrize("constraint", CONSTRAINTS)
def test_constraint_decodes(enc, pb, constraint):
    cid, equality, terms, parameters, name, subscripts = constraint
    data = enc.constraint_bytes(constraint)
    c = v1.Constraint.from_bytes(data)
    assert c.id == cid
    assert c.equality == (v1.Constraint.EQUAL_TO_ZERO if equality == 1 else v1.Constraint.LESS_THAN_OR_EQUAL_TO_ZERO)
    assert c.name == (name or None)  # ommx reads an empty name as none
    assert c.subscripts == subscripts
    assert c.parameters == dict(parameters)
    assert c.description is None
    expected = {}
    for ids, value in terms:
        expected[tuple(sorted(ids))] = expected.get(tuple(sorted(ids)), 0.0) + value
    assert {k: v for k, v in c.function.terms.items() if v != 0.0} == {k: v for k, v in expected.items() if v != 0.0}
    message = same_bytes_back(pb, "Constraint", data)
    assert message.HasField("name")


VARIABLES = [
    # id, kind, lower, upper, name, subscripts
    (0, 1, 0.0, 1.0, "x", [0]),
    (4, 2, -1.0, 5.0, "n", [1, 2]),
    (9, 3, -INF, INF, "y", []),
    (2, 4, 0.0, 10.0, "s", []),
    (3, 5, 1.0, 2.5, "t", [7]),
]


@pytest.mark.parametrize("variable", VARIABLES)
def test_decision_variable_decodes(enc, pb, variable):
    vid, kind, lower, upper, name, subscripts = variable
    data = enc.decision_variable_bytes(variable)
    d = v1.DecisionVariable.from_bytes(data)
    assert (d.id, d.kind, d.lower, d.upper, d.name, d.subscripts) == (vid, kind, lower, upper, name, subscripts)
    message = same_bytes_back(pb, "DecisionVariable", data)
    assert message.HasField("bound") and message.HasField("name")


def test_instance_decodes(enc, pb):
    variables = [(0, 1, 0.0, 1.0, "x", [0]), (1, 1, 0.0, 1.0, "x", [1]), (2, 3, -INF, INF, "y", [])]
    constraints = [
        (0, 1, [((0,), 1.0), ((1,), 1.0), ((), -1.0)], [], "one", []),
        (1, 2, [((2,), 1.0), ((1,), -5.0)], [], "big_m", []),
    ]
    data = enc.instance_bytes("", 2, variables, [((2,), 1.0), ((0,), 2.0)], constraints, [(0, [0, 1])], [(0, [1], [2])])
    i = v1.Instance.from_bytes(data)
    assert i.sense == v1.Instance.MAXIMIZE
    assert i.description.name == ""
    assert i.description.created_by == "tarvolin-probe"
    assert [(d.id, d.name, d.subscripts) for d in i.decision_variables] == [(0, "x", [0]), (1, "x", [1]), (2, "y", [])]
    assert i.objective.terms == {(0,): 2.0, (2,): 1.0}
    assert [c.id for c in i.constraints] == [0, 1]
    message = same_bytes_back(pb, "Instance", data)
    assert message.description.HasField("name")
    assert list(message.constraint_hints.one_hot_constraints[0].decision_variables) == [0, 1]
    assert list(message.constraint_hints.sos1_constraints[0].big_m_constraint_ids) == [1]


def test_instance_without_constraints_has_empty_hints(enc, pb):
    data = enc.instance_bytes("p", 1, [], [((), 0.0)], [], [], [])
    i = v1.Instance.from_bytes(data)
    assert i.constraints == []
    message = same_bytes_back(pb, "Instance", data)
    assert message.HasField("constraint_hints")
    assert message.HasField("objective")
    assert message.sense == 1


def test_ready_arrays_instance(enc):
    data, seconds = enc.ready_arrays_instance(1000, 100, 10)
    assert seconds >= 0.0
    i = v1.Instance.from_bytes(data)
    assert len(i.decision_variables) == 1000
    assert len(i.constraints) == 100
