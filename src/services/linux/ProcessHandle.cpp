#include "services/linux/ProcessHandle.h"

#include <cerrno>
#include <csignal>
#include <optional>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "services/linux/ProcessFiles.h"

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

// kill(pid, 0) succeeds for a zombie, so the state in /proc decides. An unreadable state
// decides nothing: the next kill(pid, 0) sees a reaped process anyway.
bool pidIsZombie(pid_t pid)
{
    const std::optional<char> state = procfs::readState(pid);
    return state && procfs::isExitedState(*state);
}

} // namespace

ProcessHandle::ProcessHandle(pid_t pid, bool tryPidfd) : m_pid(pid)
{
    if (!tryPidfd || pid <= 0)
        return;
    m_pidfd = pidfdOpen(pid);
    if (m_pidfd < 0) {
        // ESRCH is an answer; anything else (ENOSYS on kernels before 5.3, EMFILE, EINVAL
        // for a thread id) leaves the pid fallback to decide.
        if (errno == ESRCH)
            m_openError = ESRCH;
        m_pidfd = -1;
    }
}

ProcessHandle::~ProcessHandle()
{
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

int ProcessHandle::probe() const
{
    if (m_pid <= 0 || m_openError != 0)
        return m_pid <= 0 ? ESRCH : m_openError;
    if (m_pidfd >= 0) {
        if (pidfdExited(m_pidfd))
            return ESRCH;
        return pidfdSendSignal(m_pidfd, 0) == 0 ? 0 : errno;
    }
    if (::kill(m_pid, 0) != 0)
        return errno;
    return pidIsZombie(m_pid) ? ESRCH : 0;
}

int ProcessHandle::send(int signal) const
{
    if (m_pid <= 0 || m_openError != 0)
        return m_pid <= 0 ? ESRCH : m_openError;
    if (m_pidfd >= 0)
        return pidfdSendSignal(m_pidfd, signal) == 0 ? 0 : errno;
    return ::kill(m_pid, signal) == 0 ? 0 : errno;
}

bool ProcessHandle::hasExited() const
{
    if (m_pid <= 0 || m_openError != 0)
        return true;
    if (m_pidfd >= 0)
        return pidfdExited(m_pidfd);
    return ::kill(m_pid, 0) != 0 || pidIsZombie(m_pid);
}

} // namespace wharvel
