"""An interrupt, SystemExit or MemoryError raised by Python code that the module
runs only to word a message (a type's name, an exception's str()) or to try
one form of a value ends the call with that very exception; any other
failure there still gives the plainer message."""
import contextlib

import pytest

import tarvolin as tv

e = tv.experimental

# The hooks below fail only inside the call under test, so that a failed
# test can still be reported.
ARMED = [False]


@contextlib.contextmanager
def armed():
    ARMED[0] = True
    try:
        yield
    finally:
        ARMED[0] = False


def nameless(exc):
    """An object whose type raises `exc` when its names or its text are read."""

    class Meta(type):
        def __getattribute__(cls, name):
            if ARMED[0] and name in ("__name__", "__qualname__", "__module__"):
                raise exc("names")
            return super().__getattribute__(name)

        def __repr__(cls):
            if ARMED[0]:
                raise exc("repr")
            return "<class 'Nameless'>"

    return Meta("Nameless", (), {})()


class LoudInt(int):
    """An int whose str() is the given failure."""

    def __new__(cls, exc):
        obj = super().__new__(cls, 1)
        obj.exc = exc
        return obj

    def __str__(self):
        if ARMED[0]:
            raise self.exc("str")
        return "1"


def unprintable_number(exc):
    """A number-like object whose hooks fail with an exception whose str()
    raises `exc`."""

    class Unprintable(ValueError):
        def __str__(self):
            raise exc("str")

    class Number:
        def __index__(self):
            raise Unprintable()

        def __float__(self):
            raise Unprintable()

    return Number()


class Colliding:
    """A dict key that collides with the text `name` and cannot be compared."""

    def __init__(self, exc, name):
        self.exc, self.name = exc, name

    def __hash__(self):
        return hash(self.name)

    def __eq__(self, other):
        if ARMED[0]:
            raise self.exc("eq")
        return self is other


def legacy_set(metadata):
    record = tv.Record({"x": [(([0],), [1.0], (1,))]}, [1])
    return tv.SampleSet(record, tv.Evaluation(), tv.MeasuringTime(), metadata)


# (call with the failing object, what a failure that is not fatal gives)
CASES = [
    pytest.param(lambda exc: tv.Placeholder("p", jagged=nameless(exc)),
                 (TypeError, "argument 'jagged': '<failed to extract type name>' object cannot be "
                             "converted to 'PyBool'"), id="bool"),
    pytest.param(lambda exc: tv.Placeholder(nameless(exc)),
                 (TypeError, "argument 'name': '<failed to extract type name>' object cannot be "
                             "converted to 'PyString'"), id="argument text"),
    pytest.param(lambda exc: tv.NumberLit(unprintable_number(exc)), None, id="union text"),
    pytest.param(lambda exc: tv.JaggedArray([nameless(exc)]),
                 (RuntimeError, "invalid type: object of type 'object', expected a scalar or "
                                "nested list of scalars"), id="jagged array"),
    pytest.param(lambda exc: e.Sample(run_info={"k": nameless(exc)}),
                 (TypeError, "argument 'run_info': Unsupported type: unknown type"), id="info value"),
    pytest.param(lambda exc: e.Sample.from_dict({"note": nameless(exc)}),
                 (TypeError, "Unsupported type: <unknown type>"), id="dict form"),
    pytest.param(lambda exc: e.Sample.from_dict({Colliding(exc, "PySample"): 1}),
                 (TypeError, f"Unsupported type: {Colliding!r}"), id="dict form lookup"),
    pytest.param(lambda exc: e.from_old_sampleset(nameless(exc)),
                 (TypeError, "Input type must be SampleSet, but was unsupported type"), id="old set"),
    pytest.param(lambda exc: legacy_set({"k": nameless(exc)}),
                 (TypeError, "a value of type 'unknown type' cannot be stored in the metadata"),
                 id="metadata value"),
    pytest.param(lambda exc: legacy_set({LoudInt(exc): 1}),
                 (RuntimeError, "invalid type: integer, expected a string"), id="metadata key"),
]


@pytest.mark.parametrize("call, plain", CASES)
@pytest.mark.parametrize("exc", [KeyboardInterrupt, SystemExit, MemoryError])
def test_fatal_exceptions_pass_through(call, plain, exc):
    with pytest.raises(exc) as info, armed():
        call(exc)
    assert type(info.value) is exc


@pytest.mark.parametrize("call, plain", CASES)
def test_other_failures_give_the_plain_message(call, plain):
    with pytest.raises(Exception) as info, armed():
        call(LookupError)
    if plain is None:
        assert type(info.value) is TypeError
        assert "<exception str() failed>" in str(info.value)
    else:
        assert (type(info.value), str(info.value)) == plain
