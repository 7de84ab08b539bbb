"""to_protobuf and from_protobuf: round trips over every node kind, our bytes
against the `protobuf` package and proto/tarvolin/model.proto, the envelope's
checks, one crafted message per reader error, and the refusal of tables that
never end or stand for too large a tree."""
import math
import pathlib
import re
import shutil
import struct
import subprocess

import pytest
from helpers import raises

import tarvolin as tv

PROTO_ROOT = pathlib.Path(__file__).resolve().parents[2] / "proto"
PDE = tv.ProtobufDeserializationError
UUID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")


def compile_messages(directory):
    """Message classes compiled from proto/tarvolin/model.proto with protoc,
    or None without protoc."""
    protoc = shutil.which("protoc")
    if protoc is None:
        return None
    try:
        from google.protobuf import descriptor_pb2, descriptor_pool, message_factory
    except ImportError:
        return None

    out = pathlib.Path(directory) / "model.desc"
    subprocess.run([protoc, "-I", str(PROTO_ROOT), "-o", str(out), "tarvolin/model.proto"], check=True)
    pool = descriptor_pool.DescriptorPool()
    for f in descriptor_pb2.FileDescriptorSet.FromString(out.read_bytes()).file:
        pool.Add(f)

    class Messages:
        def __getattr__(self, name):
            return message_factory.GetMessageClass(pool.FindMessageTypeByName("tarvolin." + name))

    return Messages()


@pytest.fixture(scope="module")
def pb(tmp_path_factory):
    messages = compile_messages(tmp_path_factory.mktemp("proto"))
    if messages is None:
        pytest.skip("protoc or the protobuf package is not installed")
    return messages


# ---------------------------------------------------------------- the corpus

N = tv.Placeholder("N")
a = tv.Placeholder("a", ndim=1)
b = tv.Placeholder("b", ndim=2)
i = tv.Element("i", belong_to=(0, N))
j = tv.Element("j", belong_to=a)
k = tv.Element("k", belong_to=(0, N))
kb = tv.Element("kb", belong_to=b)
m = tv.Element("m", belong_to=b[i])
x = tv.BinaryVar("x")
xs = tv.BinaryVar("xs", shape=[N])
n = tv.IntegerVar("n", lower_bound=0, upper_bound=N)
na = tv.IntegerVar("na", shape=[N], lower_bound=a, upper_bound=10)
c = tv.ContinuousVar("c", shape=[N, N], lower_bound=b, upper_bound=b[i] if False else 2.5)
si = tv.SemiIntegerVar("si", shape=[N], lower_bound=1, upper_bound=a)
sc = tv.SemiContinuousVar("sc", lower_bound=-1.5, upper_bound=N)

EXPRESSIONS = {
    "integer": lambda: 3,
    "float": lambda: 2.5,
    "negative integer": lambda: -(2**63),
    "placeholder": lambda: N,
    "element over a range": lambda: i,
    "binary variable": lambda: x,
    "integer variable": lambda: n,
    "semi-continuous variable": lambda: sc,
    "subscripted placeholder": lambda: a[i],
    "subscripted variables": lambda: xs[i] + na[i] + c[i, i] + si[i],
    "element over a placeholder": lambda: a[j],
    "element over a subscript": lambda: tv.sum(m, m),
    "array lengths": lambda: a.len_at(0) + b[i].len_at(0) + tv.ArrayLength(kb, 0),
    "unary operations": lambda: tv.abs(N) + tv.ceil(N) + tv.floor(N) + tv.ln(N) + tv.log2(N) + tv.log10(N),
    "power and modulo": lambda: x**2 + N % 3,
    "products": lambda: 2 * x * n,
    "minimum and maximum": lambda: tv.min(N, a[i], 3) + tv.max(N, 1),
    "sum with a condition": lambda: tv.sum((i, i != 2), xs[i]),
    "product over two indices": lambda: tv.prod([i, (k, k != i)], a[i]),
    "nested sums": lambda: tv.sum(i, tv.sum((j, (j > i) & (j < N)), xs[i] * a[j])),
}

CONDITIONS = {
    "equal": lambda: x == 1,
    "not equal": lambda: n != N,
    "less than": lambda: n < 2,
    "less than or equal": lambda: n <= N,
    "greater than": lambda: n > 0,
    "greater than or equal": lambda: x >= 0,
    "and, or, xor": lambda: ((x == 1) & (n <= 2)) | ((n >= 1) ^ (x == 0)),
}


