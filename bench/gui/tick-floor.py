#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The machine's own floor for the stall probe: a thread that does nothing but sleep 1 ms at a
time for 20 s, and the gaps between its wake-ups. On a quiet virtual machine whose processors
are idle, the host may wake them late; whatever gaps this shows, the probe can show too
without any work of the window's.

    python3 bench/gui/tick-floor.py
"""
import time
gaps=[]
end=time.monotonic()+20
last=time.monotonic()
while last<end:
    time.sleep(0.001)
    now=time.monotonic()
    gaps.append((now-last)*1000)
    last=now
gaps.sort()
print(f"ticks {len(gaps)} median {gaps[len(gaps)//2]:.2f} p99.9 {gaps[int(len(gaps)*0.999)]:.2f} max {gaps[-1]:.2f}; >30ms: {sum(g>30 for g in gaps)}")
