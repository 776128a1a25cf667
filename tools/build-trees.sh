# The two build trees the scripts in tools/ share; sourced by them, with $root set to the checkout.
#  - The optimised tree (build-release/): CMake's Release build (-O3, assertions off, as users run it) with
#    warnings as errors. Every test runs in it, the pictures are taken in it and the program is started
#    from it, so the program a user runs is the one the tests ran.
#  - The sanitizer tree (build-asan/): AddressSanitizer and UndefinedBehaviorSanitizer in a Debug build
#    (-O0, Qt's assertions on), warnings as errors too. Every test runs in it once more. Unoptimised, the
#    sanitizers' checks take half the compile time they take at -O1, and the tests barely slow down.
# Both reuse precompiled headers and unity batches (cmake/FastBuild.cmake).
#
# When the caller hands over a GNU make job server (TALLIX_JOBSERVER=fd, as .ci/run does so that the
# fuzzers and the builds share the cores), builds draw their jobs from it and test runs take what is free.

# step text: prints what starts now, with the time since the first of the scripts started and the CPU
# time that the calling script's finished commands have used, so that each step's cost shows.
: "${TALLIX_STARTED:=$(date +%s)}"
export TALLIX_STARTED
step() {
    elapsed=$(($(date +%s) - TALLIX_STARTED))
    cpu=$(awk -v tick="$(getconf CLK_TCK)" '{ print int(($16 + $17) / tick) }' /proc/$$/stat)
    printf '== %d:%02d (CPU %d s) %s\n' $((elapsed / 60)) $((elapsed % 60)) "$cpu" "$*"
}

release_tree=${TALLIX_BUILD_DIR:-$root/build-release}
sanitizer_tree=${TALLIX_ASAN_BUILD_DIR:-$root/build-asan}
jobs=${TALLIX_JOBS:-$(nproc)}

# configure_tree folder build-type [cmake arguments...]: each script names its tree's build type where it
# sets the tree up; both trees treat warnings as errors.
configure_tree() {
    tree=$1
    type=$2
    shift 2
    cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE="$type" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
}

# build_tree folder [target...]: builds, showing each target as it is done and any compiler message at
# once; the whole output goes to folder/build.log.
build_tree() {
    tree=$1
    shift
    if [ $# -gt 0 ]; then
        set -- --target "$@"
    fi
    {
        if [ -n "${TALLIX_JOBSERVER:-}" ]; then
            server="-j --jobserver-auth=$TALLIX_JOBSERVER,$TALLIX_JOBSERVER"
            MAKEFLAGS=$server cmake --build "$tree" "$@" && built=0 || built=1
        else
            cmake --build "$tree" -j"$jobs" "$@" && built=0 || built=1
        fi
        echo "$built" >"$tree/build.status"
    } 2>&1 | tee "$tree/build.log" | sed -u -E -e '/Built target .*_autogen$/d' \
        -e 's/^\[ *([0-9]+)%\] Built target (.*)/  built \2 (\1%)/' -e t -e '/^\[ *[0-9]+%\] /d' \
        -e '/^g?make(\[[0-9]+\])?: (Entering|Leaving)/d' -e '/^Scanning dependencies/d' \
        -e '/^Consolidate compiler/d' -e '/^QStandardPaths: XDG_RUNTIME_DIR not set/d'
    [ "$(cat "$tree/build.status")" = 0 ]
}

# take_jobs: takes the job server's free tokens (at most jobs - 1) without waiting and prints how many;
# give_jobs count: hands them back. Without a job server every core is free.
take_jobs() {
    if [ -z "${TALLIX_JOBSERVER:-}" ]; then
        echo $((jobs - 1))
        return
    fi
    dd if="/dev/fd/$TALLIX_JOBSERVER" bs=1 count=$((jobs - 1)) iflag=nonblock 2>/dev/null | wc -c
}
give_jobs() {
    if [ -n "${TALLIX_JOBSERVER:-}" ] && [ "$1" -gt 0 ]; then
        head -c "$1" /dev/zero | tr '\0' + >&"$TALLIX_JOBSERVER"
    fi
}

# run_tests folder [sanitizer report folder] [ctest arguments...]: runs the tree's tests offscreen. Shows
# a count as they pass and a failing test's output (and the sanitizer reports written so far) at once;
# the whole output goes to folder/ctest.log.
run_tests() {
    tree=$1
    reports=${2:-}
    shift $(($# < 2 ? $# : 2))
    taken=$(take_jobs)
    {
        (cd "$tree" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$((taken + 1)) --timeout 300 "$@") &&
            passed=0 || passed=1
        echo "$passed" >"$tree/ctest.status"
    } 2>&1 | tee "$tree/ctest.log" | awk -v reports="$reports" '
        /^ *Start +[0-9]+: / { next }
        / Passed +[0-9.]+ sec$/ {
            if (++passed % 100 == 0) { print "  " passed " tests passed"; fflush() }
            next
        }
        { print; fflush() }
        /\*\*\*|Not Run/ && reports != "" {
            system("cd \"" reports "\" && for f in *; do [ -f \"$f\" ] || continue; " \
                "echo \"== sanitizer report $f\"; head -n 60 \"$f\"; mkdir -p shown; mv \"$f\" shown/; done")
            fflush()
        }'
    give_jobs "$taken"
    [ "$(cat "$tree/ctest.status")" = 0 ]
}