def problem():
    p = tv.Problem("knapsack", sense=tv.ProblemSense.MAXIMIZE)
    p += tv.sum(i, a[i] * xs[i])
    p += tv.Constraint("weight", tv.sum(i, a[i] * xs[i]) <= N)
    p += tv.Constraint("pairs", xs[i] + xs[k] <= 1, forall=[i, (k, (k != i) & (k > 0))])
    p += tv.Constraint("eq", n == 2)
    p += tv.CustomPenaltyTerm("onehot", (tv.sum(i, xs[i]) - 1) ** 2)
    p += tv.CustomPenaltyTerm("each", xs[i], forall=[i])
    return p


OBJECTS = {**EXPRESSIONS, **CONDITIONS,
           "constraint": lambda: tv.Constraint("c", xs[i] <= a[i], forall=[(i, i != 0)]),
           "constraint without forall": lambda: tv.Constraint("c", x == 1),
           "penalty term": lambda: tv.CustomPenaltyTerm("t", xs[i] * 2, forall=[i]),
           "problem": problem}


@pytest.mark.parametrize("name", OBJECTS)
def test_round_trip_keeps_the_structure(name):
    obj = OBJECTS[name]()
    back = tv.from_protobuf(tv.to_protobuf(obj))
    expected = tv.NumberLit(obj) if isinstance(obj, (int, float)) else obj
    assert type(back) is type(expected)
    assert tv.is_same(back, expected)
    assert back._repr_latex_() == expected._repr_latex_()


def test_round_trip_of_a_problem_keeps_its_parts():
    p = problem()
    back = tv.from_protobuf(tv.to_protobuf(p))
    assert (back.name, back.sense) == ("knapsack", tv.ProblemSense.MAXIMIZE)
    assert list(back.constraints) == ["eq", "pairs", "weight"]
    assert list(back.custom_penalty_terms) == ["each", "onehot"]
    assert back._repr_latex_() == p._repr_latex_()


def test_round_trip_drops_latex_descriptions_and_shapes():
    p = tv.Placeholder("p", ndim=1, shape=[N], dtype=tv.DataType.INTEGER, latex="P", description="d")
    v = tv.BinaryVar("v", shape=[N], latex="V", description="d")
    e = tv.sum(tv.Element("e", belong_to=p, latex="E", description="d"), v[0] + 1)
    e.set_latex("custom")
    back = tv.from_protobuf(tv.to_protobuf(e))
    assert back._repr_latex_() != e._repr_latex_()
    variable = back.operand.terms[0].variable
    assert not variable.description and variable._repr_latex_() == "$$\\displaystyle v$$"
    assert back.index.description is None
    assert tv.is_same(back.index.belong_to.shape[0], back.index.belong_to.len_at(0))


@pytest.mark.parametrize("value", [0.0, -0.0, math.inf, -math.inf, 5e-324, 2**63 - 1, -(2**63), 0])
def test_number_literals_come_back_bit_for_bit(value):
    back = tv.from_protobuf(tv.to_protobuf(value)).value
    assert type(back) is type(value)
    if isinstance(value, float):
        assert struct.pack("<d", back) == struct.pack("<d", value)
    else:
        assert back == value


def test_nan_payload_comes_back(pb):
    bits = 0x7FF8000000000123
    header = pb.Header(version=1, expr=pb.Expr(expr_nodes=[pb.ExprNode(number_lit=pb.NumberLit(type=1, value=bits))]))
    back = tv.from_protobuf(header.SerializeToString()).value
    assert struct.unpack("<Q", struct.pack("<d", back))[0] == bits


# ---------------------------------------------------------------- bytes

@pytest.mark.parametrize("name", OBJECTS)
def test_our_bytes_are_what_protobuf_writes(pb, name):
    data = tv.to_protobuf(OBJECTS[name]())
    header = pb.Header.FromString(data)
    assert header.SerializeToString(deterministic=True) == data
    assert header.version == 1 and UUID.match(header.id)


def test_body_members_and_ids(pb):
    assert pb.Header.FromString(tv.to_protobuf(problem())).WhichOneof("body") == "problem"
    assert pb.Header.FromString(tv.to_protobuf(x == 1)).WhichOneof("body") == "expr"
    c = pb.Header.FromString(tv.to_protobuf(tv.Constraint("c", x == 1))).constraint
    assert c.HasField("forall_list") and c.forall_list.ByteSize() == 0 and UUID.match(c.id)
    assert UUID.match(c.left.id) and c.left.id != c.right.id
    t = pb.Header.FromString(tv.to_protobuf(tv.CustomPenaltyTerm("t", x))).custom_penalty_term
    assert t.name == "t" and UUID.match(t.term.id)


