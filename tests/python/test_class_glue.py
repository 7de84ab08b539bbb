"""The class glue seen through the probe entry point: borrows, the boundary's
error conversion, argument matching, object creation and field getters."""
import builtins
import gc
import sys
import weakref

import helpers
import pytest

import tarvolin as tv


# ---------------------------------------------------------------- borrows

def test_nested_reads_share_the_borrow(probe):
    cell = probe.Cell(7)
    assert cell.read(lambda: cell.read(lambda: cell.number)) == 7
    assert probe.borrow_flag(cell) == 0


@pytest.mark.parametrize("outer,inner,message", [
    ("read", "write", "Already borrowed"),
    ("write", "read", "Already mutably borrowed"),
    ("write", "write", "Already borrowed"),
])
def test_conflicting_borrows_are_refused(probe, outer, inner, message):
    cell = probe.Cell(1)
    callback = lambda: getattr(cell, inner)(lambda: None)  # noqa: E731
    with pytest.raises(RuntimeError) as info:
        getattr(cell, outer)(callback)
    assert str(info.value) == message
    assert probe.borrow_flag(cell) == 0
    # The refused call succeeds once the outer borrow is gone.
    assert getattr(cell, inner)(lambda: "done") == "done"


def test_getter_and_setter_under_borrows(probe):
    cell = probe.Cell(1)
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        cell.write(lambda: cell.number)
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        cell.read(lambda: setattr(cell, "number", 2))
    # The value is converted before the borrow is requested.
    with pytest.raises(TypeError):
        cell.read(lambda: setattr(cell, "number", "two"))
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        cell.read(lambda: delattr(cell, "number"))
    cell.number = 5
    assert cell.number == 5
    assert probe.borrow_flag(cell) == 0


def test_borrow_is_released_when_the_call_fails(probe):
    cell = probe.Cell(1)

    def fail():
        raise KeyError("inside")

    with pytest.raises(KeyError):
        cell.write(fail)
    with pytest.raises(KeyError):
        cell.read(fail)
    assert probe.borrow_flag(cell) == 0


def test_real_getter_refuses_while_mutated(module, probe):
    placeholder = probe.placeholder("a", 1)
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        probe.hold_placeholder(placeholder, lambda: placeholder.name)
    assert placeholder.name == "a"
    assert probe.borrow_flag(placeholder) == 0


# ---------------------------------------------------------------- type checks

@pytest.mark.parametrize("value,type_name", [(3, "int"), ("x", "str"), (None, "NoneType")])
def test_type_check_message(probe, value, type_name):
    with pytest.raises(TypeError) as info:
        probe.take_cell(value)
    assert str(info.value) == f"argument 'obj': '{type_name}' object cannot be converted to 'Cell'"


def test_type_check_names_qualname_and_bare_class(module, probe):
    class Outer:
        class Inner:
            pass

    with pytest.raises(TypeError, match="^argument 'obj': 'test_type_check_names_qualname_and_"
                                        r"bare_class.<locals>.Outer.Inner' object cannot be "
                                        "converted to 'Cell'$"):
        probe.take_cell(Outer.Inner())
    # A top-level class and its experimental namesake read the same.
    with pytest.raises(TypeError, match="^'int' object cannot be converted to 'SampleSet'$"):
        probe.downcast_sample_set(1)
    with pytest.raises(TypeError, match="^argument 'obj': 'Cell' object cannot be converted to "
                                        "'Placeholder'$"):
        probe.copy_placeholder(probe.Cell(1))


@pytest.mark.parametrize("qualname", [ValueError("no name"), 42])
def test_type_check_with_unreadable_qualname(probe, qualname):
    class Meta(type):
        def __getattribute__(cls, name):
            if name == "__qualname__":
                if isinstance(qualname, Exception):
                    raise qualname
                return qualname
            return super().__getattribute__(name)

    class Odd(metaclass=Meta):
        pass

    with pytest.raises(TypeError, match="^argument 'obj': '<failed to extract type name>' "
                                        "object cannot be converted to 'Cell'$"):
        probe.take_cell(Odd())


