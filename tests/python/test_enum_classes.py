"""The enum classes DataType, ProblemSense, ConstraintSense and the
experimental VarType."""
import operator

import pytest

ENUMS = [
    ("DataType", ["FLOAT", "INTEGER"]),
    ("ProblemSense", ["MINIMIZE", "MAXIMIZE"]),
    ("ConstraintSense", ["EQUAL", "LESS_THAN_EQUAL", "GREATER_THAN_EQUAL"]),
    ("experimental.VarType", ["CONTINUOUS", "INTEGER", "BINARY"]),
]


def resolve(module, path):
    obj = module
    for part in path.split("."):
        obj = getattr(obj, part)
    return obj


@pytest.mark.parametrize("path,members", ENUMS)
def test_members(module, path, members):
    cls = resolve(module, path)
    name = path.split(".")[-1]
    for value, member in enumerate(members):
        obj = getattr(cls, member)
        assert type(obj) is cls
        assert getattr(cls, member) is obj
        assert repr(obj) == f"{name}.{member}"
        assert str(obj) == f"{name}.{member}"
        assert int(obj) == value
    for args, kwargs in [((), {}), ((0,), {}), ((), {"value": 1})]:
        with pytest.raises(TypeError, match=f"^No constructor defined for {name}$"):
            cls(*args, **kwargs)
    with pytest.raises(TypeError):
        type(name + "Sub", (cls,), {})


@pytest.mark.parametrize("path,members", ENUMS)
def test_comparison(module, path, members):
    cls = resolve(module, path)
    first, second = getattr(cls, members[0]), getattr(cls, members[1])
    assert first == first and not (first != first)
    assert first != second and not (first == second)
    # Other operands are never equal, ints included.
    assert not (first == 0) and first != 0
    assert first != "FLOAT"
    for op in (operator.lt, operator.le, operator.gt, operator.ge):
        with pytest.raises(TypeError):
            op(first, second)
    with pytest.raises(TypeError, match="unhashable"):
        hash(first)


def test_enum_classes_are_not_interchangeable(module):
    # Equal values in different classes: Python falls back to identity.
    assert not (module.ProblemSense.MINIMIZE == module.DataType.FLOAT)
    assert module.DataType.FLOAT != module.ProblemSense.MINIMIZE
    assert module.ConstraintSense.EQUAL.__eq__(module.ProblemSense.MINIMIZE) is NotImplemented
    assert module.experimental.VarType.INTEGER != module.DataType.INTEGER


def test_new_objects_equal_the_members_but_are_not_them(module, probe):
    integer = probe.data_type(1)
    assert integer == module.DataType.INTEGER
    assert integer is not module.DataType.INTEGER
    assert probe.data_type(1) is not integer
    assert probe.data_type(None) is None
    minimize, equal, binary = probe.senses()
    assert (minimize, equal, binary) == (module.ProblemSense.MINIMIZE,
                                         module.ConstraintSense.EQUAL,
                                         module.experimental.VarType.BINARY)
    assert type(binary) is module.experimental.VarType


@pytest.mark.parametrize("path,doc", [
    ("ConstraintSense", "Equality of a constraint"),
    ("ProblemSense", "An optimization sense"),
    ("DataType", None),
])
def test_docstrings(module, path, doc):
    cls = resolve(module, path)
    assert cls.__doc__ == doc or (doc is None and cls.__doc__ == "")
    assert getattr(cls, "__text_signature__", None) is None


@pytest.mark.parametrize("path,members", ENUMS)
def test_every_member_is_true(module, path, members):
    # No truth test of their own: value 0 is true like the others.
    cls = resolve(module, path)
    assert all(bool(getattr(cls, member)) for member in members)


def test_members_are_immutable(module):
    with pytest.raises((AttributeError, TypeError)):
        module.ProblemSense.MINIMIZE.value = 1
    with pytest.raises(TypeError):
        module.ConstraintSense.EQUAL.__class__ = module.ProblemSense
