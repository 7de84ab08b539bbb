import importlib.machinery
import importlib.util

import pytest

import tarvolin


@pytest.fixture(scope="session")
def module():
    return tarvolin._tarvolin


def load_test_entry_point(module, name):
    """A test-only entry point of the module's own file: it shares the
    module's type objects and exception types."""
    loader = importlib.machinery.ExtensionFileLoader(name, module.__file__)
    spec = importlib.util.spec_from_file_location(name, module.__file__, loader=loader)
    entry = importlib.util.module_from_spec(spec)
    loader.exec_module(entry)
    return entry


@pytest.fixture(scope="session")
def probe(module):
    """The glue's test entry point."""
    return load_test_entry_point(module, "_tarvolin_glue_probe")


@pytest.fixture(scope="session")
def conv(module):
    """The conversions' test entry point: builds model values directly and
    runs each conversion alone."""
    return load_test_entry_point(module, "_tarvolin_conversion_probe")


@pytest.fixture(scope="session")
def text(conv):
    """Plain text of whatever an object converts to (the tree actually built)."""
    return conv.text


@pytest.fixture(scope="session")
def binary_var():
    def make(name, shape=None):
        return tarvolin.BinaryVar(name) if shape is None else tarvolin.BinaryVar(name, shape=shape)

    return make


@pytest.fixture(scope="session")
def subscript_of():
    def make(obj, key):
        return obj[key]

    return make
