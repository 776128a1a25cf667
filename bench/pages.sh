#!/usr/bin/env bash
# Page-reading benchmark (not a test): the crawler's link harvest and form parse (the links its
# default lists take, every submission form read with the options of the page's forms so far)
# against a reference reader on the gumbo HTML parser (parse, then a walk collecting links, forms
# and options) over the same generated pages of 200 KB, 2 MB and 20 MB: many links, a form with a
# long category list every 21 links; then two hostile pages: 30 000 links alone, 3 000 small forms.
# Release build; page generation is outside the timed phase; each time is the best of 3 rounds.
# Usage: bench/pages.sh [build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-${TMPDIR:-/tmp}/tallix-bench-pages}"

if ! pkg-config --exists gumbo 2>/dev/null; then
    sudo=""
    [[ "$(id -u)" != 0 ]] && sudo="sudo"
    for attempt in 1 2 3 4 5; do
        $sudo apt-get install -y libgumbo-dev pkg-config >/dev/null && break
        sleep 5 # the package lock may be busy
    done
    pkg-config --exists gumbo || { echo "libgumbo-dev could not be installed" >&2; exit 1; }
fi

cmake -S "$here/pages" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target pages_bench -j"$(nproc)" >/dev/null
driver="$build/pages_bench"
work="$(mktemp -d "${TMPDIR:-/tmp}/tallix-bench-pages-XXXXXX")"
trap 'rm -rf "$work"' EXIT

measure() { # label page
    read -r p_ms p_links p_forms < <("$driver" program "$2" 3)
    read -r g_ms g_links g_forms < <("$driver" gumbo "$2" 3)
    ratio="$(awk -v a="$p_ms" -v b="$g_ms" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
    printf '%-14s %9s %12.2f %8s %8s %12.2f %8s %8s %7s\n' "$1" "$(stat -c %s "$2")" "$p_ms" "$p_links" \
        "$p_forms" "$g_ms" "$g_links" "$g_forms" "$ratio"
}

printf '%-14s %9s %12s %8s %8s %12s %8s %8s %7s\n' page bytes program_ms links forms gumbo_ms links forms ratio
for size in 200000 2000000 20000000; do
    page="$work/page-$size.html"
    "$driver" generate "$page" "$size"
    label="$(awk -v s="$size" 'BEGIN { if (s >= 1e6) printf "mixed %g MB", s / 1e6; else printf "mixed %g KB", s / 1e3 }')"
    measure "$label" "$page"
done
"$driver" links "$work/links.html" 30000
measure "30 000 links" "$work/links.html"
"$driver" forms "$work/forms.html" 3000
measure "3 000 forms" "$work/forms.html"
echo "program: links taken by the default lists and forms read; gumbo: every <a href> and <form action>;"
echo "ratio: program time / gumbo time"
