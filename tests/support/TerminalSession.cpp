// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TerminalSession.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/CliRun.h"

namespace wharvel::test {

TerminalSession::TerminalSession(const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment, unsigned short rows,
                                 unsigned short columns)
{
    // Everything the child needs is built before the fork: only exec runs after it.
    std::vector<std::string> argvStrings{WHARVEL_CLI};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envStrings = cliEnvironment(environment);
    std::vector<char*> argv;
    for (auto& s : argvStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    m_pid = ::forkpty(&m_master, nullptr, nullptr, &size);
    if (m_pid == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (m_pid < 0)
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
}

TerminalSession::~TerminalSession()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (m_master >= 0)
        ::close(m_master);
}

bool TerminalSession::readUntil(const std::function<bool(std::string_view)>& done,
                                std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done(m_output)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_master < 0)
            return false;
        pollfd fd{m_master, POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0)
            m_output.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return done(m_output); // EIO: the program closed the terminal
    }
    return true;
}

void TerminalSession::type(std::string_view bytes)
{
    if (m_master >= 0 && ::write(m_master, bytes.data(), bytes.size()) < 0)
        ADD_FAILURE() << "writing to the terminal: " << std::strerror(errno);
}

int TerminalSession::finish(std::chrono::milliseconds timeout)
{
    if (m_pid <= 0)
        return -1;
    readUntil([](std::string_view) { return false; }, timeout);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid)
            break;
        if (done < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        ::usleep(10000);
    }
    m_pid = -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

} // namespace wharvel::test
