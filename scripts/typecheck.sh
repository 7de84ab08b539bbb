#!/usr/bin/env bash
# Checks the type stubs: they are the generator's output for the installed
# module, stubtest finds them consistent with it, and pyright in strict mode
# accepts the examples and the model scripts under tests/typing.
# Expects scripts/setup.sh to have run.
set -uo pipefail
cd "$(dirname "$0")/.."

status=0
.venv/bin/python scripts/gen_stubs.py --check || status=1

# The submodules are attributes only, never entered in sys.modules; stubtest
# imports each module by name, so they are entered for its run alone.
.venv/bin/python - --allowlist scripts/stubtest-allowlist.txt tarvolin <<'PY' || status=1
import sys

import tarvolin

for path in ("experimental", "dataset", "range", "range.value", "range.size"):
    module = tarvolin
    for name in path.split("."):
        module = getattr(module, name)
    sys.modules["tarvolin." + path] = module

from mypy.stubtest import main

sys.exit(main())
PY

.venv/bin/basedpyright --pythonpath .venv/bin/python -p tests/typing/pyrightconfig.json || status=1
exit $status
