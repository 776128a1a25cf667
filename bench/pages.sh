#!/usr/bin/env bash
# Page-reading benchmark (not a test): the crawler's link harvest and form parse (the links its
# default lists take, every submission form read with the options of the page's forms so far)
# against a reference reader on the gumbo HTML parser (parse, then a walk collecting links, forms
# and options) over the same generated pages of 200 KB, 2 MB and 20 MB: many links, a form with a
# long category list every 21 links; then hostile pages: 30 000 links alone, 3 000 small forms, 15 000
# links followed by 15 000 with text before their "http://" (the part after it begins every one of the
# first), and a form whose category list is never closed followed by 4 000, 8 000 and 16 000 small
# forms (with the same page of 16 000 with the list closed beside them, so that the growth shows), and
# 4 000, 16 000 and 64 000 quoted links (none of which the default lists take) each followed by a link
# whose ">" never comes.
# Release build; page generation is outside the timed phase. Each cold run reads the page once in a
# process of its own (after a small page), so its peak resident size is its own; each warm run reads
# the same page twice in one process and times the second read. The two readers take turns.
# Then the crawler window, shown offscreen, crawls each page from a loopback server in a process of
# its own: its CPU time from the page's first byte until the page is done and painted, beside the
# program's reader alone on the same page and the window's allowance (3 x the reader + 300 ms); the
# largest page of unended links once more with the link extractor ticked only when half of it has
# arrived, so that the window scans the page kept so far at once.
# Exits 1 when the program's reading of a page, or what the window shows at the end, differs from its
# recorded digest.
# Usage: [ROUNDS=5] [WINDOW_ROUNDS=3] [WINDOW=0] bench/pages.sh [build folder]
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
cmake --build "$build" --target pages_bench pages_window -j4 >/dev/null
driver="$build/pages_bench"
window="$build/pages_window"
work="$(mktemp -d "${TMPDIR:-/tmp}/tallix-bench-pages-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

# Digests of the program's reading of each page (every link found and whether it was taken, every
# piece and whether it qualified, every record read, the option texts): the reading must not change.
declare -A expected=(
    ["mixed 200 KB"]=8abed206baf9bf842fe908f2ad76583c6851b09b
    ["mixed 2 MB"]=254755c8fecd21138e8cb92fc3001dfb0fe0b858
    ["mixed 20 MB"]=fdba2606995c853f00347e69248ffd59427cacf2
    ["30 000 links"]=c22587f986bf3ae6e02c6613e9c0d7ec3be11858
    ["3 000 forms"]=a60e9af5ee0f6671444f7804bfd51bf196a7c6c6
    ["headed links"]=86ddae878570ada749d3e2420fe280a0bec6b610
    ["open select 4k"]=2ea511d54f7fec26dade982fbe60a75764337a7f
    ["open select 8k"]=70768d87e7a4dc10e07768866f542bb7100570aa
    ["open select 16k"]=5189ace6cb116b1de0a174924dcdf0e9e0f935ff
    ["closed sel. 16k"]=e700579494e8779c3422d3c234a3243afc8c13f8
    ["unended 4k"]=33e0286aa21d244d143070f7df7dabded3ad5144
    ["unended 16k"]=7ee4f2187016bc8f5cc9bc089e8232288def7b9b
    ["unended 64k"]=f838351aa4458f0ed83687c94f4147afc5269081
)
# Digests of what the crawler window shows once a page is done (queue, counters, saved list, form
# rows, the form bar, status texts, records).
declare -A shown=(
    ["mixed 200 KB"]=19624203e81cd00507de38774206914ca36e0c3e
    ["mixed 2 MB"]=529f87e46fd26cafc0513f6229bb65b35e0e5e90
    ["mixed 20 MB"]=48013ea1dcd68c17e4ab0bce3e942024260eac04
    ["30 000 links"]=fafe9b825ed1e7836fb13a0823b471ee419e7d06
    ["3 000 forms"]=97624a853be47c199661553dc1faebb5cf278ca6
    ["headed links"]=0cff30884b5237788fc35b85576429ee293a6c05
    ["open select 4k"]=e70a8b196b226c7780d2a6d3964f81299c2e7385
    ["open select 8k"]=f88275f6626bb4f50cd24c8e9c766eaae3292a99
    ["open select 16k"]=18c10a02abf3f330a33f1c9d0b01a2830fb0d776
    ["closed sel. 16k"]=43eb9e1d00a738792ec9da9a0dd47d74c23b745e
    ["unended 4k"]=d68c6bdc6da1cc916d854a7106afa59d46f8b74d
    ["unended 16k"]=f4c480e9d04e4c940bbdf3d35d348d2898e32db6
    ["unended 64k"]=57295739c0ac4e209bee8f7480bde9f95b270689
    ["unended 64k late"]=57295739c0ac4e209bee8f7480bde9f95b270689
)
failed=0