def test_same_object_twice_differs_only_in_ids(pb):
    def without_ids(data):
        header = pb.Header.FromString(data)
        header.id = ""
        p = header.problem
        p.id = p.objective_function.id = ""
        for part in list(p.constraints.values()):
            part.id = part.left.id = part.right.id = ""
        for part in list(p.custom_penalty_terms.values()):
            part.id = part.term.id = ""
        return header.SerializeToString(deterministic=True)

    first, second = tv.to_protobuf(problem()), tv.to_protobuf(problem())
    assert first != second
    assert without_ids(first) == without_ids(second)


def test_an_integer_is_one_number_node(pb):
    expr = pb.Header.FromString(tv.to_protobuf(3)).expr
    assert list(expr.expr_nodes) == [pb.ExprNode(number_lit=pb.NumberLit(type=2, value=3))]
    assert pb.Header.FromString(tv.to_protobuf(2.5)).expr.expr_nodes[0].number_lit.type == 1


def test_condition_root_is_a_comparison_node(pb):
    expr = pb.Header.FromString(tv.to_protobuf(x == 1)).expr
    assert expr.expr_nodes[expr.root_id].binary_op.kind == 3


# ---------------------------------------------------------------- the entry points

def test_to_protobuf_refuses_other_objects():
    lines = [
        "argument 'obj': failed to extract enum SerializableObject ('Problem | Constraint | "
        "CustomPenaltyTerm | Expression | ConditionalExpr')",
        "- variant Problem (Problem): TypeError: failed to extract field SerializableObject::Problem.0, "
        "caused by TypeError: 'str' object cannot be converted to 'Problem'",
        "- variant Constraint (Constraint): TypeError: failed to extract field "
        "SerializableObject::Constraint.0, caused by TypeError: 'str' object cannot be converted to "
        "'Constraint'",
        "- variant CustomPenaltyTerm (CustomPenaltyTerm): TypeError: failed to extract field "
        "SerializableObject::CustomPenaltyTerm.0, caused by TypeError: 'str' object cannot be "
        "converted to 'CustomPenaltyTerm'",
        "- variant Expression (Expression): TypeError: failed to extract field "
        "SerializableObject::Expression.0, caused by TypeError: failed to convert into expression.",
        "- variant ConditionalExpr (ConditionalExpr): TypeError: failed to extract field "
        "SerializableObject::ConditionalExpr.0, caused by TypeError: failed to convert into a "
        "conditional expression.",
    ]
    raises(TypeError, "\n".join(lines), lambda: tv.to_protobuf("x"))
    with pytest.raises(TypeError, match="variant Expression .*ModelingError"):
        tv.to_protobuf(xs[:])


def test_arguments_by_keyword_and_bytearray():
    data = tv.to_protobuf(obj=x + 1)
    assert str(tv.from_protobuf(buf=data)) == "x + 1"
    assert str(tv.from_protobuf(bytearray(data))) == "x + 1"
    raises(TypeError, "argument 'buf': 'str' object cannot be converted to '`bytes` or `bytearray`'",
           lambda: tv.from_protobuf("x"))


@pytest.mark.parametrize("data, message", [
    (b"", "the input schema has an unsupported version: 0. The minimum supported version is 1. "
          "Please update the tarvolin to generate the model."),
    (b"\x10\x02\x32\x00", "the input schema has an unsupported version: 2. The maximum supported "
                          "version is 1. Please update the tarvolin to receive the model"),
    (b"\x10\x01", "failed to decode the input buffer because it did not contain a Problem message."),
    (b"\x10\x01\x0a\x02\xc0\x80",
     "failed to decode the input buffer because it did not contain a valid Protobuf message."),
    (b"\x10", "failed to decode the input buffer because it did not contain a valid Protobuf message."),
])
def test_envelope_checks(data, message):
    raises(PDE, message, lambda: tv.from_protobuf(data))


def test_header_id_is_never_read():
    assert str(tv.from_protobuf(b"\x0a\x03abc\x10\x01\x32\x08\x1a\x06\x0a\x04\x08\x02\x10\x05")) == "5"


# ---------------------------------------------------------------- crafted messages

def lit(pb, value, type=2):
    return pb.ExprNode(number_lit=pb.NumberLit(type=type, value=value % 2**64))


def ph(pb, name, ndim=0):
    return pb.ExprNode(placeholder=pb.Placeholder(name=name, ndim=ndim))


def var(pb, name="x", **fields):
    fields.setdefault("type", 1)
    return pb.ExprNode(decision_var=pb.DecisionVar(name=name, **fields))


