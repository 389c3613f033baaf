// SPDX-License-Identifier: GPL-3.0-or-later
// The built wharvel-helper, started directly (the tests run as root, as pkexec would start it)
// and spoken to over its pipes: request lines in, including lines the window never sends, and
// answer frames out.
#include <csignal>
#include <string>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "helper/HelperChannel.h"
#include "helper/HelperFrames.h"
#include "helper/HelperProtocol.h"
#include "services/ProcessReader.h"
#include "support/ChildProcess.h"
#include "support/ListeningChild.h"
#include "support/LoopbackSockets.h"
#include "support/NamespacedListener.h"
#include "support/NetworkNamespace.h"

namespace wharvel::helper {
namespace {

using namespace std::chrono_literals;

constexpr uid_t nobody = 65534;

class HelperProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the helper runs as root; these tests need root";
        auto started = HelperChannel::start({WHARVEL_HELPER_BINARY});
        ASSERT_TRUE(started) << "errno " << started.error();
        m_channel = std::move(*started);
        std::string line;
        ASSERT_EQ(m_channel->readLine(line, maxGreetingBytes, 20s),
                  HelperChannel::ReadStatus::line);
        const auto version = parseGreeting(line);
        ASSERT_TRUE(version) << line;
        EXPECT_EQ(*version, protocolVersion);
    }

    void send(const std::string& bytes) { ASSERT_TRUE(m_channel->send(bytes)); }

    Answer next()
    {
        std::string_view frame;
        const auto status = m_channel->readFrame(frame, maxFrameBytes, 20s);
        EXPECT_EQ(status, HelperChannel::ReadStatus::line);
        const auto answer = parseAnswer(frame);
        EXPECT_TRUE(answer) << (answer ? "" : answer.error());
        return answer ? *answer : Answer{};
    }

    // The records of one list answer, and whether it ended with a matching count. Socket
    // frames are read in order with one context, as the window reads them: a frame may refer
    // to the identity or namespace of the one before.
    std::vector<PortInfo> list(std::uint64_t id, bool allNamespaces = false)
    {
        Request request{id, RequestKind::list, 0, {}};
        request.allNamespaces = allNamespaces;
        send(requestLine(request));
        std::vector<PortInfo> ports;
        SocketFrameContext context;
        for (;;) {
            std::string_view frame;
            EXPECT_EQ(m_channel->readFrame(frame, maxFrameBytes, 20s),
                      HelperChannel::ReadStatus::line);
            const auto head = frameHead(frame);
            EXPECT_TRUE(head);
            if (!head)
                return ports;
            EXPECT_EQ(head->id, id);
            if (head->tag == static_cast<std::uint8_t>(AnswerTag::socket)) {
                PortInfo& port = ports.emplace_back();
                const auto read = readSocketFrame(frame, port, &context);
                EXPECT_TRUE(read) << (read ? "" : read.error());
                if (!read)
                    return ports;
                continue;
            }
            const auto answer = parseAnswer(frame);
            EXPECT_TRUE(answer) << (answer ? "" : answer.error());
            if (!answer)
                return ports;
            const auto* end = std::get_if<ListEnd>(&answer->body);
            EXPECT_NE(end, nullptr) << "a list ends with its count";
            if (end) {
                EXPECT_EQ(end->count, ports.size());
            }
            return ports;
        }
    }

    Answer signal(std::uint64_t id, RequestKind kind, pid_t pid, ProcessStartTime start)
    {
        send(requestLine({id, kind, pid, start}));
        return next();
    }

    static ProcessStartTime startTimeOf(pid_t pid)
    {
        const auto process = ProcessReader().readProcess(pid);
        EXPECT_TRUE(process);
        return process ? process->startTime : ProcessStartTime{};
    }

    std::unique_ptr<HelperChannel> m_channel;
};

std::optional<ProcessKillResult> quitResult(const Answer& answer)
{
    if (const auto* quit = std::get_if<QuitResult>(&answer.body))
        return quit->result;
    return std::nullopt;
}

std::optional<RefusalCode> refusalCode(const Answer& answer)
{
    if (const auto* refusal = std::get_if<Refusal>(&answer.body))
        return refusal->code;
    return std::nullopt;
}

