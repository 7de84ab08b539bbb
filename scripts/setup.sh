#!/usr/bin/env bash
# Installs what the example and the tests need (Debian packages, a virtual
# environment with the Python packages) and builds and installs tarvolin into
# it, with its test entry points.
set -euo pipefail
source "$(dirname "$0")/common.sh"

# The build: a C++20 compiler, the libraries' development packages, Python's
# headers and venv. The tests: GoogleTest, bzip2 (dataset tests), protoc with
# protobuf's .proto files, and KaTeX under Node.js (LaTeX rendering).
apt_install g++ zlib1g-dev libcurl4-openssl-dev libssl-dev libarchive-dev python3-dev python3-venv \
            libgtest-dev libbz2-dev libprotobuf-dev protobuf-compiler nodejs libjs-katex

PYTHON=${PYTHON:-python3}
[ -x .venv/bin/python ] || "$PYTHON" -m venv .venv
.venv/bin/python -m pip install -q --upgrade pip
# CMake comes from PyPI: the build needs 3.26 or later, newer than some
# distributions ship. Ninja too, as in the isolated build of `pip install .`.
.venv/bin/python -m pip install -q numpy pandas orjson ommx ommx-highs-adapter highspy pytest pytest-xdist protobuf \
  scikit-build-core "cmake>=3.26" ninja mypy basedpyright
install_test_module
