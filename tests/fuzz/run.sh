#!/usr/bin/env bash
# Builds the record-file fuzz targets with clang (a separate build of just these targets) and runs
# each for a fixed time. Exits non-zero when a target finds a crash.
# Usage: tests/fuzz/run.sh [seconds per target, default 60]
set -euo pipefail

seconds="${1:-60}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# The build lives in the checkout so that no other checkout's cache is ever reused.
build="${TALLIX_FUZZ_BUILD:-$here/../../build-fuzz}"

if ! command -v clang++-14 >/dev/null 2>&1 ||
    ! compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null; then
    apt-get install -y clang-14 libclang-rt-14-dev
fi

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

# Seeds: the empty container, and a few blocks in both methods.
seed() { mkdir -p "$build/corpus/$1"; printf "$3" >"$build/corpus/$1/$2"; }
seed fuzz_container empty 'RDB\0\0\0\0\0RIX\0\5\0\0\0\0\0\0\0\0'
seed fuzz_container one 'RDB\0\1\0\0\0xRIX\0\22\0\0\0\1\0\0\0k\0\0\0\0\0\1\0\0\0\0\0\0\0'
seed fuzz_container parts '\1\1\0x\1\0\0\0k\0\0\0\0\0\1\0\0\0\0\0\0\0'
seed fuzz_expand run '\7\0\100\200\0\0\0\4a'
seed fuzz_expand copy '\10\0\100\20\0abc\0\74'
seed fuzz_expand stored '\4\0\200abc'

status=0
for target in fuzz_container fuzz_expand; do
    echo "== $target for ${seconds}s"
    if ! "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/$target-" "$build/corpus/$target"; then
        echo "== $target FAILED (artifacts in $build)"
        status=1
    fi
done
exit "$status"
