// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/ProcessManager.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>

#include <unistd.h>

#include "services/linux/ProcFs.h"
#include "services/linux/ProcessHandle.h"

namespace wharvel {

namespace {

ProcessKillResult failure(int error)
{
    return error == EPERM ? ProcessKillResult::permissionDenied : ProcessKillResult::notFound;
}

// Sleeps for `duration`, or less when a stop is requested.
void sleepFor(std::chrono::milliseconds duration, const std::stop_token& stop)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, duration, [] { return false; });
}

} // namespace

ProcessManager::ProcessManager(std::chrono::milliseconds pollInterval, int pollCount,
                               Signalling signalling, std::string procRoot)
    : m_pollInterval(pollInterval), m_pollCount(pollCount), m_signalling(signalling),
      m_procRoot(std::move(procRoot))
{}

ProcessKillResult ProcessManager::quit(pid_t pid, ProcessStartTime startTime, std::stop_token stop)
{
    return sendSignal(pid, SIGTERM, startTime, std::move(stop));
}

ProcessKillResult ProcessManager::forceQuit(pid_t pid, ProcessStartTime startTime,
                                            std::stop_token stop)
{
    return sendSignal(pid, SIGKILL, startTime, std::move(stop));
}

std::optional<ProcessKillResult> ProcessManager::checkQuit(pid_t pid) const
{
    if (pid <= 0)
        return ProcessKillResult::notFound;
    const ProcessHandle process(pid, m_signalling == Signalling::pidfdWhenAvailable, m_procRoot);
    if (const int error = process.probe())
        return failure(error);
    return std::nullopt;
}

ProcessKillResult ProcessManager::sendSignal(pid_t pid, int signal,
                                             std::optional<ProcessStartTime> startTime,
                                             std::stop_token stop) const
{
    // kill(0, sig) signals our own process group and kill(-1, sig) every process we may
    // signal: neither is "the process with this id".
    if (pid <= 0)
        return ProcessKillResult::notFound;

    // The handle comes first. Once a pidfd holds the process, its pid cannot be handed to
    // another one, so the start time read below is the start time of the process that will
    // be signalled; if it went and the pid was reused before we looked, the start time is the
    // newcomer's and gives it away. Without pidfds a small window between look and kill(2)
    // remains.
    const ProcessHandle process(pid, m_signalling == Signalling::pidfdWhenAvailable, m_procRoot);
    const detail::UniqueFd root = procfs::openRoot(m_procRoot);
    const std::optional<procfs::TaskIdentity> identity = procfs::readIdentity(root.get(), pid);
    if (!identity) {
        // Gone, or hidden from us (hidepid): the probe tells which. Either way an identity
        // that cannot be checked is never signalled.
        const int error = process.probe();
        return error ? failure(error) : ProcessKillResult::notFound;
    }
    // kill(2) with a thread id signals the whole process that thread belongs to.
    if (identity->threadGroupId != pid)
        return ProcessKillResult::threadId;
    if (procfs::isKernelThread(identity->stat))
        return ProcessKillResult::kernelThread;
    if (startTime && identity->stat.startTicks != startTime->ticks)
        return ProcessKillResult::pidReused;

    if (const int error = process.probe())
        return failure(error);
    if (const int error = process.send(signal))
        return failure(error);

    for (int polls = 0; polls < m_pollCount;) {
        sleepFor(m_pollInterval, stop);
        if (stop.stop_requested())
            break;
        if (process.hasExited())
            return ProcessKillResult::terminated;
        ++polls;
    }
    // A SIGKILL that has not taken effect yet (the task is stuck in the kernel) is no success.
    return signal == SIGTERM || signal == SIGKILL ? ProcessKillResult::requiresForceQuit
                                                  : ProcessKillResult::terminated;
}

std::optional<ProcessStats> ProcessManager::stats(pid_t pid) const
{
    const detail::UniqueFd root = procfs::openRoot(m_procRoot);
    const std::optional<procfs::ProcessSample> sample = procfs::readSample(root.get(), pid);
    if (!sample || procfs::isExitedState(sample->stat.state))
        return std::nullopt;

    static const auto pageSize = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return static_cast<std::uint64_t>(size > 0 ? size : 4096);
    }();
    ProcessStats stats;
    stats.memoryBytes = sample->residentPages * pageSize;
    stats.cpuTimeNanos = procfs::ticksToNanos(sample->stat.userTicks + sample->stat.systemTicks);
    stats.startDate = procfs::startDate(sample->stat.startTicks);
    return stats;
}

} // namespace wharvel
