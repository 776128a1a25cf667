#!/usr/bin/env bash
# Submission run, three ways, against the same loopback engines: the program's main window driven offscreen
# (its own program folder with the engines as its database, one session, Start, until the run is idle), the
# run without the window (SubmissionRun with the real HTTP client), and `curl --parallel --parallel-max P`.
# The server is a process of its own playing N engines on 127.0.0.2..9 (header delay D, a mix of status
# lines, early closes, large slow bodies and, where asked, hanging hosts); it counts the connections open
# at once and its own CPU time, and checks that each way sent byte-identical bodies, targets and header
# values. All stop reading after the header (curl through max-filesize). Hanging hosts are ended by the
# program's own watchdog (60 ticks of 1 s) and by curl's --max-time 61.
# BENCH_QUICK=1 runs a reduced set (under a minute). Usage: bench/submission.sh [build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-${TMPDIR:-/tmp}/tallix-bench-submission}"
if ! command -v curl >/dev/null; then
    echo "installing curl (apt-get install -y curl)" >&2
    apt-get install -y curl >/dev/null || sudo apt-get install -y curl >/dev/null
fi
cmake -S "$here/submission" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target submission_bench -j4 >/dev/null
driver="$build/submission_bench"
work="$(mktemp -d "${TMPDIR:-/tmp}/tallix-bench-XXXXXX")"
server_pid=""
cleanup() {
    [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen
TICKS=60

# N P DELAY_MS HANG_PERMILLE
if [[ "${BENCH_QUICK:-0}" == 1 ]]; then
    scenarios=("400 300 0 0" "400 25 200 0" "26 25 0 0")
else
    scenarios=("2000 300 0 0" "2000 25 0 0" "2000 300 200 0" "2000 25 200 0" "2000 300 0 50" "26 25 0 0")
fi

# The value of a "name<TAB>value" line of a dump.
dumped() { awk -F'\t' -v k="$2" '$1 == k { print $2 }' "$1"; }

printf '%5s %4s %4s %5s  %-8s %8s %9s %8s %7s %7s %6s  %s\n' N P d_ms hang way wall_s peak_srv peak_own \
    cpu_s srv_cpu ratio check
for scenario in "${scenarios[@]}"; do
    read -r n p d hang <<<"$scenario"
    dir="$work/$n-$p-$d-$hang"
    mkdir -p "$dir"
    "$driver" serve "$dir" "$n" "$d" "$hang" >"$dir/server.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 200); do [[ -f "$dir/ready" ]] && break; sleep 0.05; done
    [[ -f "$dir/ready" ]] || { echo "server did not start" >&2; exit 1; }
    control="$(cat "$dir/ready")"
    curl -s -o /dev/null "${control}/__dump?tag=start"

    declare -A wall cpu own ok failed gap
    read -r wall[window] cpu[window] own[window] ok[window] failed[window] gap[window] < <("$driver" window "$dir" "$p" 2>"$dir/window.err")
    curl -s -o /dev/null "${control}/__dump?tag=window"
    read -r wall[program] cpu[program] own[program] ok[program] failed[program] < <("$driver" run "$dir" "$p" "$TICKS")
    curl -s -o /dev/null "${control}/__dump?tag=program"

    max_time=60
    [[ "$hang" != 0 ]] && max_time=$((TICKS + 1))
    sed -i "s/^max-filesize = 1$/max-filesize = 1\nmax-time = $max_time/" "$dir/curl.cfg"
    TIMEFORMAT='%R %U %S'
    { time curl --parallel --parallel-max "$p" -K "$dir/curl.cfg" >/dev/null 2>&1 || true; } 2>"$dir/curl.time"
    read -r c_wall c_user c_sys <"$dir/curl.time"
    wall[curl]="$c_wall"
    cpu[curl]="$(awk -v u="$c_user" -v s="$c_sys" 'BEGIN { printf "%.3f", u + s }')"
    own[curl]="-"
    curl -s -o /dev/null "${control}/__dump?tag=curl"
    curl -s -o /dev/null "${control}/__quit" || true
    wait "$server_pid" || true
    server_pid=""

    for way in window program curl; do
        check=""
        if [[ "$way" != curl ]]; then
            read -r same differ n_way n_curl _ _ < <("$driver" compare "$dir/$way.req" "$dir/curl.req")
            if [[ "$differ" == 0 && "$same" == "$n" && "$n_curl" == "$n" ]]; then check="identical ($same)"; else
                check="DIFFER: $differ of $n_way/$n_curl"; fi
            check="$check ok=${ok[$way]} failed=${failed[$way]}"
            [[ "$way" == window ]] && check="$check step_gap=${gap[window]}ms"
        fi
        ratio="$(awk -v a="${wall[$way]}" -v b="$c_wall" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
        printf '%5s %4s %4s %4s%%  %-8s %8.3f %9s %8s %7.3f %7s %6s  %s\n' "$n" "$p" "$d" "$((hang / 10))" "$way" \
            "${wall[$way]}" "$(dumped "$dir/$way.req" peak)" "${own[$way]}" "${cpu[$way]}" \
            "$(dumped "$dir/$way.req" cpu)" "$ratio" "$check"
    done
done
echo "window: the main window offscreen; program: the run without the window; peak_srv: connections open at"
echo "once at the server (its own process); peak_own: the program's own count; srv_cpu: the server's CPU"
echo "seconds during that way; ratio: wall time / curl's wall time; step_gap: the most CPU time the window's"
echo "start step spent between two timer turns (the window stays live while one step starts P engines)"
