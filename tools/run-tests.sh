#!/bin/sh
# Builds everything with warnings as errors and runs every test, offscreen, twice: in a Debug build
# (build-tests/) and in an optimised Release build of its own (build-tests-release/), the mode the program
# is run in, since some faults show only once the optimiser has been at the code.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
debug=${TALLIX_BUILD_DIR:-$root/build-tests}
release=${TALLIX_RELEASE_BUILD_DIR:-$root/build-tests-release}
jobs=${TALLIX_JOBS:-$(nproc)}

# Each step is checked: a function called as the condition of an if runs without set -e.
run() {
    cmake -S "$root" -B "$2" "$1" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null || return 1
    cmake --build "$2" -j"$jobs" || return 1
    (cd "$2" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" --timeout 300) || return 1
}

# The optimised build runs first: the Debug run's summary closes the output.
log="$release/ctest-summary.log"
mkdir -p "$release"
if run -DCMAKE_BUILD_TYPE=Release "$release" >"$log" 2>&1; then
    echo "Release build: $(grep -E 'tests passed' "$log" | tail -n 1)"
else
    tail -n 80 "$log"
    echo "Release build: failed"
    exit 1
fi
run -DCMAKE_BUILD_TYPE=Debug "$debug"
