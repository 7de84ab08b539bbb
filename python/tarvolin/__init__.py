"""Symbolic optimisation models for OMMX v1 solvers."""
from . import _tarvolin
from ._tarvolin import *  # noqa: F401,F403

__version__ = _tarvolin.__version__
