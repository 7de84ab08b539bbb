#!/usr/bin/env bash
# Builds the module with its test entry points and the C++ tests over the same
# core objects, installs the module, and runs the C++ tests (ctest) and the
# Python tests (pytest). Expects scripts/setup.sh to have run.
set -uo pipefail
source "$(dirname "$0")/common.sh"

status=0
# The C++ tests compile unoptimised (the libraries they test do not).
install_test_module TARVOLIN_BUILD_TESTS=ON TARVOLIN_TEST_OPTIONS=-O0 || exit 1
"$CTEST" --test-dir "$TEST_BUILD_DIR" --output-on-failure -j"$JOBS" || status=1
run_pytest .venv/bin/python || status=1
exit $status