TEST_F(HelperProgramTest, ListsAnotherUsersListenerWithItsProcess)
{
    const test::ListeningChild listener(nobody);
    const std::vector<PortInfo> ports = list(1);
    const PortInfo* found = nullptr;
    for (const PortInfo& port : ports) {
        if (port.port == listener.port() && port.state == SocketState::listen &&
            port.localAddress == "127.0.0.1")
            found = &port;
    }
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(found->process);
    EXPECT_EQ(found->process->id, listener.pid());
    EXPECT_FALSE(found->process->name.empty());
    EXPECT_EQ(found->uid, nobody);
    // The same session answers again, with fresh ids.
    EXPECT_FALSE(list(2).empty());
}

TEST_F(HelperProgramTest, ListsOtherNetworkNamespacesOnlyWhenAsked)
{
    const std::string name = "wharvel-helper-" + std::to_string(::getpid());
    const test::NamespacedListener named(name);
    ASSERT_EQ(named.failure(), "");
    const test::NamespacedListener unnamed(std::nullopt, named.port());
    ASSERT_EQ(unnamed.failure(), "");
    const auto recordsOf = [](const std::vector<PortInfo>& ports, pid_t pid) {
        std::vector<PortInfo> found;
        for (const PortInfo& port : ports) {
            if (port.process && port.process->id == pid)
                found.push_back(port);
        }
        return found;
    };

    const std::vector<PortInfo> all = list(1, true);
    const std::pair<pid_t, std::string> expected[] = {
        {named.pid(), name},
        {unnamed.pid(), "net:[" + std::to_string(unnamed.namespaceInode()) + "]"},
    };
    for (const auto& [pid, netns] : expected) {
        SCOPED_TRACE(netns);
        const auto records = recordsOf(all, pid);
        ASSERT_EQ(records.size(), 2U);
        for (const PortInfo& port : records) {
            EXPECT_EQ(port.port, named.port());
            ASSERT_TRUE(port.netns);
            EXPECT_EQ(port.netns->name, netns);
        }
        // Sent once for both records: the window's two share one tag.
        EXPECT_EQ(records[0].netns.pointer(), records[1].netns.pointer());
    }
    const std::vector<PortInfo> own = list(2);
    EXPECT_TRUE(recordsOf(own, named.pid()).empty());
    EXPECT_TRUE(recordsOf(own, unnamed.pid()).empty());
}

TEST_F(HelperProgramTest, QuitsAndForceQuitsByPidAndStartTime)
{
    test::ChildProcess polite;
    EXPECT_EQ(quitResult(signal(1, RequestKind::quit, polite.pid(), startTimeOf(polite.pid()))),
              ProcessKillResult::terminated);

    test::ChildProcess stubborn(test::ChildProcess::OnTerm::ignore, test::ChildProcess::Then::sleep,
                                nobody);
    const ProcessStartTime start = startTimeOf(stubborn.pid());
    EXPECT_EQ(quitResult(signal(2, RequestKind::quit, stubborn.pid(), start)),
              ProcessKillResult::requiresForceQuit);
    EXPECT_TRUE(stubborn.alive());
    EXPECT_EQ(quitResult(signal(3, RequestKind::forceQuit, stubborn.pid(), start)),
              ProcessKillResult::terminated);
    EXPECT_FALSE(stubborn.alive());
}

TEST_F(HelperProgramTest, RefusesStaleStartTimesPidOneAndKernelThreads)
{
    test::ChildProcess child;
    const ProcessStartTime start = startTimeOf(child.pid());
    EXPECT_EQ(quitResult(signal(1, RequestKind::forceQuit, child.pid(),
                                ProcessStartTime{start.ticks + 1})),
              ProcessKillResult::pidReused);
    EXPECT_TRUE(child.alive());

    EXPECT_EQ(refusalCode(signal(2, RequestKind::forceQuit, 1, startTimeOf(1))),
              RefusalCode::refused);

    // Kernel threads are visible only outside a container's pid namespace.
    std::optional<RunningProcess> kernelThread;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 1)
                continue;
            const auto process = ProcessReader().readProcess(pid);
            if (process && process->isKernelThread) {
                kernelThread = process;
                break;
            }
        }
        ::closedir(proc);
    }
    if (kernelThread) {
        EXPECT_EQ(quitResult(
                      signal(3, RequestKind::forceQuit, kernelThread->id, kernelThread->startTime)),
                  ProcessKillResult::kernelThread);
    }
}

