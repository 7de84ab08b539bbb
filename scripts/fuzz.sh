#!/usr/bin/env bash
# Runs the libFuzzer targets of the model reader and of the MPS and QPLIB
# readers from the sanitizer build (build/asan, see build_sanitized; built
# here when missing), side by side for half of FUZZ_SECONDS (default 60; on
# two cores each gets the CPU time of a third of it alone):
# the model reader from a seed corpus written by the Python tests' model
# corpus, the file readers from tests/fuzz/seeds and the published instance
# files when present. Expects scripts/setup.sh to have run.
set -euo pipefail
source "$(dirname "$0")/common.sh"

TOTAL_SECONDS=${FUZZ_SECONDS:-60}
SECONDS_EACH=$(( TOTAL_SECONDS / 2 > 10 ? TOTAL_SECONDS / 2 : 10 ))

build_sanitized

seeds=$SAN_DIR/fuzz/seeds
rm -rf "$seeds"
mkdir -p "$seeds"/model "$seeds"/mps "$seeds"/qplib
.venv/bin/python tests/python/protobuf_seeds.py "$seeds"/model
cp tests/fuzz/seeds/mps/* "$seeds"/mps/
cp tests/fuzz/seeds/qplib/* "$seeds"/qplib/
for instances in ../shared/data/instances /work/shared/data/instances; do
  if [ -d "$instances" ]; then
    cp "$instances"/*.mps "$seeds"/mps/ 2>/dev/null || true
    cp "$instances"/*.qplib "$seeds"/qplib/ 2>/dev/null || true
    break
  fi
done

# Errors are the readers' answers, not findings: only crashes, leaks,
# sanitizer reports and timeouts fail the run. The three run side by side
# (each for its wall-clock time); their outputs are shown one after another.
pids=() status=0
# Children started in the background ignore Ctrl-C: stop them with the script.
trap 'kill "${pids[@]}" 2>/dev/null; exit 130' INT TERM
for reader in model mps qplib; do
  corpus=$SAN_DIR/fuzz/corpus/$reader
  mkdir -p "$corpus"
  UBSAN_OPTIONS=print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=64 \
    "$SAN_DIR"/${reader}_reader_fuzz -max_total_time="$SECONDS_EACH" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 "$corpus" "$seeds/$reader" \
    > "$SAN_DIR/fuzz/$reader.log" 2>&1 &
  pids+=($!)
done
i=0
for reader in model mps qplib; do
  rc=0
  wait "${pids[$i]}" || rc=$?
  echo "== ${reader}_reader_fuzz, ${SECONDS_EACH} s, exit status $rc"
  cat "$SAN_DIR/fuzz/$reader.log"
  [ $rc -eq 0 ] || status=1
  i=$((i + 1))
done
exit $status
