#!/usr/bin/env bash
# Times hint detection on a model of many mixed constraints (bench/hints.py),
# then saturates each constraint of that model alone (bench/hint_saturation.cpp,
# built in build/bench), printing how every run ended.
#   bash bench/hints.sh [copies]
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/build.sh hint_saturation
(cd bench && ../.venv/bin/python hints.py "${1:-4}" --model=../build/bench/hints_model.pb)
build/bench/hint_saturation build/bench/hints_model.pb
