#!/usr/bin/env bash
# Builds the e-graph benchmark (Release) in build/bench and runs it.
#   bash bench/egraph_bench.sh [constraints]
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/build.sh egraph_bench
build/bench/egraph_bench "$@"
