#!/bin/sh
# Builds everything with warnings as errors and runs every test, offscreen, twice: in the optimised tree
# (build-release/, the mode the program runs in, since some faults show only once the optimiser has been
# at the code) and in the sanitizer tree (build-asan/, where AddressSanitizer and
# UndefinedBehaviorSanitizer stop at the first fault). tools/build-trees.sh says how each is built.
# Prints each step as it starts and a failing test's output as soon as the test ends.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/build-trees.sh"

step "optimised tree (Release build, $release_tree): configure"
configure_tree "$release_tree" Release
step "optimised tree: build"
build_tree "$release_tree" || { echo "optimised tree: build failed (log: $release_tree/build.log)"; exit 1; }
step "optimised tree: tests"
run_tests "$release_tree" || { echo "optimised tree: tests failed (log: $release_tree/ctest.log)"; exit 1; }
step "optimised tree: $(grep -E 'tests passed' "$release_tree/ctest.log" | tail -n 1)"

sh "$root/tools/run-sanitizer-tests.sh"