def test_failed_type_check_leaves_the_object_alone(probe):
    cell = probe.Cell(1)
    refs = sys.getrefcount(cell)
    with pytest.raises(TypeError):
        probe.copy_placeholder(cell)
    assert sys.getrefcount(cell) == refs
    assert probe.borrow_flag(cell) == 0


def test_builtin_kind_type_check(probe):
    assert probe.take_dict({"a": 1}) == {"a": 1}
    with pytest.raises(TypeError, match="^argument 'obj': 'list' object cannot be converted to "
                                        "'PyDict'$"):
        probe.take_dict([])


# ---------------------------------------------------------------- errors at the boundary

@pytest.mark.parametrize("kind", [
    "ModelingError", "InterpreterError", "ProtobufSerializationError",
    "ProtobufDeserializationError", "TypeError", "ValueError", "IndexError", "KeyError",
    "ZeroDivisionError", "OverflowError", "RuntimeError", "AttributeError", "ImportError",
    "SystemError", "NotImplementedError", "RecursionError",
])
def test_error_kinds_become_their_exceptions(module, probe, kind):
    expected = getattr(module, kind, None) or getattr(builtins, kind)
    with pytest.raises(expected) as info:
        probe.error(kind, "the message")
    assert type(info.value) is expected
    assert info.value.args == ("the message",)


def test_module_errors_are_the_module_types(module, probe):
    try:
        probe.error("ModelingError", "bad model")
    except module.ModelingError as error:
        assert str(error) == "bad model"
    else:
        pytest.fail("no ModelingError")


def test_causes_become_the_cause_chain(probe):
    with pytest.raises(RuntimeError) as info:
        probe.chained_error()
    middle = info.value.__cause__
    assert str(info.value) == "outer"
    assert type(middle) is TypeError and str(middle) == "middle"
    assert type(middle.__cause__) is ValueError and str(middle.__cause__) == "inner"


def test_fault_is_not_an_ordinary_exception(probe):
    with pytest.raises(BaseException) as info:
        try:
            probe.fault("broken invariant")
        except Exception:  # must not catch it
            pytest.fail("the fault was caught as an Exception")
    fault = type(info.value)
    assert not issubclass(fault, Exception)
    assert fault.__module__ == "tarvolin"
    assert info.value.args == ("broken invariant",)
    with pytest.raises(fault) as info:
        probe.fault()
    assert str(info.value) == "internal fault"


def test_fault_through_python_code_keeps_travelling(probe, capfd):
    with pytest.raises(BaseException) as outer:
        probe.fault("first")
    fault = type(outer.value)
    with pytest.raises(fault, match="^inner fault$"):
        probe.call(lambda: probe.fault("inner fault"))
    assert "fault passed through Python code" in capfd.readouterr().err


def test_interpreter_failures(probe, capfd):
    with pytest.raises(SystemError, match="^attempted to fetch exception but none was set$"):
        probe.no_exception_set()
    with pytest.raises(BaseException, match="^Python API call failed$") as info:
        probe.api_failure()
    assert not isinstance(info.value, Exception)
    assert "the interpreter refused" in capfd.readouterr().err


def test_depth_limit_becomes_recursion_error(probe):
    with pytest.raises(RecursionError, match="nested too deeply"):
        probe.too_deep()


def test_python_exception_passes_through_unchanged(probe):
    class Custom(Exception):
        pass

    def fail():
        raise Custom("mine")

    with pytest.raises(Custom) as info:
        probe.call(fail)
    assert str(info.value) == "mine"
    names = []
    tb = info.value.__traceback__
    while tb is not None:
        names.append(tb.tb_frame.f_code.co_name)
        tb = tb.tb_next
    assert "fail" in names


def test_argument_wrapper(probe):
    def type_error_with_cause():
        raise TypeError("not convertible") from ValueError("root")

    with pytest.raises(TypeError) as info:
        probe.wrap_call(type_error_with_cause)
    assert str(info.value) == "argument 'obj': not convertible"
    assert type(info.value.__cause__) is ValueError
    assert str(info.value.__cause__) == "root"

    class Sub(TypeError):
        pass

    def other():
        raise Sub("kept")

    # Only an exact TypeError is reworded.
    with pytest.raises(Sub, match="^kept$"):
        probe.wrap_call(other)
    with pytest.raises(ValueError, match="^plain$"):
        probe.wrap_call(lambda: (_ for _ in ()).throw(ValueError("plain")))


