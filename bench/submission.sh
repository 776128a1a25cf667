#!/usr/bin/env bash
# Submission run against curl: a loopback server plays N engines on 127.0.0.2..9 (header delay D, a mix of
# status lines, early closes, large slow bodies and, where asked, hanging hosts); the program's run
# (SubmissionRun with the real HTTP client, headless) and `curl --parallel --parallel-max P` send the same
# requests, and the server checks that both sent byte-identical bodies, targets and header values.
# Both stop reading after the header (curl through max-filesize). Hanging hosts are ended by the run's
# watchdog, shortened for the benchmark to HANG_TICKS ticks of 1 s (the program uses 60), and by curl's
# max-time of the same length.
# BENCH_QUICK=1 runs a reduced set (under two minutes). Usage: bench/submission.sh [build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-${TMPDIR:-/tmp}/tallix-bench-submission}"
command -v curl >/dev/null || { echo "curl is needed (apt-get install curl)" >&2; exit 1; }
cmake -S "$here/submission" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target submission_bench -j"$(nproc)" >/dev/null
driver="$build/submission_bench"
work="$(mktemp -d "${TMPDIR:-/tmp}/tallix-bench-XXXXXX")"
server_pid=""
cleanup() {
    [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
HANG_TICKS="${HANG_TICKS:-5}"

# N P DELAY_MS HANG_PERMILLE
if [[ "${BENCH_QUICK:-0}" == 1 ]]; then
    scenarios=("400 25 0 0" "400 300 200 0" "400 25 0 50")
else
    scenarios=("2000 25 0 0" "2000 300 0 0" "2000 25 200 0" "2000 300 200 0" "400 25 0 50" "400 300 0 50")
fi

printf '%6s %4s %5s %5s  %-8s %8s %6s %8s %7s %7s  %s\n' N P d_ms hang tool wall_s peak req/s cpu_s ratio check
for scenario in "${scenarios[@]}"; do
    read -r n p d hang <<<"$scenario"
    dir="$work/$n-$p-$d-$hang"
    mkdir -p "$dir"
    "$driver" serve "$dir" "$n" "$d" "$hang" >"$dir/server.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 200); do [[ -f "$dir/ready" ]] && break; sleep 0.05; done
    [[ -f "$dir/ready" ]] || { echo "server did not start" >&2; exit 1; }
    control="$(cat "$dir/ready")"

    read -r p_wall p_cpu p_peak p_ok p_failed < <("$driver" run "$dir" "$p" "$HANG_TICKS")
    curl -s -o /dev/null "${control}/__dump?tag=program"

    max_time=60
    [[ "$hang" != 0 ]] && max_time="$HANG_TICKS"
    sed -i "s/^max-filesize = 1$/max-filesize = 1\nmax-time = $max_time/" "$dir/curl.cfg"
    TIMEFORMAT='%R %U %S'
    { time curl --parallel --parallel-max "$p" -K "$dir/curl.cfg" >/dev/null 2>&1 || true; } 2>"$dir/curl.time"
    read -r c_wall c_user c_sys <"$dir/curl.time"
    curl -s -o /dev/null "${control}/__dump?tag=curl"
    curl -s -o /dev/null "${control}/__quit" || true
    wait "$server_pid" || true
    server_pid=""

    read -r same differ n_prog n_curl peak_prog peak_curl < <("$driver" compare "$dir/program.req" "$dir/curl.req")
    if [[ "$differ" == 0 && "$same" == "$n" && "$n_curl" == "$n" ]]; then check="identical ($same)"; else
        check="DIFFER: $differ of $n_prog/$n_curl"; fi
    c_cpu="$(awk -v u="$c_user" -v s="$c_sys" 'BEGIN { printf "%.3f", u + s }')"
    ratio="$(awk -v a="$p_wall" -v b="$c_wall" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
    p_rps="$(awk -v n="$n" -v t="$p_wall" 'BEGIN { printf "%.0f", n / t }')"
    c_rps="$(awk -v n="$n" -v t="$c_wall" 'BEGIN { printf "%.0f", n / t }')"
    printf '%6s %4s %5s %4s%%  %-8s %8.3f %6s %8s %7.3f %7s  %s\n' "$n" "$p" "$d" "$((hang / 10))" program \
        "$p_wall" "$peak_prog/$p_peak" "$p_rps" "$p_cpu" "$ratio" "$check ok=$p_ok failed=$p_failed"
    printf '%6s %4s %5s %4s%%  %-8s %8.3f %6s %8s %7s %7s\n' "$n" "$p" "$d" "$((hang / 10))" curl \
        "$c_wall" "$peak_curl" "$c_rps" "$c_cpu" ""
done
echo "peak: connections open at the server (program: server/own count); ratio: program wall time / curl wall time"