TEST_F(HelperProgramTest, ReplayedRequestIsNeverActedOnTwice)
{
    test::ChildProcess first;
    test::ChildProcess second;
    const std::string line =
        requestLine({5, RequestKind::quit, first.pid(), startTimeOf(first.pid())});
    send(line);
    EXPECT_EQ(quitResult(next()), ProcessKillResult::terminated);
    send(line);
    const Answer replay = next();
    EXPECT_EQ(refusalCode(replay), RefusalCode::replayed);
    EXPECT_EQ(replay.id, 5U);
    // A lower id than the last one is a replay as well, whatever process it names.
    EXPECT_EQ(refusalCode(signal(4, RequestKind::quit, second.pid(), startTimeOf(second.pid()))),
              RefusalCode::replayed);
    EXPECT_TRUE(second.alive());
}

TEST_F(HelperProgramTest, RefusesBadLinesAndKeepsServing)
{
    // Several requests in one write, one of them far too long and split across reads.
    std::string burst = "not json\n";
    burst += R"({"v":3,"id":1,"request":"list","pad":")" + std::string(3 * maxRequestBytes, 'x') +
             "\"}\n";
    burst += R"({"v":3,"id":2,"request":"closeProcessFiles","local":"127.0.0.1"})"
             "\n";
    burst += R"({"v":9,"id":3,"request":"list"})"
             "\n";
    burst += R"({"v":3,"id":4,"request":"quit","pid":"1; reboot","startTime":0})"
             "\n";
    send(burst);
    EXPECT_EQ(refusalCode(next()), RefusalCode::malformed);
    EXPECT_EQ(refusalCode(next()), RefusalCode::oversized);
    const Answer unknown = next();
    EXPECT_EQ(refusalCode(unknown), RefusalCode::unknownRequest);
    EXPECT_EQ(unknown.id, 2U);
    EXPECT_EQ(refusalCode(next()), RefusalCode::unsupportedVersion);
    EXPECT_EQ(refusalCode(next()), RefusalCode::invalidRequest);
    // Refused ids were never accepted, so they can still be used.
    EXPECT_FALSE(list(2).empty());
}