def node(pb, **member):
    return pb.ExprNode(**member)


def as_expression(pb, nodes, root=None):
    """A constraint whose left side is the table (read as an expression only)."""
    left = pb.Expr(root_id=len(nodes) - 1 if root is None else root, expr_nodes=nodes)
    right = pb.Expr(expr_nodes=[var(pb)])
    return pb.Header(version=1, constraint=pb.Constraint(name="c", sense=1, left=left, right=right))


def as_expr_body(pb, nodes, root=None):
    """An `expr` body: read as an expression, then as a condition."""
    return pb.Header(version=1, expr=pb.Expr(root_id=len(nodes) - 1 if root is None else root, expr_nodes=nodes))


def as_forall(pb, nodes, indices):
    forall = pb.ForallList(indices=indices, expr_nodes=nodes)
    side = pb.Expr(expr_nodes=[var(pb)])
    return pb.Header(version=1, constraint=pb.Constraint(name="c", sense=1, left=side, right=side, forall_list=forall))


def element(pb, name="i", start=0, end=1):
    return node(pb, element=pb.Element(name=name, range=pb.Range(start_id=start, end_id=end)))


def bound(pb, type, id):
    return pb.Bound(type=type, bound_id=id)


M_ = "failed to decode the input buffer because "
READER_ERRORS = [
    # name, header builder, exception, message
    ("problem sense 0", lambda pb: pb.Header(version=1, problem=pb.Problem(objective_function=pb.Expr(expr_nodes=[lit(pb, 1)]))),
     PDE, M_ + "it did not contain a Protobuf message according to a problem sense."),
    ("problem sense 3", lambda pb: pb.Header(version=1, problem=pb.Problem(sense=3)),
     PDE, M_ + "it did not contain a Protobuf message according to a problem sense."),
    ("problem without objective", lambda pb: pb.Header(version=1, problem=pb.Problem(sense=1)),
     PDE, M_ + "it did not contain a Protobuf message according to an objective function."),
    ("constraint sense -1", lambda pb: pb.Header(version=1, constraint=pb.Constraint(sense=-1)),
     PDE, M_ + "it did not contain a Protobuf message according to a constraint equality."),
    ("root past the table", lambda pb: as_expr_body(pb, [lit(pb, 1)], root=1),
     PDE, M_ + "it contained the invalid ID of an expression node."),
    ("empty table", lambda pb: as_expr_body(pb, [], root=0),
     PDE, M_ + "it contained the invalid ID of an expression node."),
    ("kindless node", lambda pb: as_expression(pb, [pb.ExprNode()]),
     PDE, M_ + "it did not contain valid Protobuf message"),
    ("element without set", lambda pb: as_expression(pb, [node(pb, element=pb.Element(name="i"))]),
     PDE, M_ + "it did not contain valid Protobuf message"),
    ("element over a decision variable", lambda pb: as_expression(pb, [var(pb), node(pb, element=pb.Element(name="i", bound=bound(pb, 1, 0)))]),
     PDE, "invalid message"),
    ("number type 0", lambda pb: as_expression(pb, [lit(pb, 1, type=0)]),
     PDE, M_ + "it did not contain a Protobuf message according to the data type of a number literal."),
    ("number type 3", lambda pb: as_expression(pb, [lit(pb, 1, type=3)]),
     PDE, M_ + "it did not contain a Protobuf message according to the data type of a number literal."),
    ("range start past the table", lambda pb: as_expression(pb, [element(pb, start=5, end=0)]),
     PDE, "the Expression message does not contain the id of the start of the range"),
    ("element bound past the table", lambda pb: as_expression(pb, [node(pb, element=pb.Element(name="i", bound=bound(pb, 1, 7)))]),
     PDE, "the Expression message does not contain the id of the start of the range"),
    ("range end past the table", lambda pb: as_expression(pb, [lit(pb, 0), element(pb, start=0, end=7)]),
     PDE, "the Expression message does not contain the id of the end of the range"),
    ("bound type 0", lambda pb: as_expression(pb, [lit(pb, 0), var(pb, "n", type=2, lower_bound=bound(pb, 0, 0), upper_bound=bound(pb, 1, 0))]),
     PDE, M_ + "it did not contain a Protobuf message according to the type of a decision variable bound."),
    ("bound past the table", lambda pb: as_expression(pb, [var(pb, "n", type=2, lower_bound=bound(pb, 1, 9), upper_bound=bound(pb, 1, 0))]),
     PDE, "the DecisionVarBound message does not contain the id of the bound"),
    ("placeholder bound names an element", lambda pb: as_expression(pb, [lit(pb, 0), lit(pb, 2), element(pb), var(pb, "n", type=2, lower_bound=bound(pb, 2, 2), upper_bound=bound(pb, 1, 0))]),
     PDE, "invalid message: the bound is not a placeholder"),
    ("subscript bound names a number", lambda pb: as_expression(pb, [lit(pb, 0), var(pb, "n", type=2, lower_bound=bound(pb, 3, 0), upper_bound=bound(pb, 1, 0))]),
     PDE, "invalid message: the bound is not a subscripted placeholder"),
    ("no lower bound", lambda pb: as_expression(pb, [var(pb, "n", type=2)]),
     PDE, "the DecisionVar message does not contain the lower bound"),
    ("type 0 and no lower bound", lambda pb: as_expression(pb, [var(pb, "n", type=0)]),
     PDE, "the DecisionVar message does not contain the lower bound"),
    ("no upper bound", lambda pb: as_expression(pb, [lit(pb, 0), var(pb, "n", type=2, lower_bound=bound(pb, 1, 0))]),
     PDE, "the DecisionVar message does not contain the upper bound"),
    ("variable type 0", lambda pb: as_expression(pb, [lit(pb, 0), var(pb, "n", type=0, lower_bound=bound(pb, 1, 0), upper_bound=bound(pb, 1, 0))]),
     PDE, M_ + "it did not contain valid DecisionVar Protobuf message"),
    ("shape past the table", lambda pb: as_expression(pb, [var(pb, "n", type=0, shape_ids=[4])]),
     PDE, "Decision var messsage had an invalid shape element id"),
    ("subscripted variable past the table", lambda pb: as_expression(pb, [lit(pb, 0), node(pb, subscript=pb.Subscript(variable_id=3, subscript_ids=[0]))]),
     PDE, "Subscript message did not have a valid var id"),
    ("subscript past the table", lambda pb: as_expression(pb, [ph(pb, "a", 1), node(pb, subscript=pb.Subscript(variable_id=0, subscript_ids=[9]))]),
     PDE, "Subscript messsage had an invalid subscript id"),
    ("subscript of a number", lambda pb: as_expression(pb, [lit(pb, 0), node(pb, subscript=pb.Subscript(variable_id=0, subscript_ids=[0]))]),
     PDE, "invalid message"),
    ("array past the table", lambda pb: as_expression(pb, [node(pb, array_length=pb.ArrayLength(array_id=3))]),
     PDE, "the Expression message does not contain the id of the array"),
    ("length of a number", lambda pb: as_expression(pb, [lit(pb, 0), node(pb, array_length=pb.ArrayLength(array_id=0))]),
     PDE, "invalid message"),
    ("length of a kindless node", lambda pb: as_expression(pb, [pb.ExprNode(), node(pb, array_length=pb.ArrayLength(array_id=0))]),
     PDE, M_ + "it did not contain valid Protobuf message"),
    ("operand past the table", lambda pb: as_expression(pb, [node(pb, unary_op=pb.UnaryOp(kind=1, operand_id=1))]),
     PDE, "the Expression does not contain the id of the operand"),
    ("unary kind 7", lambda pb: as_expression(pb, [ph(pb, "a"), node(pb, unary_op=pb.UnaryOp(kind=7))]),
     PDE, M_ + "it did not contain valid UnaryOp Protobuf message"),
    ("unary kind -1", lambda pb: as_expression(pb, [ph(pb, "a"), node(pb, unary_op=pb.UnaryOp(kind=-1))]),
     PDE, M_ + "it did not contain valid UnaryOp Protobuf message"),
    ("left past the table", lambda pb: as_expression(pb, [node(pb, binary_op=pb.BinaryOp(kind=1, left_id=2))]),
     PDE, "the Expression message does not contain the id of the left hand side"),
    ("right past the table", lambda pb: as_expression(pb, [ph(pb, "a"), node(pb, binary_op=pb.BinaryOp(kind=2, right_id=9))]),
     PDE, "the Expression message does not contain the id of the right hand side"),
    ("comparison as an expression", lambda pb: as_expression(pb, [ph(pb, "a"), node(pb, binary_op=pb.BinaryOp(kind=3))]),
     PDE, M_ + "it did not contain valid BinaryOp Protobuf message"),
    ("number as a condition", lambda pb: as_forall(pb, [lit(pb, 0), lit(pb, 2), element(pb)], [pb.Index(element_id=2, condition_id=0)]),
     PDE, M_ + "it did not contain valid BinaryOp Protobuf message"),
    ("placeholder array as an expr body", lambda pb: as_expr_body(pb, [ph(pb, "a", 1)]),
     PDE, M_ + "it did not contain valid BinaryOp Protobuf message"),
    ("term past the table", lambda pb: as_expr_body(pb, [node(pb, commutative_op=pb.CommutativeOp(kind=5, term_ids=[4]))]),
     PDE, "the Expression message contained an invalid operand id"),
    ("commutative kind 0", lambda pb: as_expression(pb, [node(pb, commutative_op=pb.CommutativeOp())]),
     PDE, M_ + "it did not contain valid CommutativeOp Protobuf message"),
    ("logical op as an expression", lambda pb: as_expression(pb, [ph(pb, "a"), node(pb, commutative_op=pb.CommutativeOp(kind=5, term_ids=[0]))]),
     PDE, M_ + "it did not contain valid CommutativeOp Protobuf message"),
    ("reduction without index", lambda pb: as_expression(pb, [node(pb, reduction_op=pb.ReductionOp(kind=1))]),
     PDE, "the Expression message does not contain the id of the index"),
    ("index past the table", lambda pb: as_forall(pb, [], [pb.Index(element_id=0)]),
     PDE, "the Expression message does not contain the id of the index"),
    ("index names a number", lambda pb: as_forall(pb, [lit(pb, 0)], [pb.Index()]),
     PDE, M_ + "it did not contain valid Index Protobuf message"),
    ("condition past the table", lambda pb: as_forall(pb, [lit(pb, 0), lit(pb, 2), element(pb)], [pb.Index(element_id=2, condition_id=3)]),
     PDE, "the Expression message did not contain the id of the condition"),
    ("reduction operand past the table", lambda pb: as_expression(pb, [lit(pb, 0), lit(pb, 2), element(pb), node(pb, reduction_op=pb.ReductionOp(kind=1, index=pb.Index(element_id=2), operand_id=8))]),
     PDE, "the Expression message does not contain the id of the operand"),
    ("reduction kind 3", lambda pb: as_expression(pb, [lit(pb, 0), lit(pb, 2), element(pb), node(pb, reduction_op=pb.ReductionOp(kind=3, index=pb.Index(element_id=2), operand_id=2))]),
     PDE, M_ + "it did not contain valid ReductionOp Protobuf message"),
    ("power as a condition", lambda pb: as_forall(pb, [lit(pb, 0), lit(pb, 2), element(pb), node(pb, binary_op=pb.BinaryOp(kind=1, left_id=2, right_id=1))], [pb.Index(element_id=2, condition_id=3)]),
     PDE, M_ + "it contained an invalid op in a conditional expr (BinaryOp that is not a logical operator"),
    ("sum as a condition", lambda pb: as_expr_body(pb, [ph(pb, "a", 1), node(pb, commutative_op=pb.CommutativeOp(kind=1, term_ids=[0]))]),
     PDE, M_ + "it contained an invalid op in a conditional expr (Commutative Op that is not a logical operator"),
    ("scalar placeholder bound", lambda pb: as_expression(pb, [ph(pb, "a"), var(pb, "n", type=2, lower_bound=bound(pb, 2, 0), upper_bound=bound(pb, 2, 0))]),
     tv.ModelingError, "the placeholder is a scalar"),
    # the model's own checks pass through
    ("range with start above end", lambda pb: as_expression(pb, [lit(pb, 3), lit(pb, 1), element(pb, start=0, end=1)]),
     ValueError, "`Range.start` (= 3) is larger than `Range.end` (= 1)"),
    ("unary over a decision variable", lambda pb: as_expression(pb, [var(pb), node(pb, unary_op=pb.UnaryOp(kind=1))]),
     tv.ModelingError, "the operand of the unary op contains a decision variable"),
    ("placeholder array as an expression", lambda pb: as_expression(pb, [ph(pb, "a", 1)]),
     tv.ModelingError, "the dimensionality of the Placeholder { name: a } must be zero, but is actually 1"),
    ("constraint without a decision variable", lambda pb: pb.Header(version=1, constraint=pb.Constraint(sense=1, left=pb.Expr(expr_nodes=[lit(pb, 1)]), right=pb.Expr(expr_nodes=[lit(pb, 1)]))),
     tv.ModelingError, "Constraint expression does not contain a decision variable"),
    ("forall with a repeated element", lambda pb: as_forall(pb, [lit(pb, 0), lit(pb, 2), element(pb)], [pb.Index(element_id=2), pb.Index(element_id=2)]),
     tv.ModelingError, "forall has duplicated indices"),
    ("bound holding a decision variable", lambda pb: as_expression(pb, [var(pb), lit(pb, 1), var(pb, "n", type=2, lower_bound=bound(pb, 1, 0), upper_bound=bound(pb, 1, 1))]),
     tv.ModelingError, "the lower bound of the decision variable 'n' contains a decision variable"),
    # malformed input refused instead of read
    ("constraint without left side", lambda pb: pb.Header(version=1, constraint=pb.Constraint(sense=1)),
     PDE, M_ + "it did not contain a Protobuf message according to the left-hand side of a constraint."),
    ("constraint without right side", lambda pb: pb.Header(version=1, constraint=pb.Constraint(sense=2, left=pb.Expr(expr_nodes=[var(pb)]))),
     PDE, M_ + "it did not contain a Protobuf message according to the right-hand side of a constraint."),
    ("penalty term without term", lambda pb: pb.Header(version=1, custom_penalty_term=pb.CustomPenaltyTerm(name="t")),
     PDE, M_ + "it did not contain a Protobuf message according to the term of a custom penalty term."),
    ("constraint under another name", lambda pb: pb.Header(version=1, problem=pb.Problem(sense=1, objective_function=pb.Expr(expr_nodes=[lit(pb, 0)]), constraints={"a": as_expression(pb, [var(pb)]).constraint})),
     PDE, M_ + "a constraint is stored under a name other than its own."),
    ("penalty term under another name", lambda pb: pb.Header(version=1, problem=pb.Problem(sense=1, objective_function=pb.Expr(expr_nodes=[lit(pb, 0)]), custom_penalty_terms={"a": pb.CustomPenaltyTerm(name="b", term=pb.Expr(expr_nodes=[var(pb)]))})),
     PDE, M_ + "a custom penalty term is stored under a name other than its own."),
    ("one name for two variables", lambda pb: pb.Header(version=1, problem=pb.Problem(sense=1, objective_function=pb.Expr(expr_nodes=[var(pb)]), constraints={"c": pb.Constraint(name="c", sense=1, left=pb.Expr(expr_nodes=[lit(pb, 0), var(pb, type=2, lower_bound=bound(pb, 1, 0), upper_bound=bound(pb, 1, 0))], root_id=1), right=pb.Expr(expr_nodes=[lit(pb, 0)]))})),
     tv.ModelingError, "Duplicated name -- different variables share the same name(s): x"),
    ("node naming itself", lambda pb: as_expression(pb, [node(pb, unary_op=pb.UnaryOp(kind=1, operand_id=0))]),
     PDE, M_ + "its expression nodes refer to each other in a cycle or nest too deeply."),
    ("two nodes naming each other", lambda pb: as_expr_body(pb, [node(pb, commutative_op=pb.CommutativeOp(kind=5, term_ids=[1])), node(pb, commutative_op=pb.CommutativeOp(kind=6, term_ids=[0]))]),
     PDE, M_ + "its expression nodes refer to each other in a cycle or nest too deeply."),
    ("element over itself", lambda pb: as_expression(pb, [node(pb, element=pb.Element(name="i", bound=bound(pb, 2, 0)))]),
     PDE, M_ + "its expression nodes refer to each other in a cycle or nest too deeply."),
]