# Smallest of a list of numbers.
least() { printf '%s\n' "$@" | sort -g | head -n 1; }

# Best wall and CPU time and highest peak over ROUNDS runs of each reader, one process a run, the two
# readers taking turns so that a load on the machine falls on both; then the same, warm.
declare -A reader_cpu=()
measure() { # label page
    local bytes p_wall=() p_cpu=() p_kb=() g_wall=() g_cpu=() g_kb=() pw_cpu=() gw_cpu=() wall cpu kb
    bytes="$(stat -c %s "$2")"
    for _ in $(seq "$ROUNDS"); do
        read -r wall cpu kb p_links p_forms < <("$driver" program "$2")
        p_wall+=("$wall"); p_cpu+=("$cpu"); p_kb+=("$kb")
        read -r wall cpu kb g_links g_forms < <("$driver" gumbo "$2")
        g_wall+=("$wall"); g_cpu+=("$cpu"); g_kb+=("$kb")
        read -r wall cpu kb _ _ < <("$driver" program "$2" warm)
        pw_cpu+=("$cpu")
        read -r wall cpu kb _ _ < <("$driver" gumbo "$2" warm)
        gw_cpu+=("$cpu")
    done
    read -r digest _ < <("$driver" check "$2")
    check=ok
    if [[ -z "${expected[$1]:-}" ]]; then
        check="new:$digest"
    elif [[ "$digest" != "${expected[$1]}" ]]; then
        check="CHANGED:$digest"
        failed=1
    fi
    reader_cpu[$1]="$(least "${p_cpu[@]}")"
    awk -v label="$1" -v bytes="$bytes" -v pw="$(least "${p_wall[@]}")" -v pc="${reader_cpu[$1]}" \
        -v pk="$(least "${p_kb[@]}")" -v pl="$p_links" -v pf="$p_forms" -v gw="$(least "${g_wall[@]}")" \
        -v gc="$(least "${g_cpu[@]}")" -v gk="$(least "${g_kb[@]}")" -v gl="$g_links" -v gf="$g_forms" \
        -v pwc="$(least "${pw_cpu[@]}")" -v gwc="$(least "${gw_cpu[@]}")" -v check="$check" 'BEGIN {
            printf "%-16s %9d %8.1f %8.1f %6.2f %7d %6d %8.1f %8.1f %6.2f %7d %6d %5.2f %8.1f %8.1f %5.2f  %s\n",
                label, bytes, pw, pc, pk * 1024 / bytes, pl, pf, gw, gc, gk * 1024 / bytes, gl, gf,
                (gc > 0 ? pc / gc : 0), pwc, gwc, (gwc > 0 ? pwc / gwc : 0), check
        }'
}

