// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wharvel::test {

namespace {

int g_reportFd = -1;

void recordTerm(int)
{
    const char byte = 'T';
    [[maybe_unused]] ssize_t n = ::write(g_reportFd, &byte, 1);
}

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void childMain(ChildProcess::OnTerm onTerm, ChildProcess::Then then,
                            std::optional<uid_t> uid, int reportFd)
{
    g_reportFd = reportFd;
    struct sigaction action
    {};
    sigemptyset(&action.sa_mask);
    if (onTerm == ChildProcess::OnTerm::ignore) {
        action.sa_handler = SIG_IGN;
        ::sigaction(SIGTERM, &action, nullptr);
    } else if (onTerm == ChildProcess::OnTerm::record) {
        action.sa_handler = recordTerm;
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
    } else {
        action.sa_handler = SIG_DFL;
        ::sigaction(SIGTERM, &action, nullptr);
    }
    if (uid) {
        if (::setgid(*uid) != 0 || ::setuid(*uid) != 0)
            ::_exit(90);
    }
    const char ready = 'R';
    if (::write(reportFd, &ready, 1) != 1)
        ::_exit(91);
    if (then == ChildProcess::Then::exitAtOnce)
        ::_exit(0);
    if (then == ChildProcess::Then::spin) {
        volatile unsigned long spin = 0;
        for (;;)
            spin = spin + 1;
    }
    for (;;)
        ::pause();
}

} // namespace

ChildProcess::ChildProcess(OnTerm onTerm, Then then, std::optional<uid_t> uid)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        ::close(fds[0]);
        childMain(onTerm, then, uid, fds[1]);
    }
    ::close(fds[1]);
    m_events.reset(fds[0]);
    m_pidfd.reset(static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0U)));
    if (!m_pidfd)
        throw std::runtime_error("pidfd_open failed");

    char ready = 0;
    ssize_t n;
    do {
        n = ::read(m_events.get(), &ready, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1 || ready != 'R')
        throw std::runtime_error("child did not start");
    ::fcntl(m_events.get(), F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess()
{
    // Killed through the pidfd: once reaped, the pid may already name someone else.
    ::syscall(SYS_pidfd_send_signal, m_pidfd.get(), SIGKILL, nullptr, 0U);
    if (m_reaper.joinable())
        m_reaper.join();
    else if (!m_reaped)
        wait();
}

std::string ChildProcess::caughtSignals()
{
    std::string out;
    char buffer[64];
    for (;;) {
        const ssize_t n = ::read(m_events.get(), buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return out;
    }
}

bool ChildProcess::alive() const
{
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    return info.si_pid == 0;
}

int ChildProcess::wait()
{
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    m_reaped = true;
    return status;
}

void ChildProcess::reapInBackground()
{
    m_reaper = std::thread([pid = m_pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    });
}

bool ChildProcess::waitUntilExited()
{
    siginfo_t info{};
    int r;
    do {
        r = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT);
    } while (r != 0 && errno == EINTR);
    return r == 0 && info.si_pid == m_pid;
}

int runInChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

} // namespace wharvel::test
