# Sourced by the other scripts: the tree's root as working folder, the tools
# the builds share, Debian packages on demand and the module under test.
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The CMake that setup.sh installed (the build needs 3.26, newer than some
# distributions ship), else the one on the PATH.
CMAKE=cmake CTEST=ctest
if [ -x .venv/bin/cmake ]; then CMAKE=.venv/bin/cmake CTEST=.venv/bin/ctest; fi
JOBS=${JOBS:-$(nproc)}
# pip's builds use Make when Ninja is missing, one file at a time unless told.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$JOBS}
# Rebuilds with unchanged sources and flags come from ccache when installed.
if command -v ccache >/dev/null 2>&1; then
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
  # Files built with the precompiled headers are cached only with these.
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
fi

# apt_install PACKAGE...: installs those of the Debian packages not installed.
apt_install() {
  local missing=() p sudo=""
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# install_test_module [NAME=VALUE...]: builds the module with its test entry
# points in build/release (CMake definitions added as given), packs it as the
# wheel in TEST_WHEEL_DIR and installs that into .venv. The C++ tests build in
# the same folder from the same core objects, and .ci/run installs the same
# wheel into Python 3.9. An unchanged tree rebuilds nothing.
TEST_BUILD_DIR=build/release
TEST_WHEEL_DIR=build/wheel
install_test_module() {
  local defines=(-C cmake.define.TARVOLIN_TEST_PROBES=ON) d
  for d in "$@"; do defines+=(-C "cmake.define.$d"); done
  rm -rf "$TEST_WHEEL_DIR"
  .venv/bin/python -m pip wheel -q --no-build-isolation --no-deps -w "$TEST_WHEEL_DIR" \
    -C build-dir="$TEST_BUILD_DIR" "${defines[@]}" . || return 1
  .venv/bin/python -m pip install -q --no-deps --force-reinstall "$(test_wheel)"
}

# run_pytest PYTHON [ARGS...]: the Python tests under PYTHON, spread over
# JOBS worker processes when pytest-xdist is installed (the suite is mostly
# single-threaded, and some tests wait on timers). Exits 0 when pytest
# collected no test: that alone is no failure.
run_pytest() {
  local python=$1 rc=0 workers=()
  shift
  if [ "$JOBS" -gt 1 ] && "$python" -c "import xdist" >/dev/null 2>&1; then
    workers=(-n "$JOBS")
  fi
  "$python" -m pytest -q -p no:cacheprovider "${workers[@]}" "$@" tests/python || rc=$?
  [ $rc -eq 5 ] && rc=0
  return $rc
}

# build_sanitized: one clang build (build/asan) with AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's coverage hooks serves the C++
# tests, the module with its test entry points and the fuzz targets, so the
# core compiles once for all of them. Installs clang 16 and libFuzzer when
# missing (clang 14 cannot compile libstdc++ 12's ranges).
SAN_DIR=build/asan
SAN_CXX=clang++-16
SAN_FLAGS="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer"
build_sanitized() {
  apt_install clang-16 libfuzzer-16-dev
  # The module is loaded by an uninstrumented Python, so it takes the shared
  # runtime, which sanitize.sh preloads. Line tables are all the reports
  # need: Debug's own -g would come last and compile full debug information.
  # The glue and the tests compile unoptimised and without the fuzzer's
  # coverage hooks: they are most of the build and little of the run time.
  local callers="-O0;-fno-sanitize=fuzzer-no-link"
  "$CMAKE" -S . -B "$SAN_DIR" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$SAN_CXX" \
    -DTARVOLIN_BUILD_TESTS=ON -DTARVOLIN_BUILD_MODULE=ON -DTARVOLIN_TEST_PROBES=ON \
    -DTARVOLIN_BUILD_FUZZ=ON -DPython_EXECUTABLE="$PWD/.venv/bin/python" \
    "-DTARVOLIN_GLUE_OPTIONS=$callers" "-DTARVOLIN_TEST_OPTIONS=$callers" \
    "-DCMAKE_CXX_FLAGS=$SAN_FLAGS -fsanitize=fuzzer-no-link -D_GLIBCXX_ASSERTIONS" \
    "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only" \
    "-DCMAKE_EXE_LINKER_FLAGS=$SAN_FLAGS" "-DCMAKE_MODULE_LINKER_FLAGS=$SAN_FLAGS -shared-libasan" \
    >/dev/null || return 1
  "$CMAKE" --build "$SAN_DIR" -j"$JOBS"
}

# test_wheel: the path of the wheel install_test_module built.
test_wheel() {
  local wheels=("$TEST_WHEEL_DIR"/tarvolin-*-abi3-*.whl)
  [ -f "${wheels[0]}" ] || { echo "no abi3 wheel in $TEST_WHEEL_DIR" >&2; return 1; }
  echo "${wheels[0]}"
}
