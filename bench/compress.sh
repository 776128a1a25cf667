#!/usr/bin/env bash
# Builds and runs the compressor benchmark: the record-file block compressor against zlib level 1,
# zlib level 6 and LZ4 on the same corpora; prints one table of ratios and speeds.
# Usage: bench/compress.sh [corpus size in MiB, default 4]. Its peers (liblz4-dev, zlib1g-dev, pkg-config)
# come with tools/install-deps.sh.
set -euo pipefail
if ! pkg-config --exists liblz4 zlib 2>/dev/null; then
    echo "LZ4 or zlib headers are missing: run tools/install-deps.sh (or apt-get install liblz4-dev zlib1g-dev pkg-config)" >&2
    exit 1
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${TALLIX_BENCH_BUILD:-${TMPDIR:-/tmp}/tallix-bench-compress}"
cmake -S "$here/compress" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
"$build/compress_bench" "${1:-4}" "$here/../programfolder/data"