TEST_F(HelperProgramTest, EndsWhenItsInputCloses)
{
    const std::optional<int> status = m_channel->finish(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(m_channel->errorOutput().empty()) << m_channel->errorOutput();
}

TEST(HelperProgramArgumentsTest, TakesNoArguments)
{
    auto started = HelperChannel::start({WHARVEL_HELPER_BINARY, "--list"});
    ASSERT_TRUE(started);
    std::string line;
    EXPECT_EQ((*started)->readLine(line, maxGreetingBytes, 10s), HelperChannel::ReadStatus::closed);
    const std::optional<int> status = (*started)->finish(10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 2);
    // Relative paths are never started: only what the caller names exactly runs.
    EXPECT_FALSE(HelperChannel::start({"wharvel-helper"}));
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

// Closing connections as root, in a network namespace of the test's own so that only its
// sockets are there to be found.
TEST(HelperProgramCloseTest, ClosesAConnectionAndRefusesWhatIsNotOne)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the helper and network namespaces need root";
    const std::string failures = test::runInNetworkNamespace([] {
        test::Failures failures;
        auto started = HelperChannel::start({WHARVEL_HELPER_BINARY});
        if (!failures.expect(static_cast<bool>(started), "the helper starts"))
            return failures.text();
        HelperChannel& channel = **started;
        std::uint64_t nextId = 1;
        const auto answer = [&](const std::string& request) -> std::optional<Answer> {
            std::string_view frame;
            if (!channel.send(request))
                return std::nullopt;
            if (channel.readFrame(frame, maxFrameBytes, 20s) != HelperChannel::ReadStatus::line)
                return std::nullopt;
            auto parsed = parseAnswer(frame);
            return parsed ? std::optional<Answer>(*parsed) : std::nullopt;
        };
        const auto close = [&](const ConnectionEnds& ends) -> std::optional<CloseResult> {
            Request request{nextId++, RequestKind::closeConnection, 0, {}};
            request.ends = ends;
            const auto reply = answer(requestLine(request));
            if (!reply || reply->id != request.id ||
                !std::holds_alternative<CloseResult>(reply->body))
                return std::nullopt;
            return std::get<CloseResult>(reply->body);
        };
        std::string greeting;
        const bool greeted =
            channel.readLine(greeting, maxGreetingBytes, 20s) == HelperChannel::ReadStatus::line;
        const auto version = parseGreeting(greeting);
        failures.expect(greeted && version && *version == protocolVersion, "greeting");

        detail::UniqueFd listener = test::listenOn("127.0.0.1");
        const std::uint16_t serverPort = test::localPortOf(listener.get());
        detail::UniqueFd client = test::connectTo("127.0.0.1", serverPort);
        detail::UniqueFd server = test::acceptFrom(listener.get());
        detail::UniqueFd other = test::connectTo("127.0.0.1", serverPort);
        detail::UniqueFd otherServer = test::acceptFrom(listener.get());
        if (!failures.expect(client && server && other && otherServer, "a connected pair"))
            return failures.text();
        const std::uint16_t clientPort = test::localPortOf(client.get());
        const ConnectionEnds clientEnds{"127.0.0.1", clientPort, "127.0.0.1", serverPort, 0};

        // A listener has no peer: its half tuple is not a request the helper reads.
        Request listenerClose{nextId++, RequestKind::closeConnection, 0, {}};
        listenerClose.ends = {"127.0.0.1", serverPort, "0.0.0.0", 0, 0};
        const auto refused = answer(requestLine(listenerClose));
        failures.expect(refused && std::holds_alternative<Refusal>(refused->body) &&
                            std::get<Refusal>(refused->body).code == RefusalCode::invalidRequest,
                        "a listener's ends are refused");
        // Malformed tuples are refused before anything looks them up.
        const auto malformed = answer(
            R"({"v":3,"id":)" + std::to_string(nextId++) +
            R"(,"request":"closeConnection","local":"127.0.0.1;reboot","localPort":1,"remote":"127.0.0.1","remotePort":2})"
            "\n");
        failures.expect(malformed && std::holds_alternative<Refusal>(malformed->body) &&
                            std::get<Refusal>(malformed->body).code == RefusalCode::invalidRequest,
                        "a malformed address is refused");

        // A connected UDP socket has both ends, and still no connection to close.
        detail::UniqueFd udpPeer = test::listenOn("127.0.0.1", SOCK_DGRAM);
        const std::uint16_t udpPeerPort = test::localPortOf(udpPeer.get());
        detail::UniqueFd udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(udpPeerPort);
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        failures.expect(
            ::connect(udp.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0,
            "UDP connects");
        const auto udpResult =
            close({"127.0.0.1", test::localPortOf(udp.get()), "127.0.0.1", udpPeerPort, 0});
        failures.expect(udpResult && udpResult->result == ConnectionCloseResult::udp,
                        "a UDP socket is answered as UDP");
        // The listener itself, named with a made-up peer, is not found as a connection.
        const auto nobodyThere = close({"127.0.0.1", serverPort, "127.0.0.1", 9, 0});
        failures.expect(nobodyThere && nobodyThere->result == ConnectionCloseResult::notFound,
                        "ends no connection has are not found");

        // The connection itself: destroyed, its holder's next read fails and the peer is
        // reset; the other connection and the listener are untouched.
        const auto closed = close(clientEnds);
        failures.expect(closed && closed->result == ConnectionCloseResult::closed,
                        "the connection is closed");
        failures.expect(readError(client.get()) == ECONNABORTED,
                        "the holder's read fails with ECONNABORTED");
        failures.expect(readError(server.get()) == ECONNRESET, "the peer is reset");
        failures.expect(test::sendAll(other.get(), 4) && test::receiveAll(otherServer.get(), 4),
                        "the other connection still carries data");
        const auto again = close(clientEnds);
        failures.expect(again && again->result == ConnectionCloseResult::notFound,
                        "a closed connection is gone");
        return failures.text();
    });
    EXPECT_EQ(failures, "");
}

} // namespace
} // namespace wharvel::helper
