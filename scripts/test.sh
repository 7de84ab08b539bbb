#!/usr/bin/env bash
# Builds and runs the C++ tests (ctest), builds and installs the module with its
# test entry points, and runs the Python tests (pytest).
# Expects scripts/setup.sh to have run.
set -uo pipefail
cd "$(dirname "$0")/.."

# The CMake that setup.sh installed, else the one on the PATH.
CMAKE=cmake CTEST=ctest
if [ -x .venv/bin/cmake ]; then CMAKE=.venv/bin/cmake CTEST=.venv/bin/ctest; fi

status=0
"$CMAKE" -S . -B build/cpp -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_BUILD_TESTS=ON \
      -DTARVOLIN_BUILD_MODULE=OFF >/dev/null || exit 1
"$CMAKE" --build build/cpp -j"$(nproc)" || exit 1
"$CTEST" --test-dir build/cpp --output-on-failure -j"$(nproc)" || status=1

# The module under test is the tree's, with its test entry points (the module
# users install goes without them); an unchanged tree rebuilds nothing.
.venv/bin/python -m pip install -q --no-build-isolation --no-deps \
  -C cmake.define.TARVOLIN_TEST_PROBES=ON . || exit 1
.venv/bin/python -m pytest -q tests/python
rc=$?
# pytest exits 5 when it collected no test; that alone is no failure.
if [ $rc -ne 0 ] && [ $rc -ne 5 ]; then status=1; fi
exit $status
