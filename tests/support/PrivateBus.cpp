// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PrivateBus.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <sys/prctl.h>
#include <unistd.h>

namespace wharvel::test {

namespace {

// The session bus's policy without its service folders: nothing is started on demand, so a
// name nobody owns stays unowned.
std::string configuration(const std::filesystem::path& socket)
{
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" +
           socket.string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

} // namespace

std::optional<std::string> receiveLine(ForkedChild& child, std::string& pending,
                                       std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (const auto newline = pending.find('\n'); newline != std::string::npos) {
            std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !child.waitForReportOrExit(left))
            return std::nullopt;
        const std::string more = child.receiveAvailable();
        if (more.empty() && !child.alive())
            return std::nullopt;
        pending += more;
    }
}

PrivateBus::PrivateBus()
{
    std::string folder = (std::filesystem::temp_directory_path() / "wharvel-bus-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_folder = folder;
    const auto configFile = m_folder / "bus.conf";
    std::ofstream(configFile) << configuration(m_folder / "bus");
    const std::string configArgument = "--config-file=" + configFile.string();

    m_daemon = std::make_unique<ForkedChild>([&configArgument](int reportFd) {
        // The daemon goes with the test, even when the test dies before its destructor runs.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::dup2(reportFd, STDOUT_FILENO) < 0)
            return 126;
        ::execlp("dbus-daemon", "dbus-daemon", configArgument.c_str(), "--nofork",
                 "--print-address=1", static_cast<char*>(nullptr));
        return 127;
    });
    std::string pending;
    const auto printed = receiveLine(*m_daemon, pending);
    if (!printed || printed->rfind("unix:", 0) != 0) {
        m_daemon.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        throw std::runtime_error("dbus-daemon did not start (is the dbus package installed?)");
    }
    m_address = *printed;
}

PrivateBus::~PrivateBus()
{
    m_daemon.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void PrivateBus::stop()
{
    m_daemon.reset();
}

std::string PrivateBus::deadAddress() const
{
    return "unix:path=" + (m_folder / "nobody-listens").string();
}

} // namespace wharvel::test
