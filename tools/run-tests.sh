#!/bin/sh
# Builds everything with warnings as errors and runs every test, offscreen, twice: in the optimised tree
# (build-release/, the mode the program runs in, since some faults show only once the optimiser has been
# at the code) and in the sanitizer tree (build-asan/, where AddressSanitizer and
# UndefinedBehaviorSanitizer stop at the first fault). tools/build-trees.sh says how each is built.
# Prints each step as it starts, a count as tests pass, a line at least every 30 s, a failing test's
# output as soon as the test ends, and a closing line with the whole wall time and CPU time.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/build-trees.sh"

finish() {
    status=$?
    if [ "$status" -eq 0 ]; then
        outcome="every test passed in both trees"
    else
        outcome="failed"
    fi
    printf '== test command %s: %s wall, %d s CPU\n' "$outcome" "$(elapsed_clock)" "$(cpu_so_far)"
}
trap finish EXIT

step "optimised tree (Release build, $release_tree): configure"
configure_release_tree
step "optimised tree: build"
build_tree "$release_tree" || { echo "optimised tree: build failed (log: $release_tree/build.log)"; exit 1; }
step "optimised tree: tests"
run_tests "$release_tree" || { echo "optimised tree: tests failed (log: $release_tree/ctest.log)"; exit 1; }
step "optimised tree: $(grep -E 'tests passed' "$release_tree/ctest.log" | tail -n 1)"

run_script "$root/tools/run-sanitizer-tests.sh"
