#!/usr/bin/env bash
# Builds and runs the compressor benchmark: the record-file block compressor against zlib level 1,
# zlib level 6 and LZ4 on the same corpora; prints one table of ratios and speeds.
# Usage: bench/compress.sh [corpus size in MiB, default 4]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${TALLIX_BENCH_BUILD:-${TMPDIR:-/tmp}/tallix-bench-compress}"
cmake -S "$here/compress" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
"$build/compress_bench" "${1:-4}" "$here/../programfolder/data"
