"""The encoder's test entry point, used for the ready-arrays baseline."""
import importlib.machinery
import importlib.util

import tarvolin


def ommx_probe():
    name = "_tarvolin_ommx_probe"
    module = tarvolin._tarvolin
    loader = importlib.machinery.ExtensionFileLoader(name, module.__file__)
    spec = importlib.util.spec_from_file_location(name, module.__file__, loader=loader)
    entry = importlib.util.module_from_spec(spec)
    loader.exec_module(entry)
    return entry