def test_union_conversion_report(probe):
    assert probe.union_failure(4) == 4
    assert probe.union_failure(probe.Cell(9)) == 9
    with pytest.raises(TypeError) as info:
        probe.union_failure("text")
    assert str(info.value) == (
        "failed to extract enum Item ('Int | Cell')\n"
        "- variant Int (Int): TypeError: failed to extract field Item::Int.0, caused by "
        "TypeError: 'str' object cannot be interpreted as an integer\n"
        "- variant Cell (Cell): TypeError: 'str' object cannot be converted to 'Cell'")


def test_fault_during_deallocation_is_unraisable(probe, monkeypatch):
    seen = []
    monkeypatch.setattr(sys, "unraisablehook", seen.append)
    cell = probe.Cell(1)
    cell.arm_destroy_fault()
    del cell
    gc.collect()
    assert len(seen) == 1
    assert str(seen[0].exc_value) == "fault while destroying a probe cell"
    assert not isinstance(seen[0].exc_value, Exception)


def test_fault_during_deallocation_keeps_the_pending_exception(probe, monkeypatch):
    # The cell is freed while Python unwinds from the division: its fault is
    # reported aside and the ZeroDivisionError still reaches the handler.
    seen = []
    monkeypatch.setattr(sys, "unraisablehook", seen.append)

    def armed():
        cell = probe.Cell(1)
        cell.arm_destroy_fault()
        return cell

    with pytest.raises(ZeroDivisionError):
        (armed(), 1 / 0)
    gc.collect()
    assert [str(s.exc_value) for s in seen] == ["fault while destroying a probe cell"]


# ---------------------------------------------------------------- arguments

@pytest.mark.parametrize("args,kwargs,message", [
    ((), {"c": 1}, "Cell.signature() missing 1 required positional argument: 'a'"),
    ((1,), {}, "Cell.signature() missing 1 required keyword-only argument: 'c'"),
    ((1, 2, 3), {"c": 1},
     "Cell.signature() takes from 1 to 2 positional arguments but 3 positional arguments "
     "(and 1 keyword-only argument) were given"),
    ((1,), {"a": 2, "c": 1}, "Cell.signature() got multiple values for argument 'a'"),
    ((1,), {"c": 1, "e": 2}, "Cell.signature() got an unexpected keyword argument 'e'"),
])
def test_argument_matching_errors(probe, args, kwargs, message):
    cell = probe.Cell()
    with pytest.raises(TypeError) as info:
        cell.signature(*args, **kwargs)
    assert str(info.value) == message


@pytest.mark.parametrize("call,message", [
    (lambda p: p.pair(), "pair() missing 2 required positional arguments: 'first' and 'second'"),
    (lambda p: p.pair(1, 2, 3), "pair() takes 2 positional arguments but 3 were given"),
    (lambda p: p.Cell(1, 2), "Cell.__new__() takes from 0 to 1 positional arguments but 2 "
                             "were given"),
    (lambda p: p.gather(1, key=2), "gather() got an unexpected keyword argument 'key'"),
])
def test_argument_matching_errors_of_functions(probe, call, message):
    with pytest.raises(TypeError) as info:
        call(probe)
    assert str(info.value) == message


def _python_signature(a, b=None, *, c, d=None):
    pass


def _python_pair(first, second):
    pass


def _python_one(obj):
    pass


def _python_three(module, name, value):
    pass


def _python_gather(*items):
    pass


