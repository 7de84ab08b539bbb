import signal

import pytest
from helpers import load_test_entry_point

import tarvolin

# The tests that press Ctrl-C need Python's own SIGINT handler, which Python
# leaves out when it starts with SIGINT ignored (as a background job of a
# non-interactive shell does): there a press would change nothing.
if signal.getsignal(signal.SIGINT) is signal.SIG_IGN:
    signal.signal(signal.SIGINT, signal.default_int_handler)


@pytest.fixture(scope="session")
def module():
    return tarvolin._tarvolin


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
