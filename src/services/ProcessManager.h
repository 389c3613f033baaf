// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "services/ProcessManaging.h"

namespace wharvel {

// Quits processes and samples their resource use. Holds no mutable state: any number of
// instances may be used from any number of threads.
//
// A quit first pins the process (a pidfd where the kernel has them), then checks through
// /proc what the pid names: a thread id (`threadId`), a kernel thread (`kernelThread`) or a
// process whose start time is not the expected one (`pidReused`) is refused. Then it probes
// the process, sends the signal and watches it: `pollCount` probes, `pollInterval` apart. It
// answers `terminated` as soon as a probe finds the process gone (an exited, unreaped zombie
// counts as gone), and after the full wait (or a stop request) `requiresForceQuit` for
// SIGTERM and SIGKILL, which both promise a process that is gone, or `terminated` for any
// other signal. A probe that fails before anything is sent answers `permissionDenied`
// (EPERM) or `notFound`, and a pid of 0 or below is never signalled at all (kill(2) would
// read it as a process group).
class ProcessManager final : public ProcessManaging, public ProcessStatsReading
{
public:
    // How signals reach the process. Tests pick `pidOnly` to exercise the fallback that
    // kernels without pidfds (before 5.3) use.
    enum class Signalling
    {
        pidfdWhenAvailable,
        pidOnly
    };

    // `procRoot` is where /proc is read, for the statistics and the pid fallback's zombie
    // check; tests point it at a folder laid out like /proc.
    explicit ProcessManager(std::chrono::milliseconds pollInterval = std::chrono::milliseconds(100),
                            int pollCount = 30,
                            Signalling signalling = Signalling::pidfdWhenAvailable,
                            std::string procRoot = "/proc");

    ProcessKillResult quit(pid_t pid, ProcessStartTime startTime,
                           std::stop_token stop = {}) override;
    ProcessKillResult forceQuit(pid_t pid, ProcessStartTime startTime,
                                std::stop_token stop = {}) override;
    // The probe a quit starts with (a null signal through the pidfd, or kill(pid, 0)).
    std::optional<ProcessKillResult> checkQuit(pid_t pid) const override;

    // The routine behind both quits. Without a start time any process the pid names now is
    // signalled (threads and kernel threads are still refused). Blocks for up to
    // pollCount * pollInterval.
    ProcessKillResult sendSignal(pid_t pid, int signal,
                                 std::optional<ProcessStartTime> startTime = std::nullopt,
                                 std::stop_token stop = {}) const;

    // Resident memory, user + system CPU time of all threads and the start time, from
    // /proc/<pid>/stat and statm. Nothing for a gone, exited or unreadable process.
    std::optional<ProcessStats> stats(pid_t pid) const override;

    std::chrono::milliseconds pollInterval() const { return m_pollInterval; }
    int pollCount() const { return m_pollCount; }

private:
    std::chrono::milliseconds m_pollInterval;
    int m_pollCount;
    Signalling m_signalling;
    std::string m_procRoot;
};

} // namespace wharvel
