#!/usr/bin/env bash
# Builds the model reader's libFuzzer target with clang 16 (clang 14 cannot
# compile libstdc++ 12's ranges), AddressSanitizer and UndefinedBehaviorSanitizer
# (in build/fuzz) and runs it for FUZZ_SECONDS (default 60) from a seed corpus
# written by the Python tests' model corpus. Installs clang 16 and libFuzzer
# when missing. Expects scripts/setup.sh to have run.
set -euo pipefail
source "$(dirname "$0")/common.sh"

apt_install clang-16 libfuzzer-16-dev

SECONDS_TO_RUN=${FUZZ_SECONDS:-60}
SANITIZERS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

"$CMAKE" -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-16 \
  -DTARVOLIN_BUILD_MODULE=OFF -DTARVOLIN_BUILD_TESTS=OFF -DTARVOLIN_BUILD_FUZZ=ON \
  "-DCMAKE_CXX_FLAGS=$SANITIZERS -fsanitize=fuzzer-no-link" \
  "-DCMAKE_EXE_LINKER_FLAGS=$SANITIZERS" >/dev/null
"$CMAKE" --build build/fuzz -j"${FUZZ_JOBS:-3}" --target model_reader_fuzz

seeds=build/fuzz/seeds
corpus=build/fuzz/corpus
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus"
.venv/bin/python tests/python/protobuf_seeds.py "$seeds"

# Errors are the reader's answers, not findings: only crashes, leaks,
# sanitizer reports and timeouts fail the run.
UBSAN_OPTIONS=print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=64 \
  build/fuzz/model_reader_fuzz -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -print_final_stats=1 "$corpus" "$seeds"
