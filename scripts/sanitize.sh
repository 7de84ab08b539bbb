#!/usr/bin/env bash
# Runs the C++ tests and the Python tests against the sanitizer build
# (build/asan, see build_sanitized): AddressSanitizer (leaks included for the
# C++ tests) and UndefinedBehaviorSanitizer. Expects scripts/setup.sh to have
# run. .ci/run runs it after the plain tests.
set -uo pipefail
source "$(dirname "$0")/common.sh"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
build_sanitized || exit 1
# Instrumented frames are several times larger: the walks that stop at the
# depth limit need more than the usual 8 MiB of stack.
(ulimit -s 65536 && "$CTEST" --test-dir "$SAN_DIR" --output-on-failure -j"$JOBS") || status=1

# The package with the instrumented module, found before the installed one.
pkg=$(mktemp -d)
trap 'rm -rf "$pkg"' EXIT
cp -r python/tarvolin "$pkg/"
cp "$SAN_DIR"/_tarvolin*.so "$pkg/tarvolin/"
# Python itself leaks at exit, so leak detection is off here.
export PYTHONPATH="$pkg" ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
export LD_PRELOAD="$("$SAN_CXX" -print-file-name=libclang_rt.asan-x86_64.so)"
.venv/bin/python -c "import sys, tarvolin; sys.exit(not tarvolin._tarvolin.__file__.startswith('$pkg'))" \
  || { echo "the instrumented module is not the one imported" >&2; exit 1; }
(ulimit -s 65536 && run_pytest .venv/bin/python) || status=1
exit $status
