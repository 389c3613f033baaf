// SPDX-License-Identifier: GPL-3.0-or-later
// wharvel-cli close against real connections, each test in a network namespace of its own.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "services/PortScanner.h"
#include "support/CliRun.h"
#include "support/ForkedChild.h"
#include "support/LoopbackSockets.h"
#include "support/NetworkNamespace.h"

namespace wharvel {
namespace {

using detail::UniqueFd;
using test::CliRun;
using test::Failures;
using test::runCli;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string describe(const CliRun& run)
{
    return "exit " + std::to_string(run.exitCode) + ", out: " + run.out + ", err: " + run.err;
}

// A server in a process of its own: it accepts two connections, reports how a read on the
// first ends (the errno, or 0 for data or an orderly end), then answers "ping" with "pong" on
// the second for as long as it runs.
class ServerProcess
{
public:
    ServerProcess()
        : m_listener(test::listenOn("127.0.0.1")), m_port(test::localPortOf(m_listener.get())),
          m_child([this](int report) { return serve(report); })
    {}

    std::uint16_t port() const { return m_port; }
    pid_t pid() const { return m_child.pid(); }

    // The server's next report byte; -1 when none comes within 10 s.
    int nextReport()
    {
        unsigned char byte = 0;
        return m_child.receive(&byte, 1, std::chrono::seconds(10)) ? byte : -1;
    }

    // Still running: not exited, not a zombie.
    bool alive() const { return m_child.alive(); }

private:
    // Runs in the child.
    int serve(int report)
    {
        UniqueFd first = test::acceptFrom(m_listener.get());
        UniqueFd second = test::acceptFrom(m_listener.get());
        const char accepted = 'A';
        (void)!::write(report, &accepted, 1);
        char byte;
        const ssize_t n = ::recv(first.get(), &byte, 1, 0);
        const unsigned char outcome = n < 0 ? static_cast<unsigned char>(errno) : 0;
        (void)!::write(report, &outcome, 1);
        char ping[4];
        while (test::receiveAll(second.get(), sizeof ping))
            (void)!::send(second.get(), "pong", 4, MSG_NOSIGNAL);
        return 0;
    }

    UniqueFd m_listener;
    std::uint16_t m_port = 0;
    test::ForkedChild m_child;
};

std::string endpoint(std::uint16_t port)
{
    return "127.0.0.1:" + std::to_string(port);
}

// The error a read on `fd` ends with, waiting up to 10 s; 0 for data or an orderly end.
int readError(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 10000) != 1)
        return -1;
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) < 0 ? errno : 0;
}

bool pingPong(int fd)
{
    return ::send(fd, "ping", 4, MSG_NOSIGNAL) == 4 && test::receiveAll(fd, 4);
}

class CloseConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "network namespaces need root";
    }
};

TEST_F(CloseConnection, ClosesExactlyThatConnectionAndLeavesTheServerRunning)
{
    const std::string failures = test::runInNetworkNamespace([] {
        Failures f;
        ServerProcess server;
        UniqueFd closed = test::connectTo("127.0.0.1", server.port());
        UniqueFd kept = test::connectTo("127.0.0.1", server.port());
        if (!f.expect(closed && kept && server.nextReport() == 'A', "the server did not accept"))
            return f.text();
        const std::uint16_t clientPort = test::localPortOf(closed.get());

        const CliRun run =
            runCli({"close", "--yes", endpoint(server.port()), endpoint(clientPort)});
        f.expect(run.exitCode == 0, "close: " + describe(run));
        // The peer connected to the server's port, so the confirmation names it first.
        f.expect(contains(run.out, "Closed the connection from " + endpoint(clientPort) + " to " +
                                       endpoint(server.port())),
                 "close names the connection: " + run.out);

        // Both ends see it: the server's socket is aborted, the client gets the reset.
        f.expect(server.nextReport() == ECONNABORTED, "the server's read was not aborted");
        const int clientError = readError(closed.get());
        f.expect(clientError == ECONNRESET,
                 "the client's read ended with " + std::to_string(clientError));
        // Everything else goes on: the other connection, the listener, the server process.
        f.expect(pingPong(kept.get()), "the other connection no longer answers");
        f.expect(server.alive(), "the server process is gone");
        UniqueFd later = test::connectTo("127.0.0.1", server.port());
        f.expect(static_cast<bool>(later), "the listener no longer takes connections");

        PortScanner scanner;
        const PortScanOutcome scan = scanner.scanLocalPorts();
        if (f.expect(scan.hasValue(), "the scan failed")) {
            for (const PortInfo& record : *scan) {
                f.expect(!(record.port == server.port() && record.remotePort == clientPort &&
                           record.state == SocketState::established),
                         "the closed connection is still listed as established");
            }
        }
        return f.text();
    });
    EXPECT_EQ(failures, "");
}

