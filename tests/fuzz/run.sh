#!/usr/bin/env bash
# Builds the fuzz targets with clang (a separate build of just these targets) and runs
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

# Under a GNU make job server (TALLIX_JOBSERVER=fd, from .ci/run) the script holds one token from start
# to end: its build's first job and each fuzzer run in it, and the build takes more tokens as they free up.
if [ -n "${TALLIX_JOBSERVER:-}" ]; then
    read -r -n 1 -u "$TALLIX_JOBSERVER" _
    trap 'printf + >&"$TALLIX_JOBSERVER"' EXIT
    export MAKEFLAGS="-j --jobserver-auth=$TALLIX_JOBSERVER,$TALLIX_JOBSERVER"
    parallel=()
else
    parallel=(-j"${TALLIX_JOBS:-$(nproc)}")
fi

# Line tables are all a crash report needs, at a fraction of full debug information's cost.
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" >/dev/null
cmake --build "$build" "${parallel[@]}"
unset MAKEFLAGS

# Seeds: the empty container, and a few blocks in both methods.
seed() { mkdir -p "$build/corpus/$1"; printf "$3" >"$build/corpus/$1/$2"; }
seed fuzz_container empty 'RDB\0\0\0\0\0RIX\0\5\0\0\0\0\0\0\0\0'
seed fuzz_container one 'RDB\0\1\0\0\0xRIX\0\22\0\0\0\1\0\0\0k\0\0\0\0\0\1\0\0\0\0\0\0\0'
seed fuzz_container parts '\1\1\0x\1\0\0\0k\0\0\0\0\0\1\0\0\0\0\0\0\0'
seed fuzz_expand run '\7\0\100\200\0\0\0\4a'
seed fuzz_expand copy '\10\0\100\20\0abc\0\74'
seed fuzz_expand stored '\4\0\200abc'
# Page readers: the first line is the page's address, the rest its body.
seed fuzz_pagetext form 'http://www.links.example/dir/add.html\n<form method=post action="../add.cgi"><input type=text name="URL"><input type=hidden name=id value=7><textarea name=DESCRIPTION></textarea><select name=CATAGORY><option value=Business>Business<option selected>Other</select></form>'
seed fuzz_pagetext links 'http://site.example/a/b/page.html\n<html><head><title>T</title><meta name="KEYWORDS" content="a, b,c"></head><body><a href="/x/index.html">x</a><A HREF=sub/page.htm>y</A><a href="../up.html">'
seed fuzz_pagetext results 'http://search.example/\n<td><a href=/search?q=more&s=10><img src=n.gif><p><a href=http://hit.example/page.html>Hit</a>'
# The crawler's reading: a byte for the select reader's piece size and one for how often a queued link
# leaves, then the page: a category list left open over the forms after it, links, both mixed, and
# quoted links each followed by a link whose ">" never comes.
seed fuzz_crawlpage open-select '\7\3<form method=post action=add.cgi><input name=url><select name=catagory><option value=1>Business<option>Computers</form>\r\n<form method=post action=a1.cgi><input name=url><input name=email></form>\r\n<form action=a2.cgi method=get><input name=newurl><option>Education</form>\r\n<form method=post action=a3.cgi><input name="url"><OPTION selected>Entertainment&nbsp;x</select></form>'
seed fuzz_crawlpage links '\40\1<a href="http://a.example/links.htm">a</a><A HREF=http://b.example/x/ffa.htm>b</A><a href="x http://a.example/links.htm">c</a><a href="http://a.example/links.htm/more">d</a><a href="http://c.example/ffa.htm?x=1">e</a>'
seed fuzz_crawlpage mixed '\1\2<select><option>Web Stuff<a href="http://d.example/links.htm"></FOR name=url><option value=2>Health</for name=newurl><select name=section><option>Travel'
seed fuzz_crawlpage unended '\3\2<a href="http://u.example/l/1/links.htm" <a href=x\r\n<a href="http://u.example/l/2/links.htm" <a href=x\r\n<A HREF="http://u.example/l/3/links.htm"<A HREF=y <a href="x.htm'
# META blocks: a first byte of choices, then a document that is also read as a tag-set file.
seed fuzz_metablock head '\5<html lang=en><head>\n<title>Old</title>\n</head><body>text</body></html>\n'
seed fuzz_metablock tags '\3[set]\nurl=http://site.example\ntitle=Site\ncomcount=2\ncomment0=a\ncomment1=b\n'
# Archives: an empty RAR 4 archive, and one with a stored member and a member named "..\up.txt".
seed fuzz_rar empty 'Rar!\032\007\000\317\220\163\000\000\015\000\000\000\000\000\000\000'
seed fuzz_rar stored '\122\141\162\041\032\007\000\317\220\163\000\000\015\000\000\000\000\000\000\000\123\173\164\000\200\045\000\005\000\000\000\005\000\000\000\000\206\246\020\066\000\000\000\041\024\060\005\000\040\000\000\000\141\056\164\170\164\150\145\154\154\157\061\135\164\000\200\051\000\001\000\000\000\001\000\000\000\000\203\026\334\214\000\000\000\041\024\060\011\000\040\000\000\000\056\056\134\165\160\056\164\170\164\170\304\075\173\000\100\007\000'

status=0
for target in fuzz_container fuzz_expand fuzz_pagetext fuzz_crawlpage fuzz_metablock fuzz_rar; do
    echo "== $target for ${seconds}s"
    # The crawler's reading is fuzzed with pages long enough for its indexes and readers to grow.
    options=()
    if [[ "$target" == fuzz_crawlpage ]]; then options=(-max_len=65536 -len_control=0); fi
    if ! "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        "${options[@]}" -artifact_prefix="$build/$target-" "$build/corpus/$target"; then
        echo "== $target FAILED (artifacts in $build)"
        status=1
    fi
done
echo "== CPU time of the build and the runs: $(awk -v tick="$(getconf CLK_TCK)" \
    '{ print int(($16 + $17) / tick) }' "/proc/$$/stat") s"
exit "$status"
