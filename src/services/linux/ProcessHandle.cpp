// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/linux/ProcessHandle.h"

#include <cerrno>
#include <csignal>
#include <optional>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "services/linux/ProcFs.h"

namespace wharvel {

namespace {

// Through syscall(2): glibc 2.36 declares its wrappers without C linkage, and older C
// libraries lack them.
int pidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U));
}

int pidfdSendSignal(int pidfd, int signal)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0U));
}

// A pidfd turns readable once its process has exited; a zombie already counts.
bool pidfdExited(int pidfd)
{
    pollfd entry{pidfd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return pidfdSendSignal(pidfd, 0) != 0;
    return ready > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

} // namespace

ProcessHandle::ProcessHandle(pid_t pid, bool tryPidfd, const std::string& procRoot) : m_pid(pid)
{
    if (pid <= 0)
        return;
    if (tryPidfd) {
        m_pidfd.reset(pidfdOpen(pid));
        // ESRCH is an answer; anything else (ENOSYS on kernels before 5.3, EMFILE, EINVAL
        // for a thread id) leaves the pid fallback to decide.
        if (!m_pidfd && errno == ESRCH)
            m_openError = ESRCH;
    }
    if (!m_pidfd && m_openError == 0)
        m_procRoot = procfs::openRoot(procRoot);
}

// kill(pid, 0) succeeds for a zombie, so the state in /proc decides. An unreadable state
// decides nothing: the next kill(pid, 0) sees a reaped process anyway.
bool ProcessHandle::isZombie() const
{
    const std::optional<procfs::StatFields> stat = procfs::readStat(m_procRoot.get(), m_pid);
    return stat && procfs::isExitedState(stat->state);
}

int ProcessHandle::probe() const
{
    if (m_pid <= 0 || m_openError != 0)
        return m_pid <= 0 ? ESRCH : m_openError;
    if (m_pidfd) {
        if (pidfdExited(m_pidfd.get()))
            return ESRCH;
        return pidfdSendSignal(m_pidfd.get(), 0) == 0 ? 0 : errno;
    }
    if (::kill(m_pid, 0) != 0)
        return errno;
    return isZombie() ? ESRCH : 0;
}

int ProcessHandle::send(int signal) const
{
    if (m_pid <= 0 || m_openError != 0)
        return m_pid <= 0 ? ESRCH : m_openError;
    if (m_pidfd)
        return pidfdSendSignal(m_pidfd.get(), signal) == 0 ? 0 : errno;
    return ::kill(m_pid, signal) == 0 ? 0 : errno;
}

bool ProcessHandle::hasExited() const
{
    if (m_pid <= 0 || m_openError != 0)
        return true;
    if (m_pidfd)
        return pidfdExited(m_pidfd.get());
    return ::kill(m_pid, 0) != 0 || isZombie();
}

} // namespace wharvel
