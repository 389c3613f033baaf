#!/usr/bin/env bash
# Times `wharvel-cli list --json` side by side with `ss -tuanp`, `lsof -nP -i`,
# `netstat -tunap` and the floor program, over socket workloads of 1k, 10k and 50k sockets,
# and measures the peak memory of wharvel-cli. Everything runs in a network namespace of its
# own (root is needed for `ip netns`), so the workload cannot run out of loopback ports and
# no other program's sockets are counted. Prints medians and ratios.
#
#   bench/scanner/run.sh [BUILD_DIR]          (default build/release)
#   SIZES="1000 10000 50000" RUNS=15 SLOW_RUNS=5 bench/scanner/run.sh
set -euo pipefail

build=${1:-build/release}
sizes=${SIZES:-1000 10000 50000}
runs=${RUNS:-15}
slow_runs=${SLOW_RUNS:-5}
cli=$(realpath "$build/src/cli/wharvel-cli")
floor=$(realpath "$build/bench/scanner/scanner_floor")
workload=$(realpath "$build/bench/scanner/scanner_workload")
for tool in hyperfine ss lsof netstat /usr/bin/time ip python3; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "run.sh: run as root (ip netns)" >&2; exit 1; }

ns=wharvel-bench-$$
out=$(mktemp -d /tmp/wharvel-bench-XXXXXX)
workload_pid=
cleanup() {
  [ -n "$workload_pid" ] && kill -TERM "$workload_pid" 2>/dev/null && wait "$workload_pid" 2>/dev/null || true
  ip netns del "$ns" 2>/dev/null || true
}
trap cleanup EXIT

ip netns add "$ns"
ip -n "$ns" link set lo up
# Per-namespace settings: room for 50k loopback ports, and a listen backlog like a server's.
ip netns exec "$ns" sysctl -qw net.ipv4.ip_local_port_range="1024 65535" net.core.somaxconn=4096
in_ns() { ip netns exec "$ns" "$@"; }

for n in $sizes; do
  procs=$(( n / 500 > 10 ? n / 500 : 10 ))
  echo "== $n sockets over $procs processes" >&2
  in_ns "$workload" "$n" "$procs" >"$out/ready-$n" &
  workload_pid=$!
  for _ in $(seq 600); do
    grep -q ready "$out/ready-$n" 2>/dev/null && break
    kill -0 "$workload_pid" 2>/dev/null || { echo "run.sh: the workload failed" >&2; exit 1; }
    sleep 0.2
  done
  grep -q ready "$out/ready-$n" || { echo "run.sh: the workload did not get ready" >&2; exit 1; }

  in_ns hyperfine -N --style basic --warmup 2 --runs "$runs" --export-json "$out/fast-$n.json" \
    -n wharvel "$cli list --json" \
    -n floor "$floor --threads 2" \
    -n ss "ss -tuanp" >&2
  in_ns hyperfine -N --style basic --warmup 1 --runs "$slow_runs" --export-json "$out/slow-$n.json" \
    -n lsof "lsof -nP -i" \
    -n netstat "netstat -tunap" >&2
  for _ in 1 2 3 4 5; do
    in_ns /usr/bin/time -f %M "$cli" list --json 2>>"$out/peak-$n" >/dev/null
  done
  records=$(in_ns "$cli" list --json | grep -c '"id"' || true)
  echo "$records" >"$out/records-$n"

  kill -TERM "$workload_pid"
  wait "$workload_pid" || true
  workload_pid=
done

python3 - "$out" $sizes <<'PY'
import json, statistics, sys
out, sizes = sys.argv[1], sys.argv[2:]
print(f"{'sockets':>8} {'records':>8} {'wharvel':>9} {'floor':>9} {'ss':>9} {'lsof':>9} {'netstat':>9}"
      f" {'ss/wh':>7} {'lsof/wh':>8} {'nst/wh':>7} {'wh/floor':>8} {'peak MB':>8}")
for n in sizes:
    med = {}
    for kind in ("fast", "slow"):
        for r in json.load(open(f"{out}/{kind}-{n}.json"))["results"]:
            med[r["command"]] = statistics.median(r["times"]) * 1000
    peaks = [int(l) for l in open(f"{out}/peak-{n}") if l.strip().isdigit()]
    peak = statistics.median(peaks) / 1024
    records = open(f"{out}/records-{n}").read().strip()
    w = med["wharvel"]
    print(f"{n:>8} {records:>8} {w:>8.1f}ms {med['floor']:>7.1f}ms {med['ss']:>7.1f}ms {med['lsof']:>7.1f}ms"
          f" {med['netstat']:>7.1f}ms {med['ss']/w:>6.2f}x {med['lsof']/w:>7.2f}x {med['netstat']/w:>6.2f}x"
          f" {w/med['floor']:>7.2f}x {peak:>7.1f}")
print(f"(medians in milliseconds; raw data in {out})")
PY
