// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ForkedChild.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wharvel::test {

namespace {

int remainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

} // namespace

ForkedChild::ForkedChild(const std::function<int(int reportFd)>& body)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    // What stdio still buffers would otherwise be written twice, once by the child.
    std::fflush(nullptr);
    m_pid = ::fork();
    if (m_pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error("fork failed");
    }
    if (m_pid == 0) {
        ::close(fds[0]);
        ::_exit(body(fds[1]));
    }
    ::close(fds[1]);
    m_reports.reset(fds[0]);
    m_pidfd.reset(static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0U)));
    if (!m_pidfd) {
        ::kill(m_pid, SIGKILL);
        wait();
        throw std::runtime_error("pidfd_open failed");
    }
}

ForkedChild::~ForkedChild()
{
    signal(SIGKILL);
    if (m_reaper.joinable())
        m_reaper.join();
    else if (!m_reaped)
        wait();
}

bool ForkedChild::receive(void* data, std::size_t size, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    auto* bytes = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        pollfd ready{m_reports.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, remainingMs(deadline));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return false;
        const ssize_t n = ::read(m_reports.get(), bytes + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

std::string ForkedChild::receiveAll(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::string text;
    char buffer[4096];
    for (;;) {
        pollfd ready{m_reports.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, remainingMs(deadline));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return text;
        const ssize_t n = ::read(m_reports.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string ForkedChild::receiveAvailable()
{
    std::string text;
    char buffer[256];
    for (;;) {
        pollfd ready{m_reports.get(), POLLIN, 0};
        if (::poll(&ready, 1, 0) != 1 || !(ready.revents & POLLIN))
            return text;
        const ssize_t n = ::read(m_reports.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

bool ForkedChild::waitForReportOrExit(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // A pidfd is readable once its process has exited.
        pollfd ready[2] = {{m_reports.get(), POLLIN, 0}, {m_pidfd.get(), POLLIN, 0}};
        const int polled = ::poll(ready, 2, remainingMs(deadline));
        if (polled < 0 && errno == EINTR)
            continue;
        return polled > 0;
    }
}

bool ForkedChild::signal(int signal) const
{
    return ::syscall(SYS_pidfd_send_signal, m_pidfd.get(), signal, nullptr, 0U) == 0;
}

bool ForkedChild::alive() const
{
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    return info.si_pid == 0;
}

bool ForkedChild::waitUntilExited()
{
    siginfo_t info{};
    int r;
    do {
        r = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT);
    } while (r != 0 && errno == EINTR);
    return r == 0 && info.si_pid == m_pid;
}

int ForkedChild::wait()
{
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    m_reaped = true;
    return status;
}

void ForkedChild::reapInBackground()
{
    m_reaped = true;
    m_reaper = std::thread([pid = m_pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    });
}

int runInChild(const std::function<int()>& body)
{
    ForkedChild child([&body](int) { return body(); });
    return exitCodeOf(child.wait());
}

std::string runInChildProcess(const std::function<std::string()>& body)
{
    ForkedChild child([&body](int report) {
        const std::string failure = body();
        writeAll(report, failure);
        return failure.empty() ? 0 : 1;
    });
    const std::string failure = child.receiveAll();
    const int status = child.wait();
    if (!WIFEXITED(status))
        return "the child process died: " + failure;
    if (WEXITSTATUS(status) != 0 && failure.empty())
        return "the child process failed without a message";
    return failure;
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace wharvel::test
