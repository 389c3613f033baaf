// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/SocketHelperProcess.h"

#include <cerrno>
#include <chrono>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace wharvel::test {

std::string socketHelperPath()
{
    return WHARVEL_SOCKET_HELPER;
}

HelperProcess::HelperProcess(const std::vector<std::string>& steps, const std::string& executable,
                             const std::string& argv0)
{
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    detail::UniqueFd childIn(in[0]);
    m_stdin.reset(in[1]);
    if (pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    const detail::UniqueFd output(out[0]);
    detail::UniqueFd childOut(out[1]);

    std::vector<std::string> args;
    args.push_back(argv0.empty() ? executable : argv0);
    args.insert(args.end(), steps.begin(), steps.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childIn.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childOut.get(), STDOUT_FILENO);
    const int rc = posix_spawn(&m_pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    childIn.reset();
    childOut.reset();
    if (rc != 0) {
        m_pid = -1;
        throw std::runtime_error("posix_spawn failed: " + std::to_string(rc));
    }

    // A generous bound: the machine may be busy, but the helper needs milliseconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string buffer;
    bool ready = false;
    while (!ready && std::chrono::steady_clock::now() < deadline) {
        pollfd p{output.get(), POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0)
            continue;
        char chunk[512];
        const ssize_t n = read(output.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        std::size_t newline;
        while ((newline = buffer.find('\n')) != std::string::npos) {
            std::istringstream line(buffer.substr(0, newline));
            buffer.erase(0, newline + 1);
            std::vector<std::string> words;
            for (std::string w; line >> w;)
                words.push_back(w);
            if (words == std::vector<std::string>{"ready"})
                ready = true;
            else
                m_lines.push_back(std::move(words));
        }
    }
    if (!ready) {
        stop();
        throw std::runtime_error("socket helper did not get ready");
    }
}

HelperProcess::~HelperProcess()
{
    stop();
}

void HelperProcess::stop()
{
    m_stdin.reset();
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    m_pid = -1;
}

std::vector<std::uint16_t> HelperProcess::ports(const std::string& step) const
{
    for (const auto& words : m_lines) {
        if (!words.empty() && words[0] == step) {
            std::vector<std::uint16_t> numbers;
            for (std::size_t i = 1; i < words.size(); ++i)
                numbers.push_back(static_cast<std::uint16_t>(std::stoul(words[i])));
            return numbers;
        }
    }
    throw std::runtime_error("no step " + step);
}

int HelperProcess::value(const std::string& step) const
{
    for (const auto& words : m_lines) {
        if (words.size() > 1 && words[0] == step)
            return std::stoi(words[1]);
    }
    throw std::runtime_error("no step " + step);
}

} // namespace wharvel::test
