// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeSystemd.h"

#include <csignal>
#include <stdexcept>

#include <sys/prctl.h>
#include <unistd.h>

#include "support/PrivateBus.h"

namespace wharvel::test {

namespace {

std::vector<std::string> arguments(const std::string& busAddress,
                                   const std::vector<FakeSystemd::Unit>& units)
{
    std::vector<std::string> result{"python3", WHARVEL_FAKE_SYSTEMD, "--address", busAddress};
    for (const auto& unit : units) {
        result.insert(result.end(), {"--unit", unit.name + "=" + unit.behaviour});
        if (unit.restart)
            result.insert(result.end(), {"--restart", unit.name + "=" + *unit.restart});
        if (!unit.loaded)
            result.insert(result.end(), {"--unloaded", unit.name});
    }
    return result;
}

// The stand-in itself, run in the forked child.
ForkedChild start(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return ForkedChild([&argv](int reportFd) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::dup2(reportFd, STDOUT_FILENO) < 0)
            return 126;
        // Only the system's python3 is sure to have python3-dbus and python3-gi.
        ::execv("/usr/bin/python3", argv.data());
        return 127;
    });
}

} // namespace

FakeSystemd::FakeSystemd(const std::string& busAddress, const std::vector<Unit>& units)
    : m_process(start(arguments(busAddress, units)))
{
    if (receiveLine(m_process, m_pending) != "ready")
        throw std::runtime_error("the systemd stand-in did not start (/usr/bin/python3 needs "
                                 "python3-dbus and python3-gi)");
}

std::vector<std::string> FakeSystemd::calls()
{
    m_pending += m_process.receiveAvailable();
    for (auto newline = m_pending.find('\n'); newline != std::string::npos;
         newline = m_pending.find('\n')) {
        m_calls.push_back(m_pending.substr(0, newline));
        m_pending.erase(0, newline + 1);
    }
    return m_calls;
}

bool FakeSystemd::waitForCalls(std::size_t count, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (calls().size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !m_process.waitForReportOrExit(left))
            return false;
        if (!m_process.alive())
            return calls().size() >= count;
    }
    return true;
}

} // namespace wharvel::test