@pytest.mark.parametrize("name, build, exception, message", READER_ERRORS, ids=[r[0] for r in READER_ERRORS])
def test_reader_errors(pb, name, build, exception, message):
    data = build(pb).SerializeToString()
    raises(exception, message, lambda: tv.from_protobuf(data))


def test_problem_name_check_matches_composition():
    p = tv.Problem("p")
    p += x
    with pytest.raises(tv.ModelingError) as composed:
        p += tv.Constraint("c", tv.IntegerVar("x", lower_bound=0, upper_bound=0) == 0)
    assert str(composed.value) == "Duplicated name -- different variables share the same name(s): x"


def test_reader_takes_later_references_and_builds_through_constructors(pb):
    # root first, operands after it; Add folds its literal last; Min keeps its order
    add = as_expr_body(pb, [node(pb, commutative_op=pb.CommutativeOp(kind=1, term_ids=[1, 2])), lit(pb, 2), var(pb)], root=0)
    assert str(tv.from_protobuf(add.SerializeToString())) == "x + 2"
    mn = as_expr_body(pb, [lit(pb, 2), ph(pb, "a"), node(pb, commutative_op=pb.CommutativeOp(kind=3, term_ids=[0, 1]))])
    assert str(tv.from_protobuf(mn.SerializeToString())) == "min(2, a)"
    # power and modulo are built without the builders' checks
    pw = as_expr_body(pb, [lit(pb, 0), lit(pb, -1), node(pb, binary_op=pb.BinaryOp(kind=1, left_id=0, right_id=1))])
    assert type(tv.from_protobuf(pw.SerializeToString())) is tv.PowOp
    # a binary variable that carries bounds comes back with 0 and 1
    binary = as_expr_body(pb, [lit(pb, 5), var(pb, lower_bound=bound(pb, 1, 0), upper_bound=bound(pb, 1, 0))])
    back = tv.from_protobuf(binary.SerializeToString())
    assert type(back) is tv.BinaryVar and tv.is_same(back, x)
    # a logical connective without terms
    empty_and = as_expr_body(pb, [node(pb, commutative_op=pb.CommutativeOp(kind=5))])
    assert type(tv.from_protobuf(empty_and.SerializeToString())) is tv.AndOp


