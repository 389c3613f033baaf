// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for pkexec and wharvel-helper in the window's tests. The first argument picks
// the behaviour:
//   serve          the real protocol server over a fixed machine: root's "fake-daemon"
//                  (pid 4242) listening on port 80; it quits when named with start time
//                  5242, and closes its connection 127.0.0.1:80 <-> 127.0.0.1:50000
//                  (inode 778) once, then answers that it is gone
//   serve-then-die after the greeting and one answered request, it ends
//   nonsense       greets, then answers every request with something that is not the protocol
//   exit:<code>    ends at once with this code, as pkexec does when authorisation fails
//   noagent        says what pkexec says without an agent, and ends with 127
//   wait           never greets, as pkexec while the agent's dialog is open
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "helper/HelperFrames.h"
#include "helper/HelperProtocol.h"
#include "helper/HelperServer.h"

namespace {

using namespace wharvel;

constexpr pid_t daemonPid = 4242;
constexpr std::uint64_t daemonStart = 5242;

class FixedMachine final : public PortScanning, public ProcessManaging, public ConnectionClosing
{
public:
    PortScanOutcome scanLocalPorts() override
    {
        PortInfo port;
        port.port = 80;
        port.localAddress = "0.0.0.0";
        port.uid = 0;
        port.user = "root";
        port.inode = 777;
        port.process = PortProcess{daemonPid, "fake-daemon", "/usr/sbin/fake-daemon", {}};
        return std::vector<PortInfo>{port};
    }
    bool mayCloseConnections() const override { return true; }
    ConnectionCloseResult checkClose(const ConnectionEnds&) const override
    {
        return ConnectionCloseResult::closed;
    }
    ConnectionCloseResult closeConnection(const ConnectionEnds& ends) override
    {
        const bool isTheConnection = ends.localAddress == "127.0.0.1" && ends.localPort == 80 &&
                                     ends.remoteAddress == "127.0.0.1" &&
                                     ends.remotePort == 50000 && ends.inode == 778;
        if (!isTheConnection || m_connectionClosed)
            return ConnectionCloseResult::notFound;
        m_connectionClosed = true;
        return ConnectionCloseResult::closed;
    }
    ProcessKillResult quit(pid_t pid, ProcessStartTime start, std::stop_token) override
    {
        return answer(pid, start);
    }
    ProcessKillResult forceQuit(pid_t pid, ProcessStartTime start, std::stop_token) override
    {
        return answer(pid, start);
    }
    std::optional<ProcessKillResult> checkQuit(pid_t) const override { return std::nullopt; }

private:
    bool m_connectionClosed = false;

    static ProcessKillResult answer(pid_t pid, ProcessStartTime start)
    {
        if (pid != daemonPid)
            return ProcessKillResult::notFound;
        return start.ticks == daemonStart ? ProcessKillResult::terminated
                                          : ProcessKillResult::pidReused;
    }
};

int serve()
{
    FixedMachine machine;
    helper::HelperServer server(machine, machine, machine, STDIN_FILENO, STDOUT_FILENO);
    return server.run();
}

// Greets, answers one list request by hand, and ends.
int serveThenDie()
{
    FixedMachine machine;
    std::string out;
    helper::appendGreeting(out);
    if (::write(STDOUT_FILENO, out.data(), out.size()) < 0)
        return 1;
    std::string line;
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        line += c;
    const auto request = helper::parseRequest(line);
    if (request && request->kind == helper::RequestKind::list) {
        out.clear();
        const auto ports = machine.scanLocalPorts();
        for (const PortInfo& port : *ports)
            helper::appendSocket(out, request->id, port);
        helper::appendListEnd(out, request->id, ports->size());
        if (::write(STDOUT_FILENO, out.data(), out.size()) < 0)
            return 1;
    }
    return 1;
}

int nonsense()
{
    std::string out;
    helper::appendGreeting(out);
    if (::write(STDOUT_FILENO, out.data(), out.size()) < 0)
        return 1;
    char buffer[4096];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
        const char reply[] = "<html>I am not a helper</html>\n";
        if (::write(STDOUT_FILENO, reply, sizeof reply - 1) < 0)
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    const std::string mode = argc > 1 ? argv[1] : "serve";
    if (mode == "serve")
        return serve();
    if (mode == "serve-then-die")
        return serveThenDie();
    if (mode == "nonsense")
        return nonsense();
    if (mode == "wait") {
        for (;;)
            ::pause();
    }
    if (mode == "noagent") {
        std::fputs("Error executing command as another user: No authentication agent found.\n",
                   stderr);
        return 127;
    }
    if (mode.rfind("exit:", 0) == 0)
        return std::atoi(mode.c_str() + 5);
    return 2;
}
