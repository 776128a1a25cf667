#!/usr/bin/env bash
# Page-reading benchmark (not a test): the crawler's link harvest and form parse (the links its
# default lists take, every submission form read with the options of the page's forms so far)
# against a reference reader on the gumbo HTML parser (parse, then a walk collecting links, forms
# and options) over the same generated pages of 200 KB, 2 MB and 20 MB: many links, a form with a
# long category list every 21 links; then two hostile pages: 30 000 links alone, 3 000 small forms.
# Release build; page generation is outside the timed phase. Each run reads the page once in a process of
# its own, so its peak resident size is its own; the two readers take turns. Exits 1 when the program's
# reading of a page differs from its recorded digest.
# Usage: [ROUNDS=5] bench/pages.sh [build folder]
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
cmake --build "$build" --target pages_bench -j4 >/dev/null
driver="$build/pages_bench"
work="$(mktemp -d "${TMPDIR:-/tmp}/tallix-bench-pages-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Digests of the program's reading of each page (every link found and whether it was taken, every
# piece and whether it qualified, every record read, the option texts): the reading must not change.
declare -A expected=(
    ["mixed 200 KB"]=8abed206baf9bf842fe908f2ad76583c6851b09b
    ["mixed 2 MB"]=254755c8fecd21138e8cb92fc3001dfb0fe0b858
    ["mixed 20 MB"]=fdba2606995c853f00347e69248ffd59427cacf2
    ["30 000 links"]=c22587f986bf3ae6e02c6613e9c0d7ec3be11858
    ["3 000 forms"]=a60e9af5ee0f6671444f7804bfd51bf196a7c6c6
)
failed=0

# Best wall and CPU time and highest peak over ROUNDS runs of each reader, one process a run, the two
# readers taking turns so that a load on the machine falls on both.
ROUNDS="${ROUNDS:-5}"
measure() { # label page
    local bytes p_wall=1e18 p_cpu=1e18 p_kb=0 g_wall=1e18 g_cpu=1e18 g_kb=0 wall cpu kb
    bytes="$(stat -c %s "$2")"
    for _ in $(seq "$ROUNDS"); do
        read -r wall cpu kb p_links p_forms < <("$driver" program "$2")
        read -r p_wall p_cpu p_kb < <(awk -v a="$p_wall" -v b="$p_cpu" -v c="$p_kb" -v x="$wall" -v y="$cpu" \
            -v z="$kb" 'BEGIN { print (x < a ? x : a), (y < b ? y : b), (z > c ? z : c) }')
        read -r wall cpu kb g_links g_forms < <("$driver" gumbo "$2")
        read -r g_wall g_cpu g_kb < <(awk -v a="$g_wall" -v b="$g_cpu" -v c="$g_kb" -v x="$wall" -v y="$cpu" \
            -v z="$kb" 'BEGIN { print (x < a ? x : a), (y < b ? y : b), (z > c ? z : c) }')
    done
    read -r digest _ < <("$driver" check "$2")
    check=ok
    if [[ "$digest" != "${expected[$1]}" ]]; then
        check="CHANGED:$digest"
        failed=1
    fi
    awk -v label="$1" -v bytes="$bytes" -v pw="$p_wall" -v pc="$p_cpu" -v pk="$p_kb" -v pl="$p_links" \
        -v pf="$p_forms" -v gw="$g_wall" -v gc="$g_cpu" -v gk="$g_kb" -v gl="$g_links" -v gf="$g_forms" \
        -v check="$check" 'BEGIN {
            printf "%-13s %9d %8.1f %8.1f %6.2f %7d %6d %8.1f %8.1f %6.2f %7d %6d %5.2f  %s\n", label, bytes,
                pw, pc, pk * 1024 / bytes, pl, pf, gw, gc, gk * 1024 / bytes, gl, gf, (gc > 0 ? pc / gc : 0), check
        }'
}

printf '%-13s %9s %8s %8s %6s %7s %6s %8s %8s %6s %7s %6s %5s  %s\n' page bytes p_wall p_cpu p_B/B links \
    forms g_wall g_cpu g_B/B links forms cpu_r check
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
echo "p_: the program (links taken by the default lists, forms read); g_: gumbo (every <a href>, <form action>)"
echo "wall, cpu: ms, best of $ROUNDS; B/B: peak resident bytes above the page per page byte (most of $ROUNDS)"
echo "cpu_r: program CPU time / gumbo CPU time; check: the program's reading against its recorded digest"
exit "$failed"
