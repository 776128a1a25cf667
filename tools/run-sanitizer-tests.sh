#!/bin/sh
# Builds the HTTP client and crawler tests with AddressSanitizer and UndefinedBehaviorSanitizer (a
# build of their own in build-asan/) and runs them. Fails on a failing test and on any sanitizer report.
# Usage: tools/run-sanitizer-tests.sh [extra ctest arguments]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALLIX_ASAN_BUILD_DIR:-$root/build-asan}
jobs=${TALLIX_JOBS:-$(nproc)}
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 $sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" >/dev/null
cmake --build "$build" -j"$jobs" --target tallix_platform_tests tallix_ffacrawler_tests >"$build/build.log" 2>&1 || {
    tail -n 60 "$build/build.log"
    echo "sanitizer tests: build failed"
    exit 1
}

# Every report goes to a file as well, so that none passes unseen (a report in a child or at exit).
# Qt itself is not instrumented: freed memory is overwritten so that Qt code reading a freed object
# of ours crashes, and the crash is reported, instead of reading stale values that happen to work.
reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:max_free_fill_size=1048576:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
status=0
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" --timeout 300 -E _NOT_BUILT "$@") \
    >"$build/ctest.log" 2>&1 || status=1
if [ -n "$(ls -A "$reports")" ]; then
    echo "sanitizer reports: $(ls "$reports" | wc -l) (the first three follow)"
    for report in $(ls "$reports" | head -n 3); do
        echo "== $reports/$report"
        head -n 60 "$reports/$report"
    done
    status=1
fi
if [ "$status" -ne 0 ]; then
    tail -n 80 "$build/ctest.log"
    echo "sanitizer tests: failed"
    exit 1
fi
echo "sanitizer tests: $(grep -E 'tests passed' "$build/ctest.log" | tail -n 1)"
