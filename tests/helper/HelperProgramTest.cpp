// The built wharvel-helper, started directly (the tests run as root, as pkexec would start it)
// and spoken to over its pipes, line by line, including lines the window never sends.
#include <csignal>
#include <string>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "helper/HelperChannel.h"
#include "helper/HelperProtocol.h"
#include "helper/ListeningChild.h"
#include "services/ProcessReader.h"
#include "support/ChildProcess.h"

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
        const Answer greeting = next();
        ASSERT_TRUE(std::holds_alternative<Greeting>(greeting.body));
        EXPECT_EQ(std::get<Greeting>(greeting.body).version, protocolVersion);
    }

    void send(const std::string& bytes) { ASSERT_TRUE(m_channel->send(bytes)); }

    Answer next()
    {
        std::string line;
        const auto status = m_channel->readLine(line, maxAnswerBytes, 20s);
        EXPECT_EQ(status, HelperChannel::ReadStatus::line);
        const auto answer = parseAnswer(line);
        EXPECT_TRUE(answer) << line;
        return answer ? *answer : Answer{};
    }

    // The records of one list answer, and whether it ended with a matching count.
    std::vector<PortInfo> list(std::uint64_t id)
    {
        send(requestLine({id, RequestKind::list, 0, {}}));
        std::vector<PortInfo> ports;
        for (;;) {
            const Answer answer = next();
            EXPECT_EQ(answer.id, id);
            if (const auto* record = std::get_if<SocketRecord>(&answer.body)) {
                ports.push_back(record->port);
                continue;
            }
            const auto* end = std::get_if<ListEnd>(&answer.body);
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
    burst += R"({"v":1,"id":1,"request":"list","pad":")" + std::string(3 * maxRequestBytes, 'x') +
             "\"}\n";
    burst += R"({"v":1,"id":2,"request":"closeConnection","local":"127.0.0.1"})"
             "\n";
    burst += R"({"v":9,"id":3,"request":"list"})"
             "\n";
    burst += R"({"v":1,"id":4,"request":"quit","pid":"1; reboot","startTime":0})"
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
    EXPECT_EQ((*started)->readLine(line, maxAnswerBytes, 10s), HelperChannel::ReadStatus::closed);
    const std::optional<int> status = (*started)->finish(10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 2);
    // Relative paths are never started: only what the caller names exactly runs.
    EXPECT_FALSE(HelperChannel::start({"wharvel-helper"}));
}

} // namespace
} // namespace wharvel::helper