# ---------------------------------------------------------------- tables that never end

def unary_chain(pb, levels):
    nodes = [ph(pb, "a")] + [node(pb, unary_op=pb.UnaryOp(kind=1, operand_id=k)) for k in range(levels)]
    return as_expr_body(pb, nodes).SerializeToString()


def test_deep_legitimate_nesting_decodes(pb):
    back = tv.from_protobuf(unary_chain(pb, 256))
    assert str(back).count("|") == 512


def test_deep_chain_is_refused(pb):
    raises(PDE, M_ + "its expression nodes refer to each other in a cycle or nest too deeply.",
           lambda: tv.from_protobuf(unary_chain(pb, 5000)))


def doubling(pb, levels):
    nodes = [var(pb)] + [node(pb, commutative_op=pb.CommutativeOp(kind=1, term_ids=[k, k])) for k in range(levels)]
    return as_expr_body(pb, nodes).SerializeToString()


def test_shared_table_of_a_large_tree_decodes(pb):
    back = tv.from_protobuf(doubling(pb, 14))
    assert len(tv.extract_variables(back)) == 1
    assert str(back).count("x") == 2**14


def test_exponential_sharing_is_refused(pb):
    raises(PDE, M_ + "its expression nodes stand for too large a model.",
           lambda: tv.from_protobuf(doubling(pb, 90)))


