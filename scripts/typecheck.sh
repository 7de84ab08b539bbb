#!/usr/bin/env bash
# Checks the type stubs against the installed module with stubtest, and with
# pyright in strict mode (mypy too, for the model scripts) on the examples and
# the scripts under tests/typing. That the committed stubs are the generator's
# output is a test of the Python suite (tests/python/test_type_stubs.py).
# Expects scripts/setup.sh to have run.
set -uo pipefail
cd "$(dirname "$0")/.."

status=0

# The submodules are attributes only, never entered in sys.modules, and their
# stubs are private modules; stubtest imports each stub module by name, so the
# submodules are entered under those names for its run alone.
.venv/bin/python - --allowlist scripts/stubtest-allowlist.txt tarvolin <<'PY' || status=1
import sys
from pathlib import Path

sys.path.insert(0, "scripts")
import tarvolin
from gen_stubs import STUB_FILES

for path, stub_file in STUB_FILES.items():
    if path == "tarvolin":
        continue
    module = tarvolin
    for name in path.split(".")[1:]:
        module = getattr(module, name)
    sys.modules["tarvolin." + Path(stub_file).stem] = module

from mypy.stubtest import main

sys.exit(main())
PY

.venv/bin/basedpyright --pythonpath .venv/bin/python -p tests/typing/pyrightconfig.json || status=1
# operators.py holds pyright's own ignore comments for the misuses it checks.
models=(tests/typing/knapsack.py tests/typing/assignment.py tests/typing/sample_set.py)
.venv/bin/python -m mypy --config-file tests/typing/mypy.ini "${models[@]}" examples/quickstart.py \
  || status=1
# The model scripts run, so their types are those of working code.
for script in "${models[@]}"; do
  .venv/bin/python "$script" >/dev/null || { echo "$script failed" >&2; status=1; }
done
exit $status
