#!/usr/bin/env bash
# Runs the C++ tests and the Python tests against one build (build/asan) of
# the core, the C++ tests and the module with its test entry points,
# instrumented with AddressSanitizer (leaks included for the C++ tests) and
# UndefinedBehaviorSanitizer. Expects scripts/setup.sh to have run. .ci/run
# runs it after the plain tests.
set -uo pipefail
source "$(dirname "$0")/common.sh"

SAN="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer"
FLAGS="$SAN -D_GLIBCXX_ASSERTIONS -O1 -g"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
"$CMAKE" -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DTARVOLIN_BUILD_TESTS=ON \
  -DTARVOLIN_BUILD_MODULE=ON -DTARVOLIN_TEST_PROBES=ON -DPython_EXECUTABLE="$PWD/.venv/bin/python" \
  "-DCMAKE_CXX_FLAGS=$FLAGS" "-DCMAKE_EXE_LINKER_FLAGS=$SAN" "-DCMAKE_MODULE_LINKER_FLAGS=$SAN" \
  >/dev/null || exit 1
"$CMAKE" --build build/asan -j"$JOBS" || exit 1
# Instrumented frames are several times larger: the walks that stop at the
# depth limit need more than the usual 8 MiB of stack.
(ulimit -s 65536 && "$CTEST" --test-dir build/asan --output-on-failure -j"$JOBS") || status=1

# The package with the instrumented module, found before the installed one.
pkg=$(mktemp -d)
trap 'rm -rf "$pkg"' EXIT
cp -r python/tarvolin "$pkg/"
cp build/asan/_tarvolin*.so "$pkg/tarvolin/"
# Python itself leaks at exit, so leak detection is off here.
export PYTHONPATH="$pkg" ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
export LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)"
.venv/bin/python -c "import sys, tarvolin; sys.exit(not tarvolin._tarvolin.__file__.startswith('$pkg'))" \
  || { echo "the instrumented module is not the one imported" >&2; exit 1; }
(ulimit -s 65536 && run_pytest .venv/bin/python) || status=1
exit $status