# Every way a call can miss its parameters, worded as Python words it for a
# function of the same signature (only the name in front differs).
@pytest.mark.parametrize("target,args,kwargs", [
    ("signature", (), {}),
    ("signature", (), {"c": 1}),
    ("signature", (1,), {}),
    ("signature", (1, 2), {}),
    ("signature", (1, 2, 3), {}),
    ("signature", (1, 2, 3), {"c": 1}),
    ("signature", (1, 2, 3), {"c": 1, "d": 2}),
    ("signature", (1, 2, 3, 4), {"e": 1}),
    ("signature", (1, 2, 3), {"a": 1}),
    ("signature", (1,), {"a": 2, "c": 1}),
    ("signature", (), {"c": 1, "e": 2}),
    ("pair", (), {}),
    ("pair", (1,), {}),
    ("pair", (1, 2, 3), {}),
    ("pair", (1,), {"first": 1}),
    ("take_cell", (1, 2), {}),
    ("take_cell", (), {}),
    ("take_cell", (1, 2), {"obj": 3}),
    ("add_to", (), {}),
    ("add_to", (1,), {}),
    ("add_to", (1, 2, 3, 4), {}),
    ("gather", (1,), {"key": 2}),
])
def test_argument_errors_are_worded_as_python_words_them(probe, target, args, kwargs):
    # A method's receiver is not counted, as if it were a function.
    python = {"signature": _python_signature, "pair": _python_pair, "take_cell": _python_one,
              "add_to": _python_three, "gather": _python_gather}[target]
    ours = probe.Cell().signature if target == "signature" else getattr(probe, target)
    theirs = python
    with pytest.raises(TypeError) as expected:
        theirs(*args, **kwargs)
    with pytest.raises(TypeError) as info:
        ours(*args, **kwargs)
    assert str(info.value).split("() ", 1)[1] == str(expected.value).split("() ", 1)[1]


def test_argument_matching_binds_values(probe):
    cell = probe.Cell(number=3)
    assert cell.number == 3
    assert cell.signature(1, c=3) == (1, "<missing>", 3, "<missing>")
    assert cell.signature(d=None, c=2, b=1, a=0) == (0, 1, 2, None)
    assert probe.gather() == ()
    assert probe.gather(1, "two") == (1, "two")
    assert probe.pair(second=2, first=1) == (1, 2)


def test_argument_errors_come_before_borrows(probe):
    cell = probe.Cell()
    with pytest.raises(TypeError, match="missing 1 required keyword-only argument"):
        cell.write(lambda: cell.signature(1))


# ---------------------------------------------------------------- objects and getters

def test_created_objects(module, probe):
    placeholder = probe.placeholder("a", 2, "the data")
    assert type(placeholder) is module.Placeholder
    assert probe.borrow_flag(placeholder) == 0
    assert (placeholder.name, placeholder.ndim, placeholder.jagged) == ("a", 2, False)
    assert placeholder.description == "the data"
    assert probe.placeholder("b", 0).description is None
    # Every read makes a new object.
    assert placeholder.dtype == module.DataType.INTEGER
    assert placeholder.dtype is not placeholder.dtype
    assert placeholder.dtype is not module.DataType.INTEGER


def test_objects_have_no_dict_and_no_weak_references(probe):
    placeholder = probe.placeholder("a", 1)
    with pytest.raises(AttributeError):
        placeholder.anything = 1
    with pytest.raises(AttributeError):
        placeholder.name = "b"
    with pytest.raises(TypeError):
        weakref.ref(placeholder)


def test_mapping_classes_are_not_iterable(probe):
    placeholder = probe.placeholder("a", 1)
    with pytest.raises(TypeError, match="'tarvolin.Placeholder' object is not iterable"):
        iter(placeholder)


def test_extraction_copies_the_value(module, probe):
    placeholder = probe.placeholder("a", 1)
    copy = probe.copy_placeholder(placeholder)
    assert copy is not placeholder
    assert (copy.name, copy.ndim) == ("a", 1)
    assert probe.borrow_flag(placeholder) == 0


def test_objects_are_freed(probe):
    # Every object holds a reference to its type; freeing gives it back.
    cell_type = probe.Cell
    before = sys.getrefcount(cell_type)
    for _ in range(100):
        probe.Cell(2)
    after = sys.getrefcount(cell_type)
    assert after == before


# ---------------------------------------------------------------- type objects

def test_failed_class_attribute_fails_the_type_and_is_retried(probe):
    with pytest.raises(RuntimeError) as info:
        probe.broken_class()
    error = info.value
    assert str(error) == "An error occurred while initializing class Broken"
    assert str(error.__cause__) == "An error occurred while initializing `Broken.ATTR`"
    assert type(error.__cause__.__cause__) is ValueError
    assert str(error.__cause__.__cause__) == "no value for the attribute"
    attempts = probe.broken_attempt_count()
    with pytest.raises(RuntimeError):
        probe.broken_class()
    assert probe.broken_attempt_count() == attempts + 1


