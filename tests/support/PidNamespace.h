// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

#include <sys/types.h>

// Pid reuse on demand. Inside a pid namespace of its own a test can make the kernel hand out a
// pid again (ns_last_pid), and nothing else on the machine is involved. All of it needs root.
namespace wharvel::test {

// Runs `body` in a forked child that is init of a fresh pid namespace with its own /proc, and
// returns its exit code (128 + the signal that ended it; 100 to 102 when the namespace could
// not be set up). For plain tests: a fork keeps only the calling thread.
int runInPidNamespace(const std::function<int()>& body);

// Runs this test program again as init of a fresh pid namespace with its own /proc, with only
// the tests that `filter` selects (a --gtest_filter pattern), and returns its exit code. For
// tests whose worker threads a fork would leave behind. The selected tests see
// inPidNamespaceRerun() true there.
int rerunInPidNamespace(const std::string& filter);
bool inPidNamespaceRerun();

// Makes the next fork in the caller's pid namespace get `pid`, if it is free then. False when
// ns_last_pid cannot be written (not root, or not in a namespace of our own).
bool claimNextPid(pid_t pid);

// Start times count in clock ticks (10 ms): a process forked in the same tick as the one that
// had its pid before would carry the same start time. Waiting, after the first one went,
// until the clock has moved into the next tick makes the newcomer's differ, as it would after
// any real reuse (which takes a full round of the pid space).
void waitForNextStartTick();

} // namespace wharvel::test
