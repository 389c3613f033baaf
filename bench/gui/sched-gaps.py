#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Explains the GUI thread's long waits in a `perf sched` recording of the stall probe.

    perf sched record -o sched.data -- build/dev/bench/gui/gui_stall_probe --sockets 50000 ...
    perf sched timehist -i sched.data | bench/gui/sched-gaps.py [--min-ms 30]

For every time the thread waited longer than --min-ms to run again, it prints how long it was
runnable without running (the scheduling delay) and how busy the processors were meanwhile:
busy means other threads held them; idle means the machine itself ran nothing although the
probe's 1 ms tick was due, which on a virtual machine is the host not running its processors
(steal), not anything this process did.
The GUI thread is the thread with the most switches (the probe's 1 ms ticks).
"""
import argparse
import collections
import re
import sys

LINE = re.compile(r"^\s*(\d+\.\d+)\s+\[(\d+)\]\s+(.+?)\s+(\d+\.\d+)\s+(\d+\.\d+)\s+(\d+\.\d+)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--min-ms", type=float, default=30.0)
    args = parser.parse_args()

    events = []  # (end s, cpu, task, wait ms, sched delay ms, run ms)
    for line in sys.stdin:
        m = LINE.match(line)
        if m:
            end, cpu, task, wait, delay, run = m.groups()
            events.append((float(end), int(cpu), task, float(wait), float(delay), float(run)))
    if not events:
        sys.exit("no perf sched timehist lines on standard input")

    counts = collections.Counter(e[2] for e in events if not e[2].startswith("<idle>"))
    gui = counts.most_common(1)[0][0]
    cpus = sorted({e[1] for e in events})
    print(f"GUI thread: {gui}; processors: {len(cpus)}")

    def busy(start, end):
        """Milliseconds of [start, end] that threads other than the GUI's ran, per task."""
        per_task = collections.Counter()
        idle = 0.0
        for t_end, _cpu, task, _w, _d, run in events:
            t_start = t_end - run / 1000.0
            overlap = min(t_end, end) - max(t_start, start)
            if overlap <= 0:
                continue
            if task.startswith("<idle>"):
                idle += overlap * 1000.0
            elif task != gui:
                per_task[task] += overlap * 1000.0
        return per_task, idle

    rows = 0
    machine_idle = 0
    for t_end, _cpu, task, wait, delay, run in events:
        if task != gui or wait < args.min_ms:
            continue
        switched_in = t_end - run / 1000.0
        start = switched_in - wait / 1000.0
        per_task, idle = busy(start, switched_in)
        window = wait * len(cpus)
        others = sum(per_task.values())
        share = others / window if window > 0 else 0.0
        # The probe's GUI thread never sleeps longer than its 1 ms tick: a long wait in
        # which the processors ran nothing is time the machine itself did not run.
        verdict = "machine idle (host)" if share < 0.25 else "behind other threads"
        if verdict == "machine idle (host)":
            machine_idle += 1
        top = ", ".join(f"{name} {ms:.1f}" for name, ms in per_task.most_common(3))
        print(f"{switched_in:.3f}s waited {wait:6.1f} ms, runnable {delay:6.1f} ms, "
              f"others ran {others:6.1f} of {window:6.1f} processor-ms: {verdict}"
              + (f" [{top}]" if top else ""))
        rows += 1
    print(f"{rows} waits of at least {args.min_ms:g} ms; {machine_idle} with the machine idle")


if __name__ == "__main__":
    main()
