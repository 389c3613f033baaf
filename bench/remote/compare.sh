#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Side-by-side timing of `wharvel-cli scan` against nmap's connect scan and against the
# epoll floor, on 127.0.0.1 holding 100 listeners on random ports.
#
#   bench/remote/compare.sh [BUILD_DIR] [RESULTS_DIR]
#
# BUILD_DIR defaults to build/release (cmake --preset release && cmake --build
# build/release --target wharvel-cli remote_epoll_floor remote_bench_listeners).
# RESULTS_DIR (default bench/remote/results) receives hyperfine's Markdown and JSON.
# RUNS (default 10) sets hyperfine's runs; NMAP_SILENT=1 also times nmap against the
# never-answering ports (about 100 s a run).
#
# Run as root, the whole comparison moves into a network namespace of its own with only
# loopback up: other programs' listeners and traffic then cannot change the open set or
# the timings, and nothing leaves the machine. Needs hyperfine, nmap, jq, /usr/bin/time.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/release}
results=${2:-bench/remote/results}
runs=${RUNS:-10}
cli=$build/src/cli/wharvel-cli
floor=$build/bench/remote/remote_epoll_floor
listeners=$build/bench/remote/remote_bench_listeners
for tool in hyperfine nmap jq /usr/bin/time "$cli" "$floor" "$listeners"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

if [[ $(id -u) == 0 && -z ${WHARVEL_BENCH_IN_NETNS:-} ]]; then
    exec unshare --net env WHARVEL_BENCH_IN_NETNS=1 "$0" "$@"
fi
if [[ -n ${WHARVEL_BENCH_IN_NETNS:-} ]]; then
    ip link set lo up
fi

mkdir -p "$results"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

start_listeners() { # OPEN SILENT FILE
    "$listeners" "$1" "$2" "$3" &
    pids+=($!)
    for _ in $(seq 100); do [[ -f $3 ]] && return; sleep 0.05; done
    echo "listeners did not start" >&2
    exit 1
}

echo "== $(date -u +%FT%TZ), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== namespace of its own: ${WHARVEL_BENCH_IN_NETNS:-no}"

start_listeners 100 0 "$work/open.txt"
expected=$(head -1 "$work/open.txt" | tr ',' '\n' | sort -n)

echo "== open sets on the full range (expected: the 100 listeners)"
wharvel_set=$("$cli" scan 127.0.0.1 --ports 1-65535 --concurrency 500 --json | jq -r '.[].port' | sort -n)
nmap_set=$(nmap -sT -p- -n -Pn -T4 -oG - 127.0.0.1 | grep -o '[0-9]*/open' | cut -d/ -f1 | sort -n)
floor_set=$("$floor" 127.0.0.1 1 65535 500 2000 | sort -n)
for name in wharvel nmap floor; do
    set_var=${name}_set
    extra=$(comm -13 <(echo "$expected") <(echo "${!set_var}") | tr '\n' ' ')
    missing=$(comm -23 <(echo "$expected") <(echo "${!set_var}") | tr '\n' ' ')
    echo "$name: $(echo "${!set_var}" | grep -c .) open; extra: [${extra% }] missing: [${missing% }]"
done

echo "== full range, 65535 ports"
hyperfine -N --warmup 1 --runs "$runs" \
    --export-markdown "$results/full-range.md" --export-json "$results/full-range.json" \
    -n wharvel "$cli scan 127.0.0.1 --ports 1-65535 --concurrency 500" \
    -n "nmap -T4" "nmap -sT -p- -n -Pn -T4 127.0.0.1" \
    -n "nmap -T5" "nmap -sT -p- -n -Pn -T5 127.0.0.1" \
    -n "epoll floor" "$floor 127.0.0.1 1 65535 500 2000"

echo "== ports 1-1024"
hyperfine -N --warmup 2 --runs "$((runs * 2))" \
    --export-markdown "$results/first-1024.md" --export-json "$results/first-1024.json" \
    -n wharvel "$cli scan 127.0.0.1 --ports 1-1024 --concurrency 500" \
    -n "nmap -T4" "nmap -sT -p1-1024 -n -Pn -T4 127.0.0.1" \
    -n "epoll floor" "$floor 127.0.0.1 1 1024 500 2000"

echo "== peak memory (maximum resident set, KiB), full range"
for command in "$cli scan 127.0.0.1 --ports 1-65535 --concurrency 500" \
    "nmap -sT -p- -n -Pn -T4 127.0.0.1" "$floor 127.0.0.1 1 65535 500 2000"; do
    /usr/bin/time -f "%M KiB  $command" $command >/dev/null
done

echo "== 1000 never-answering ports, time-out 1 s, 500 in flight"
start_listeners 0 1000 "$work/silent.txt"
silent=$(sed -n 2p "$work/silent.txt")
echo "wharvel open on them: $("$cli" scan 127.0.0.1 --ports "$silent" --timeout 1 --concurrency 500 --json | jq length)"
hyperfine -N --warmup 1 --runs 5 \
    --export-markdown "$results/never-answering.md" --export-json "$results/never-answering.json" \
    -n wharvel "$cli scan 127.0.0.1 --ports $silent --timeout 1 --concurrency 500"
if [[ -n ${NMAP_SILENT:-} ]]; then
    hyperfine -N --runs 1 --export-markdown "$results/never-answering-nmap.md" \
        -n "nmap -T4" "nmap -sT -p $silent -n -Pn -T4 127.0.0.1"
fi
