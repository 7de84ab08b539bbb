#!/usr/bin/env bash
# Installs what the project needs (Debian packages, a virtual environment with
# the Python packages) and builds and installs tarvolin into it.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(cmake g++ libprotobuf-dev protobuf-compiler libgtest-dev libarchive-dev
              libcurl4-openssl-dev libssl-dev zlib1g-dev clang-16 libfuzzer-16-dev)
missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

PYTHON=${PYTHON:-python3}
[ -x .venv/bin/python ] || "$PYTHON" -m venv .venv
.venv/bin/python -m pip install -q --upgrade pip
# CMake comes from PyPI too: the build needs 3.26 or later, newer than some
# distributions ship.
.venv/bin/python -m pip install -q numpy pandas orjson ommx ommx-highs-adapter highspy pytest protobuf scikit-build-core mypy basedpyright \
  "cmake>=3.26"
# This environment runs the tests: the module gets its test entry points.
.venv/bin/python -m pip install -q --no-build-isolation -C cmake.define.TARVOLIN_TEST_PROBES=ON .
