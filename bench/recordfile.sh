#!/usr/bin/env bash
# Record-file database against SQLite: insert then close, cold open with one read, cold point reads, warm
# point reads, warm scan, same-size updates of half the items then close, deletes of half then close; for
# N = 100 000 and 1 000 000 items of 64 B, 256 B and 4 KiB. SQLite runs twice: with its defaults and with the
# same kind of memory as the record file (mmap over the file, a page cache the size of our index). The engines'
# phases are interleaved; each phase reports wall and CPU time, the best of BENCH_ROUNDS rounds (3 by default),
# and the ratios compare CPU time. Cold rows drop only the store's own file from the page cache, never the
# machine's. 1 000 000 x 4 KiB is not run: it exceeds the 2 GiB data part a container can address.
# BENCH_QUICK=1 runs N = 100 000 only (a few minutes; the full run takes about half an hour). Run after
# tools/install-deps.sh, which installs libsqlite3-dev.
# Usage: bench/recordfile.sh [build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-${TMPDIR:-/tmp}/tallix-bench-recordfile}"
if ! pkg-config --exists sqlite3 2>/dev/null; then
    echo "SQLite's headers are missing: run tools/install-deps.sh (or apt-get install libsqlite3-dev)" >&2
    exit 1
fi
cmake -S "$here/recordfile" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target rdb_bench -j"$(nproc)" >/dev/null
work="$(mktemp -d "${TMPDIR:-/tmp}/tallix-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cases=(100000x64 100000x256 100000x4096)
if [[ "${BENCH_QUICK:-0}" != 1 ]]; then
    cases+=(1000000x64 1000000x256 1000000x4096)
fi
"$build/rdb_bench" "$work" "${cases[@]}"
