#!/bin/sh
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer (the sanitizer tree,
# build-asan/) and runs them. Fails on a failing test and on any sanitizer report.
# Usage: tools/run-sanitizer-tests.sh [extra ctest arguments]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/build-trees.sh"

step "sanitizer tree (Debug build with ASan + UBSan, $sanitizer_tree): configure"
configure_sanitizer_tree
step "sanitizer tree: build"
build_tree "$sanitizer_tree" || {
    echo "sanitizer tree: build failed (log: $sanitizer_tree/build.log)"
    exit 1
}

# Every report goes to a file as well, so that none passes unseen (a report in a forked child or at exit).
# Qt itself is not instrumented: freed memory is overwritten so that Qt code reading a freed object
# of ours crashes, and the crash is reported, instead of reading stale values that happen to work.
reports="$sanitizer_tree/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:max_free_fill_size=1048576:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
step "sanitizer tree: tests"
status=0
run_tests "$sanitizer_tree" "$reports" "$@" || status=1
count=$(find "$reports" -type f | wc -l)
if [ "$count" -gt 0 ]; then
    echo "sanitizer reports: $count (in $reports; those not shown above follow)"
    for report in $(find "$reports" -maxdepth 1 -type f | head -n 3); do
        echo "== $report"
        head -n 60 "$report"
    done
    status=1
fi
if [ "$status" -ne 0 ]; then
    echo "sanitizer tree: tests failed (whole log: $sanitizer_tree/ctest.log)"
    exit 1
fi
step "sanitizer tree: $(grep -E 'tests passed' "$sanitizer_tree/ctest.log" | tail -n 1)"
