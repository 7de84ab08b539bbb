#!/usr/bin/env bash
# Builds one C++ benchmark target (Release) in build/bench.
#   bash bench/build.sh TARGET
set -euo pipefail
cd "$(dirname "$0")/.."
CMAKE=cmake
if [ -x .venv/bin/cmake ]; then CMAKE=.venv/bin/cmake; fi
"$CMAKE" -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_BUILD_BENCH=ON \
  -DTARVOLIN_BUILD_MODULE=OFF -DTARVOLIN_BUILD_TESTS=OFF >/dev/null
"$CMAKE" --build build/bench -j3 --target "$1" >/dev/null