def test_quadratic_checks_are_bounded(pb):
    # abs over abs over ... over a shared tree: every level's check walks it again
    nodes = [ph(pb, "a")] + [node(pb, commutative_op=pb.CommutativeOp(kind=1, term_ids=[k, k])) for k in range(15)]
    top = len(nodes) - 1
    nodes += [node(pb, unary_op=pb.UnaryOp(kind=1, operand_id=top + k)) for k in range(1500)]
    data = as_expr_body(pb, nodes).SerializeToString()
    raises(PDE, M_ + "its expression nodes stand for too large a model.", lambda: tv.from_protobuf(data))


# ---------------------------------------------------------------- the writer's refusals

def test_writer_refuses_an_element_over_a_subscripted_decision_variable():
    w = tv.BinaryVar("w", shape=[N, N])
    e = tv.Element("e", belong_to=w[0])
    raises(tv.ProtobufSerializationError,
           "failed to encode an element over a subscripted decision variable because the schema "
           "has no form for it that reads back.", lambda: tv.to_protobuf(tv.sum(e, e)))


def test_writer_refuses_a_tree_too_deep_to_read_back():
    e = N
    for _ in range(2100):
        e = tv.abs(e)
    with pytest.raises(RecursionError):
        tv.to_protobuf(e)
    e = N
    for _ in range(1500):
        e = tv.abs(e)
    assert str(tv.from_protobuf(tv.to_protobuf(e))) == str(e)


def test_problems_met_twice_merge_and_come_back_in_name_order(pb):
    def problem_with(name):
        side = pb.Expr(expr_nodes=[var(pb, name)])
        c = pb.Constraint(name=name, sense=1, left=side, right=pb.Expr(expr_nodes=[lit(pb, 1)]))
        return pb.Header(version=1, problem=pb.Problem(name=name, sense=2, objective_function=pb.Expr(
            expr_nodes=[lit(pb, 0)]), constraints={name: c})).SerializeToString()

    back = tv.from_protobuf(problem_with("b") + problem_with("a"))
    assert back.name == "a" and back.sense == tv.ProblemSense.MAXIMIZE
    assert list(back.constraints) == ["a", "b"]
