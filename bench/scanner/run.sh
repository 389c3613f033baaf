#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times `wharvel-cli list --json` side by side with `ss -tuanp`, `lsof -nP -i`,
# `netstat -tunap` and the floor program, over socket workloads of 1k, 10k and 50k sockets,
# and measures the peak memory of wharvel-cli. Everything runs in a network namespace of its
# own (root is needed for `ip netns`), so the workload cannot run out of loopback ports and
# no other program's sockets are counted. Prints medians and ratios.
#
#   bench/scanner/run.sh [BUILD_DIR]          (default build/release)
#   SIZES="1000 10000 50000" ROUNDS=5 RUNS=3 SLOW_RUNS=1 bench/scanner/run.sh
#   BASELINE=/path/to/older/wharvel-cli bench/scanner/run.sh   (an older build side by side)
# Each round runs wharvel, the floor and ss (and the baseline) RUNS times each and lsof and
# netstat SLOW_RUNS times each; medians are taken over all rounds.
set -euo pipefail

build=${1:-build/release}
sizes=${SIZES:-1000 10000 50000}
rounds=${ROUNDS:-5}
runs=${RUNS:-3}
slow_runs=${SLOW_RUNS:-1}
cli=$(realpath "$build/src/cli/wharvel-cli")
floor=$(realpath "$build/bench/scanner/scanner_floor")
workload=$(realpath "$build/bench/scanner/scanner_workload")
baseline=${BASELINE:+$(realpath "$BASELINE")}
baseline_args=()
[ -n "$baseline" ] && baseline_args=(-n baseline "$baseline list --json")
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

in_ns() { ip netns exec "$ns" "$@"; }

for n in $sizes; do
  # A fresh namespace per size: the previous workload's connections linger in TIME_WAIT for a
  # minute, and they are sockets like any other.
  ip netns del "$ns" 2>/dev/null || true
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  # Per-namespace settings: room for 50k loopback ports, and a listen backlog like a server's.
  ip netns exec "$ns" sysctl -qw net.ipv4.ip_local_port_range="1024 65535" net.core.somaxconn=4096
  procs=$(( n / 500 > 10 ? n / 500 : 10 ))
  echo "== $n sockets over $procs processes" >&2
  # Not through in_ns: `ip netns exec` execs the workload, so $! is the workload itself.
  ip netns exec "$ns" "$workload" "$n" "$procs" >"$out/ready-$n" &
  workload_pid=$!
  for _ in $(seq 600); do
    grep -q ready "$out/ready-$n" 2>/dev/null && break
    kill -0 "$workload_pid" 2>/dev/null || { echo "run.sh: the workload failed" >&2; exit 1; }
    sleep 0.2
  done
  grep -q ready "$out/ready-$n" || { echo "run.sh: the workload did not get ready" >&2; exit 1; }

  # Rounds of a few runs each, the commands taking turns, so that a load change on a shared
  # machine hits every command alike instead of one command's whole series.
  for round in $(seq "$rounds"); do
    in_ns hyperfine -N --style basic --warmup 1 --runs "$runs" --export-json "$out/fast-$n-$round.json" \
      -n wharvel "$cli list --json" \
      -n floor "$floor --threads 2" \
      -n ss "ss -tuanp" "${baseline_args[@]}" >&2
    in_ns hyperfine -N --style basic --warmup 0 --runs "$slow_runs" --export-json "$out/slow-$n-$round.json" \
      -n lsof "lsof -nP -i" \
      -n netstat "netstat -tunap" >&2
  done
  for _ in 1 2 3 4 5; do
    in_ns /usr/bin/time -f %M "$cli" list --json 2>>"$out/peak-$n" >/dev/null
  done
  records=$(in_ns "$cli" list --json | grep -c '"id"' || true)
  echo "$records" >"$out/records-$n"
  if [ -n "$baseline" ]; then
    in_ns "$baseline" list --json | grep -c '"id"' >"$out/baseline-records-$n" || true
  fi

  kill -TERM "$workload_pid"
  wait "$workload_pid" || true
  workload_pid=
done

python3 - "$out" $sizes <<'PY'
import glob, json, statistics, sys
out, sizes = sys.argv[1], sys.argv[2:]
print(f"{'sockets':>8} {'records':>8} {'wharvel':>9} {'floor':>9} {'ss':>9} {'lsof':>9} {'netstat':>9}"
      f" {'ss/wh':>7} {'lsof/wh':>8} {'nst/wh':>7} {'wh/floor':>8} {'peak MB':>8}")
for n in sizes:
    times, cpu = {}, {}
    for path in sorted(glob.glob(f"{out}/fast-{n}-*.json") + glob.glob(f"{out}/slow-{n}-*.json")):
        for r in json.load(open(path))["results"]:
            times.setdefault(r["command"], []).extend(r["times"])
            cpu.setdefault(r["command"], []).append(r["user"] + r["system"])
    med = {c: statistics.median(t) * 1000 for c, t in times.items()}
    peaks = [int(l) for l in open(f"{out}/peak-{n}") if l.strip().isdigit()]
    peak = statistics.median(peaks) / 1024
    records = open(f"{out}/records-{n}").read().strip()
    w = med["wharvel"]
    print(f"{n:>8} {records:>8} {w:>7.1f}ms {med['floor']:>7.1f}ms {med['ss']:>7.1f}ms {med['lsof']:>7.1f}ms"
          f" {med['netstat']:>7.1f}ms {med['ss']/w:>6.2f}x {med['lsof']/w:>7.2f}x {med['netstat']/w:>6.2f}x"
          f" {w/med['floor']:>7.2f}x {peak:>7.1f}")
    c = {k: statistics.median(v) * 1000 for k, v in cpu.items()}
    print(f"{'':>8} {'cpu':>8} {c['wharvel']:>7.1f}ms {c['floor']:>7.1f}ms {c['ss']:>7.1f}ms {c['lsof']:>7.1f}ms"
          f" {c['netstat']:>7.1f}ms {c['ss']/c['wharvel']:>6.2f}x {c['lsof']/c['wharvel']:>7.2f}x"
          f" {c['netstat']/c['wharvel']:>6.2f}x {c['wharvel']/c['floor']:>7.2f}x")
    if "baseline" in med:
        base_records = open(f"{out}/baseline-records-{n}").read().strip()
        print(f"{'':>8} baseline {med['baseline']:>7.1f}ms wall, {c['baseline']:>7.1f}ms cpu, {base_records} records;"
              f" wharvel / baseline {w/med['baseline']:.2f}x wall, {c['wharvel']/c['baseline']:.2f}x cpu")
print("(wall medians over all runs; the cpu row is user + system, the median of the rounds' means;")
print(f" raw data in {out})")
PY