// Each refusal says why and has its exit status; none of them touches the connection.
TEST_F(CloseConnection, RefusesWhatIsNoConnectionAndWhatItMayNotClose)
{
    const std::string failures = test::runInNetworkNamespace([] {
        Failures f;
        UniqueFd listener = test::listenOn("127.0.0.1");
        const std::uint16_t port = test::localPortOf(listener.get());
        UniqueFd client = test::connectTo("127.0.0.1", port);
        UniqueFd server = test::acceptFrom(listener.get());
        UniqueFd udp = test::listenOn("127.0.0.1", SOCK_DGRAM);
        // A dual-stack listener: its IPv4 connections are IPv6 sockets with mapped addresses.
        UniqueFd dual = test::listenOn("::");
        const std::uint16_t dualPort = test::localPortOf(dual.get());
        UniqueFd dualClient = test::connectTo("127.0.0.1", dualPort);
        UniqueFd dualServer = test::acceptFrom(dual.get());
        UniqueFd listener6 = test::listenOn("::1");
        const std::uint16_t port6 = test::localPortOf(listener6.get());
        UniqueFd client6 = test::connectTo("::1", port6);
        UniqueFd server6 = test::acceptFrom(listener6.get());
        if (!f.expect(server && udp && dualServer && server6, "the sockets could not be set up"))
            return f.text();
        const std::string local = endpoint(port);
        const std::string remote = endpoint(test::localPortOf(client.get()));
        const std::string udpEnd = endpoint(test::localPortOf(udp.get()));

        struct Case
        {
            const char* what;
            std::vector<std::string> arguments;
            int exitCode;
            std::string says;
        };
        const std::vector<Case> cases = {
            {"a listener", {"close", "--yes", local, "0.0.0.0:0"}, 2, "is a listening socket"},
            {"a UDP socket", {"close", "--yes", udpEnd, "127.0.0.1:9"}, 2, "UDP has no connection"},
            {"a tuple that does not exist",
             {"close", "--yes", local, "127.0.0.1:9"},
             1,
             "wharvel-cli: no TCP connection from " + local + " to 127.0.0.1:9"},
            {"a host name", {"close", "--yes", "localhost:80", remote}, 2, "invalid end"},
            {"an unbracketed IPv6 end", {"close", "--yes", "::1:22", remote}, 2, "invalid end"},
            {"no terminal to confirm on", {"close", local, remote}, 2, "pass --yes"},
            {"a dry run",
             {"close", "--dry-run", local, remote},
             0,
             "Would close the connection from " + remote + " to " + local + "."},
            {"a dry run over IPv6",
             {"close", "-n", "[::1]:" + std::to_string(port6),
              "[::1]:" + std::to_string(test::localPortOf(client6.get()))},
             0,
             "Would close"},
            {"an IPv4 end of a mapped socket",
             {"close", "-n", endpoint(dualPort), endpoint(test::localPortOf(dualClient.get()))},
             0,
             "Would close"},
        };
        for (const Case& c : cases) {
            const CliRun run = runCli(c.arguments);
            f.expect(run.exitCode == c.exitCode && contains(run.out + run.err, c.says),
                     std::string(c.what) + ": " + describe(run));
        }

        // Root without CAP_NET_ADMIN: the capability leaves the bounding set, so the program
        // this child starts does not have it either.
        const int status = test::runInChild([&] {
            if (::prctl(PR_CAPBSET_DROP, CAP_NET_ADMIN, 0, 0, 0) != 0)
                return 100;
            const CliRun run = runCli({"close", "--yes", local, remote});
            return run.exitCode == 3 && contains(run.err, "needs the CAP_NET_ADMIN capability") ? 0
                                                                                                : 1;
        });
        f.expect(status == 0, "without CAP_NET_ADMIN: status " + std::to_string(status));

        const auto stillUp = [](int from, int to) {
            return ::send(from, "z", 1, MSG_NOSIGNAL) == 1 && test::receiveAll(to, 1);
        };
        f.expect(stillUp(client.get(), server.get()) && stillUp(server.get(), client.get()),
                 "a refused close touched the connection");
        f.expect(stillUp(client6.get(), server6.get()), "a dry run touched the IPv6 connection");
        return f.text();
    });
    EXPECT_EQ(failures, "");
}

} // namespace
} // namespace wharvel
