import importlib.machinery
import importlib.util

import pytest

import tarvolin


@pytest.fixture(scope="session")
def module():
    return tarvolin._tarvolin


@pytest.fixture(scope="session")
def probe(module):
    """The glue's test entry point, loaded from the module's own file so that
    it shares the module's type objects and exception types."""
    name = "_tarvolin_glue_probe"
    loader = importlib.machinery.ExtensionFileLoader(name, module.__file__)
    spec = importlib.util.spec_from_file_location(name, module.__file__, loader=loader)
    probe = importlib.util.module_from_spec(spec)
    loader.exec_module(probe)
    return probe


@pytest.fixture(scope="session")
def conv(module):
    """The conversions' test entry point: builds model values directly and
    runs each conversion alone; shares the module's type objects."""
    name = "_tarvolin_conversion_probe"
    loader = importlib.machinery.ExtensionFileLoader(name, module.__file__)
    spec = importlib.util.spec_from_file_location(name, module.__file__, loader=loader)
    probe = importlib.util.module_from_spec(spec)
    loader.exec_module(probe)
    return probe
