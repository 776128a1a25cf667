#!/usr/bin/env bash
# Record-file database against SQLite: bulk insert then close, cold open, random point reads, sequential
# scan, same-size updates of half the items then close, deletes of half the items then close; for
# N = 1 000 and 100 000 items of 256 B and 4 KiB. Set RDB_BENCH_SKIP_LARGE=1 to leave out 100 000 x 4 KiB.
# Needs libsqlite3-dev. Usage: bench/recordfile.sh [build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-${TMPDIR:-/tmp}/tallix-bench-recordfile}"
cmake -S "$here/recordfile" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target rdb_bench -j"$(nproc)" >/dev/null
work="$(mktemp -d "${TMPDIR:-/tmp}/tallix-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cases=(1000x256 1000x4096 100000x256)
if [[ "${RDB_BENCH_SKIP_LARGE:-0}" != 1 ]]; then
    cases+=(100000x4096)
fi
"$build/rdb_bench" "$work" "${cases[@]}"
