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

# The wall clock starts with the first of the scripts; CPU time is counted per script from what its
# finished commands used (the kernel's count of waited-for children), plus TALLIX_CPU_BASE: what the
# scripts that started this one had used when they did (run_script passes it on). So every figure
# covers all the work since the first script began, across both trees.
: "${TALLIX_STARTED:=$(date +%s)}"
export TALLIX_STARTED
: "${TALLIX_CPU_BASE:=0}"

cpu_so_far() {
    awk -v tick="$(getconf CLK_TCK)" -v base="$TALLIX_CPU_BASE" '{ print int(($16 + $17) / tick) + base }' \
        /proc/$$/stat
}

# clock seconds: m:ss.
clock() {
    printf '%d:%02d' $(($1 / 60)) $(($1 % 60))
}

elapsed_clock() {
    clock $(($(date +%s) - TALLIX_STARTED))
}

# step text: prints what starts now, with the wall time and CPU time so far.
step() {
    printf '== %s (CPU %d s) %s\n' "$(elapsed_clock)" "$(cpu_so_far)" "$*"
}

# run_script script [arguments...]: runs another script of tools/ with the CPU count carried on.
run_script() {
    script=$1
    shift
    TALLIX_CPU_BASE=$(cpu_so_far) sh "$script" "$@"
}

# A long compile or test is no reason for silence. watch_start starts a watcher that, whenever nothing
# was printed for 30 s, prints the state that the output filter keeps in $watch_dir/state (what is being
# compiled, how many tests passed and which run); the filter touches $watch_dir/printed at each line it
# prints. watch_stop ends it.
watch_start() {
    watch_dir=$(mktemp -d)
    : >"$watch_dir/printed"
    : >"$watch_dir/state"
    (
        while sleep 5; do
            last=$(stat -c %Y "$watch_dir/printed" 2>/dev/null) || break
            if [ $(($(date +%s) - last)) -ge 30 ]; then
                state=$(cat "$watch_dir/state" 2>/dev/null) || state=
                printf '  %s %s\n' "$(elapsed_clock)" "${state:-working}"
                : >"$watch_dir/printed"
            fi
        done
    ) &
    watch_pid=$!
}
watch_stop() {
    kill "$watch_pid" 2>/dev/null || true
    wait "$watch_pid" 2>/dev/null || true
    rm -rf "$watch_dir"
}

release_tree=${TALLIX_BUILD_DIR:-$root/build-release}
sanitizer_tree=${TALLIX_ASAN_BUILD_DIR:-$root/build-asan}
jobs=${TALLIX_JOBS:-$(nproc)}

# The optimised tree: CMake's Release build with its flags written out, so that a tree configured
# before with other flags is set back to the build users run.
configure_release_tree() {
    cmake -S "$root" -B "$release_tree" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O3 -DNDEBUG" \
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
}

# The sanitizer tree: a Debug build with line tables (-g1), all a sanitizer report needs.
configure_sanitizer_tree() {
    sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    cmake -S "$root" -B "$sanitizer_tree" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
        -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" \
        -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
}

# The output filters read a line as soon as it comes: mawk, Debian's awk, waits for a full buffer unless
# told otherwise.
if awk -W version 2>&1 | grep -q mawk; then
    line_awk="awk -W interactive"
else
    line_awk=awk
fi

# build_tree folder [target...]: builds, showing each target as it is done, any compiler message at once
# and, during a long compile, what is being compiled; the whole output goes to folder/build.log.
build_tree() {
    tree=$1
    shift
    if [ $# -gt 0 ]; then
        set -- --target "$@"
    fi
    watch_start
    {
        if [ -n "${TALLIX_JOBSERVER:-}" ]; then
            server="-j --jobserver-auth=$TALLIX_JOBSERVER,$TALLIX_JOBSERVER"
            MAKEFLAGS=$server cmake --build "$tree" "$@" && built=0 || built=1
        else
            cmake --build "$tree" -j"$jobs" "$@" && built=0 || built=1
        fi
        echo "$built" >"$tree/build.status"
    } 2>&1 | tee "$tree/build.log" | $line_awk -v printed="$watch_dir/printed" -v state="$watch_dir/state" '
        function show(line) {
            print line
            fflush()
            printf "" >printed
            close(printed)
        }
        function note(text) {
            print text >state
            close(state)
        }
        /Built target .*_autogen$/ { next }
        /^\[ *[0-9]+%\] Built target / {
            percent = $0
            sub(/^\[ */, "", percent)
            sub(/%.*/, "", percent)
            target = $0
            sub(/^.*Built target /, "", target)
            show("  built " target " (" percent "%)")
            next
        }
        /^\[ *[0-9]+%\] (Building|Linking|Precompiling)/ {
            percent = $0
            sub(/^\[ */, "", percent)
            sub(/%.*/, "", percent)
            what = $NF
            if (match(what, /CMakeFiles\/[^\/]+\.dir\//)) {
                target = substr(what, RSTART + 11, RLENGTH - 16)
                sub(/^.*\//, "", what)
                what = target ": " what
            }
            verb = ($2 == "Linking" || $3 == "Linking") ? "linking" : "compiling"
            note("still building (" percent "%); latest step: " verb " " what)
            next
        }
        /^\[ *[0-9]+%\] / { next }
        /^g?make(\[[0-9]+\])?: (Entering|Leaving)/ { next }
        /^Scanning dependencies/ { next }
        /^Consolidate compiler/ { next }
        /^QStandardPaths: XDG_RUNTIME_DIR not set/ { next }
        { show($0) }'
    watch_stop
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
# a count every 25 tests, which tests run when none ended for 30 s, and a failing test's output (and the
# sanitizer reports written so far) at once; the whole output goes to folder/ctest.log.
run_tests() {
    tree=$1
    reports=${2:-}
    shift $(($# < 2 ? $# : 2))
    taken=$(take_jobs)
    watch_start
    {
        (cd "$tree" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$((taken + 1)) --timeout 300 "$@") &&
            passed=0 || passed=1
        echo "$passed" >"$tree/ctest.status"
    } 2>&1 | tee "$tree/ctest.log" | $line_awk -v reports="$reports" -v printed="$watch_dir/printed" \
        -v state="$watch_dir/state" '
        function show(line) {
            print line
            fflush()
            printf "" >printed
            close(printed)
        }
        function note(    name, list) {
            list = ""
            for (name in running)
                list = list (list == "" ? "" : ", ") name
            print passed " of " (total == "" ? "?" : total) " tests passed" \
                (list == "" ? "" : "; running: " list) >state
            close(state)
        }
        /^ *Start +[0-9]+: / {
            running[$3] = 1
            note()
            next
        }
        / Test +#[0-9]+: / {
            for (i = 1; i <= NF; ++i)
                if ($i ~ /^#[0-9]+:$/) {
                    delete running[$(i + 1)]
                    break
                }
            total = $1
            sub(/^[0-9]+\//, "", total)
        }
        / Passed +[0-9.]+ sec$/ {
            ++passed
            note()
            if (passed % 25 == 0)
                show("  " passed " of " total " tests passed")
            next
        }
        { show($0) }
        /\*\*\*|Not Run/ && reports != "" {
            system("cd \"" reports "\" && for f in *; do [ -f \"$f\" ] || continue; " \
                "echo \"== sanitizer report $f\"; head -n 60 \"$f\"; mkdir -p shown; mv \"$f\" shown/; done")
            fflush()
        }'
    watch_stop
    give_jobs "$taken"
    [ "$(cat "$tree/ctest.status")" = 0 ]
}