def test_type_object_failure_is_a_fault(probe, capfd):
    with pytest.raises(BaseException, match="^failed to create type object for Broken$") as info:
        probe.broken_object()
    assert not isinstance(info.value, Exception)
    assert "An error occurred while initializing class Broken" in capfd.readouterr().err


def test_duplicate_table_entries_are_refused(probe):
    with pytest.raises(RuntimeError) as info:
        probe.twice_class()
    assert str(info.value) == "An error occurred while initializing class Twice"
    assert str(info.value.__cause__) == "duplicate slot tp_repr in the tables of Twice"


def test_module_add_step(probe):
    import types
    target = types.ModuleType("target")
    probe.add_to(target, "first", 1)
    probe.add_to(target, "second", 2)
    assert target.__all__ == ["first", "second"]
    assert (target.first, target.second) == (1, 2)
    target.__all__ = ("not", "a", "list")
    with pytest.raises(TypeError, match="^'tuple' object cannot be converted to 'PyList'$"):
        probe.add_to(target, "third", 3)


def test_sequence_conversion(probe):
    assert probe.sum_ints([1, 2, 3]) == 6
    assert probe.sum_ints((4,)) == 4
    assert probe.sum_ints(range(5)) == 10
    with pytest.raises(TypeError, match="^argument 'items': Can't extract `str` to `Vec`$"):
        probe.sum_ints("123")
    with pytest.raises(TypeError, match="^argument 'items': 'set' object cannot be converted to "
                                        "'Sequence'$"):
        probe.sum_ints({1, 2})
    with pytest.raises(TypeError, match="^argument 'items': 'str' object cannot be interpreted"):
        probe.sum_ints([1, "2"])


def test_release_without_the_lock_waits_for_the_next_entry(probe):
    class Tracked:
        pass

    assert probe.drop_without_lock(Tracked) == (True, False)


NEVER_INITIALIZED = "'Placeholder' object was never initialized"

# Operators and conversions treat the refused object as one they cannot use.
BARE_USES = [
    ("str", str, NEVER_INITIALIZED),
    ("repr", repr, NEVER_INITIALIZED),
    ("attribute", lambda o: o.name, NEVER_INITIALIZED),
    ("subscript", lambda o: o[0], NEVER_INITIALIZED),
    ("len_at", lambda o: o.len_at(0), NEVER_INITIALIZED),
    ("operator", lambda o: o + 1, "unsupported operand type(s) for +: 'tarvolin.Placeholder' and 'int'"),
    ("reflected operator", lambda o: 1 - o,
     "unsupported operand type(s) for -: 'int' and 'tarvolin.Placeholder'"),
    ("comparison", lambda o: o <= 1,
     "'<=' not supported between instances of 'tarvolin.Placeholder' and 'int'"),
    ("function", lambda o: tv.abs(o), "argument 'operand': failed to convert into expression."),
    ("analysis", lambda o: tv.extract_variables(o), "the type of obj (= Placeholder) is unsupported"),
]


@pytest.mark.parametrize("use, message", [u[1:] for u in BARE_USES], ids=[u[0] for u in BARE_USES])
def test_object_made_around_the_constructor_is_refused(probe, use, message):
    bare = probe.bare(tv.Placeholder)
    helpers.raises(TypeError, message, lambda: use(bare))
    del bare  # freed without destroying a value that was never made


@pytest.mark.parametrize("name", ["AbsOp", "AddOp", "SumOp", "OrOp", "EqualOp", "Element",
                                  "BinaryVar", "NumberLit", "Range", "DataType"])
def test_bare_objects_of_every_kind_are_refused(probe, name):
    bare = probe.bare(getattr(tv, name))
    helpers.raises(TypeError, f"'{name}' object was never initialized", lambda: str(bare))
    helpers.raises(TypeError, f"'{name}' object was never initialized", lambda: repr(bare))


def test_memory_exhaustion_is_memory_error(probe):
    with pytest.raises(MemoryError):
        probe.out_of_memory()