# Best of WINDOW_ROUNDS crawls of the page through the window, against the reader's best cold CPU time
# (of the page the reader label names, the label itself when none is given).
measure_window() { # label page [reader label] [window options...]
    local w_wall=() w_cpu=() wall cpu digest bar bar_max check reader="${3:-$1}"
    local options=("${@:4}")
    for _ in $(seq "$WINDOW_ROUNDS"); do
        read -r wall cpu digest bar bar_max < <("$window" "${options[@]}" "$2" 2>/dev/null)
        w_wall+=("$wall"); w_cpu+=("$cpu")
    done
    check=ok
    if [[ -z "${shown[$1]:-}" ]]; then
        check="new:$digest"
    elif [[ "$digest" != "${shown[$1]}" ]]; then
        check="CHANGED:$digest"
        failed=1
    fi
    awk -v label="$1" -v pc="${reader_cpu[$reader]}" -v ww="$(least "${w_wall[@]}")" -v wc="$(least "${w_cpu[@]}")" \
        -v bar="$bar/$bar_max" -v check="$check" 'BEGIN {
            allowed = 3 * pc + 300
            printf "%-16s %8.1f %9.1f %9.1f %9.1f %6.2f %-4s %13s  %s\n", label, pc, ww, wc, allowed,
                wc / allowed, (wc <= allowed ? "ok" : "OVER"), bar, check
        }'
}

ROUNDS="${ROUNDS:-5}"
WINDOW_ROUNDS="${WINDOW_ROUNDS:-3}"
labels=()
pages=()
for size in 200000 2000000 20000000; do
    page="$work/page-$size.html"
    "$driver" generate "$page" "$size"
    labels+=("$(awk -v s="$size" 'BEGIN { if (s >= 1e6) printf "mixed %g MB", s / 1e6; else printf "mixed %g KB", s / 1e3 }')")
    pages+=("$page")
done
"$driver" links "$work/links.html" 30000
labels+=("30 000 links"); pages+=("$work/links.html")
"$driver" forms "$work/forms.html" 3000
labels+=("3 000 forms"); pages+=("$work/forms.html")
"$driver" headed "$work/headed.html" 15000
labels+=("headed links"); pages+=("$work/headed.html")
for count in 4000 8000 16000; do
    "$driver" openselect "$work/open-$count.html" "$count" open
    labels+=("open select $((count / 1000))k"); pages+=("$work/open-$count.html")
done
"$driver" openselect "$work/closed-16000.html" 16000 closed
labels+=("closed sel. 16k"); pages+=("$work/closed-16000.html")
for count in 4000 16000 64000; do
    "$driver" unended "$work/unended-$count.html" "$count"
    labels+=("unended $((count / 1000))k"); pages+=("$work/unended-$count.html")
done

printf '%-16s %9s %8s %8s %6s %7s %6s %8s %8s %6s %7s %6s %5s %8s %8s %5s  %s\n' page bytes p_wall p_cpu \
    p_B/B links forms g_wall g_cpu g_B/B links forms cpu_r p_warm g_warm r_wrm check
for i in "${!pages[@]}"; do
    measure "${labels[$i]}" "${pages[$i]}"
done
echo "p_: the program (links taken by the default lists, forms read); g_: gumbo (every <a href>, <form action>)"
echo "wall, cpu: ms, best of $ROUNDS; B/B: peak resident bytes above the page per page byte (most of $ROUNDS)"
echo "cpu_r: program CPU time / gumbo CPU time; p_warm, g_warm, r_wrm: CPU ms of the second read of the page in"
echo "one process, and their ratio; check: the program's reading against its recorded digest"

if [[ "${WINDOW:-1}" != 0 ]]; then
    echo
    printf '%-16s %8s %9s %9s %9s %6s %-4s %13s  %s\n' page p_cpu w_wall w_cpu allowed w/allow goal \
        link_bar check
    for i in "${!pages[@]}"; do
        measure_window "${labels[$i]}" "${pages[$i]}"
    done
    measure_window "unended 64k late" "$work/unended-64000.html" "unended 64k" --late-extractor
    echo "w_: the crawler window, from the page's first byte until it is done and painted (ms, best of"
    echo "$WINDOW_ROUNDS, this process alone); p_cpu: the reader alone (above); allowed: 3 x p_cpu + 300 ms;"
    echo "link_bar: the link extractor bar at the end (follows how the page arrived); check: what the"
    echo "window shows at the end against its recorded digest"
fi
exit "$failed"
