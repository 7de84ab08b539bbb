"""Small helpers the test modules share."""
import importlib.machinery
import importlib.util
import os

import pytest

import tarvolin as tv

# The module under test is the instrumented one (AddressSanitizer's runtime
# preloaded): saturation runs many times slower there, so tests that repeat
# the same saturation work check a share of their cases.
SANITIZED = "asan" in os.environ.get("LD_PRELOAD", "")


def load_test_entry_point(module, name):
    """A test-only entry point of the module's own file: it shares the
    module's type objects and exception types."""
    loader = importlib.machinery.ExtensionFileLoader(name, module.__file__)
    spec = importlib.util.spec_from_file_location(name, module.__file__, loader=loader)
    try:
        entry = importlib.util.module_from_spec(spec)
    except ImportError:
        pytest.fail(f"{module.__file__} has no test entry point {name}: build it with "
                    "TARVOLIN_TEST_PROBES=ON, as scripts/test.sh does")
    loader.exec_module(entry)
    return entry


def raises(exception, message, call):
    """`call()` raises exactly `exception` (not a subclass) with `message`."""
    with pytest.raises(exception) as info:
        call()
    assert type(info.value) is exception
    assert str(info.value) == message


def check_builds(v, build, cls, text):
    """`build(v)` gives an object of class `cls` whose plain text is `text`."""
    result = build(v)
    assert type(result).__name__ == cls
    assert str(result) == text
    return result


def key(obj):
    """A comparable summary of a found object: class name and name (axis for
    an array length, value for a number literal, text otherwise)."""
    if isinstance(obj, tv.ArrayLength):
        return ("ArrayLength", obj.axis)
    if isinstance(obj, tv.NumberLit):
        return ("NumberLit", obj.value)
    if hasattr(obj, "name"):
        return (type(obj).__name__, obj.name)
    return (type(obj).__name__, str(obj))


def keys(objs):
    return [key(o) for o in objs]


def cause_chain(error):
    """(type, message) of each exception in the __cause__ chain below `error`."""
    chain = []
    while error.__cause__ is not None:
        error = error.__cause__
        chain.append((type(error), str(error)))
    return chain


def evaluate_or_skip(problem, data):
    """`Interpreter(data).eval_problem(problem)`; the test is skipped while the
    evaluation is not available."""
    try:
        return tv.Interpreter(data).eval_problem(problem)
    except NotImplementedError:
        pytest.skip("Interpreter.eval_problem is not available yet")


def placeholder_names(problem):
    """The names of the placeholders a problem uses."""
    return {p.name for p in tv.extract_nodes(problem, tv.Placeholder)}


def variable_labels(instance):
    """Decision-variable id to "name[subscripts]" of an OMMX instance."""
    return {v.id: f"{v.name}{v.subscripts}" for v in instance.decision_variables}


def poly_mul(p, q):
    """The product of polynomials given as {sorted tuple of variable keys:
    coefficient} (floats, or exact numbers such as Fractions)."""
    out = {}
    for a, ca in p.items():
        for b, cb in q.items():
            key = tuple(sorted(a + b))
            out[key] = out.get(key, 0) + ca * cb
    return {k: c for k, c in out.items() if c != 0}


def poly_add(*ps):
    """The sum of polynomials in the form of poly_mul."""
    out = {}
    for p in ps:
        for k, c in p.items():
            out[k] = out.get(k, 0) + c
    return {k: c for k, c in out.items() if c != 0}


def named_terms(function, instance=None, names=None):
    """The nonzero terms of an evaluated function keyed by sorted (name,
    subscripts) pairs: the names from `instance`'s decision variables, or
    `names`, a map from id to such a pair."""
    if names is None:
        names = {v.id: (v.name, tuple(v.subscripts)) for v in instance.decision_variables}
    return {tuple(sorted(names[i] for i in ids)): c for ids, c in function.terms.items() if c != 0.0}
