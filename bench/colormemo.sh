#!/usr/bin/env bash
# Coloured memo benchmark (not a test): the span matcher with the page-source viewer's rules
# against GNU source-highlight (html to html) on the same generated 1 MB and 10 MB HTML
# sources, and one colour pass of the memo over a visible page of a 1 MB and a 10 MB document.
# Its peer, source-highlight, comes with tools/install-deps.sh.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${COLORMEMO_BENCH_BUILD:-${TMPDIR:-/tmp}/tallix-colormemo-bench}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

command -v source-highlight >/dev/null || { echo "source-highlight is missing: run tools/install-deps.sh (or apt-get install source-highlight)" >&2; exit 1; }

cmake -S "$here/colormemo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
bench="$build/colormemo_bench"

for mb in 1 10; do
    "$bench" generate "$work/page$mb.html" "$mb"
done

now() { date +%s.%N; }

echo "== matcher: page-source viewer rules vs source-highlight -s html -f html (best of 3) =="
for mb in 1 10; do
    f="$work/page$mb.html"
    "$bench" match "$f"
    best=""
    for round in 1 2 3; do
        t0=$(now)
        source-highlight -s html -f html -i "$f" -o "$work/out.html"
        t1=$(now)
        best=$(awk -v a="$t0" -v b="$t1" -v best="$best" 'BEGIN { t = b - a; if (best == "" || t < best) best = t; print best }')
    done
    spans=$(grep -o '<font ' "$work/out.html" | wc -l)
    size=$(stat -c %s "$f")
    awk -v s="$size" -v t="$best" -v n="$spans" 'BEGIN {
        mb = s / 1048576; printf "%-12s %8.2f MB  spans %9d  total %8.1f ms  %11.0f spans/s  %7.1f MB/s  (process, parse and write)\n",
        "src-highl.", mb, n, t * 1000, n / t, mb / t }'
done

echo
echo "== colour pass of the memo over one visible page (offscreen, 1000x760) =="
QT_QPA_PLATFORM=offscreen "$bench" pass "$work/page1.html" "$work/page10.html"
