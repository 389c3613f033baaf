#include "services/PortScanner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "models/Utf8.h"
#include "scanner/HelperProcess.h"
#include "services/linux/ProcFs.h"
#include "services/linux/SocketTable.h"
#include "support/ChildProcess.h"

extern char** environ;

namespace wharvel {
namespace {

using test::HelperProcess;
using test::socketHelperPath;
namespace fs = std::filesystem;

constexpr auto tcp = TransportProtocol::tcp;
constexpr auto udp = TransportProtocol::udp;

std::string canonicalHelperPath()
{
    return fs::canonical(socketHelperPath()).string();
}

std::vector<PortInfo> scanAll(PortScannerOptions options = {})
{
    PortScanner scanner(std::move(options));
    PortScanOutcome outcome = scanner.scanLocalPorts();
    if (!outcome) {
        ADD_FAILURE() << "scan failed";
        return {};
    }
    return std::move(outcome.value());
}

std::vector<PortInfo> recordsOf(const std::vector<PortInfo>& all, pid_t pid)
{
    std::vector<PortInfo> mine;
    std::copy_if(all.begin(), all.end(), std::back_inserter(mine),
                 [&](const PortInfo& p) { return p.process->id == pid; });
    return mine;
}

std::vector<PortInfo> scanPid(pid_t pid, PortScannerOptions options = {})
{
    return recordsOf(scanAll(std::move(options)), pid);
}

// Scans until the records of pid equal `expected` or a generous deadline passes; socket
// states of a closing connection settle asynchronously.
std::vector<PortInfo> scanPidUntil(pid_t pid, const std::vector<PortInfo>& expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<PortInfo> got = scanPid(pid);
    while (got != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        got = scanPid(pid);
    }
    return got;
}

PortProcess helperProcess(pid_t pid, std::string name = "scanner_helper",
                          std::optional<std::string> path = {})
{
    return PortProcess{pid, std::move(name), path ? std::move(path) : canonicalHelperPath(),
                       std::nullopt};
}

PortInfo record(std::uint16_t port, TransportProtocol protocol, SocketState state,
                std::string local, std::optional<std::string> remote, PortProcess process)
{
    return PortInfo{port, protocol, state, std::move(local), std::move(remote), std::move(process)};
}

TEST(PortScannerTest, ListenersOnLoopbackAndWildcardInDescriptorOrder)
{
    HelperProcess helper({"tcp-listen", "127.0.0.1", "tcp-listen", "::1", "dual-listen"});
    const auto process = helperProcess(helper.pid());
    const std::uint16_t dual = helper.ports("dual-listen")[0];
    const std::vector<PortInfo> expected = {
        record(helper.ports("tcp-listen")[0], tcp, SocketState::listen, "127.0.0.1", std::nullopt,
               process),
        record(0, tcp, SocketState::listen, "::1", std::nullopt, process),
        record(dual, tcp, SocketState::listen, "::", std::nullopt, process),
        record(dual, tcp, SocketState::listen, "0.0.0.0", std::nullopt, process),
    };
    auto got = scanPid(helper.pid());
    ASSERT_EQ(got.size(), 4U);
    // The ::1 listener's port is whatever the kernel gave; everything else is exact.
    auto withPort = expected;
    withPort[1].port = got[1].port;
    EXPECT_NE(got[1].port, 0);
    EXPECT_EQ(got, withPort);
    EXPECT_EQ(got[2].id(), std::to_string(helper.pid()) + "-TCP-" + std::to_string(dual) + "-::-");
    EXPECT_EQ(got[3].id(),
              std::to_string(helper.pid()) + "-TCP-" + std::to_string(dual) + "-0.0.0.0-");
}

class PortScannerFamilyTest : public ::testing::TestWithParam<const char*>
{};

TEST_P(PortScannerFamilyTest, EstablishedPairAndUdpSockets)
{
    const std::string address = GetParam();
    HelperProcess helper({"tcp-pair", address, "udp-connect", address, "udp-bind", address});
    const auto process = helperProcess(helper.pid());
    const auto pair = helper.ports("tcp-pair");
    const auto udpPair = helper.ports("udp-connect");
    const std::vector<PortInfo> expected = {
        record(pair[0], tcp, SocketState::listen, address, std::nullopt, process),
        record(pair[1], tcp, SocketState::established, address, address, process),
        record(pair[0], tcp, SocketState::established, address, address, process),
        record(udpPair[0], udp, SocketState::other, address, std::nullopt, process),
        record(udpPair[1], udp, SocketState::other, address, address, process),
        record(helper.ports("udp-bind")[0], udp, SocketState::other, address, std::nullopt,
               process),
    };
    EXPECT_EQ(scanPid(helper.pid()), expected);
}

INSTANTIATE_TEST_SUITE_P(Loopback, PortScannerFamilyTest, ::testing::Values("127.0.0.1", "::1"));

TEST(PortScannerTest, IpV4MappedAddressesKeepTheirIpV6Form)
{
    HelperProcess helper({"tcp-pair-mapped"});
    const auto process = helperProcess(helper.pid());
    const auto ports = helper.ports("tcp-pair-mapped");
    const std::vector<PortInfo> expected = {
        record(ports[0], tcp, SocketState::listen, "::", std::nullopt, process),
        record(ports[1], tcp, SocketState::established, "127.0.0.1", "127.0.0.1", process),
        record(ports[0], tcp, SocketState::established, "::ffff:127.0.0.1", "::ffff:127.0.0.1",
               process),
    };
    EXPECT_EQ(scanPid(helper.pid()), expected);
}

TEST(PortScannerTest, ClosingConnectionStates)
{
    // The client shuts down its sending side: it ends in FIN_WAIT2 (other), the accepted end
    // in CLOSE_WAIT.
    HelperProcess helper({"tcp-half-close", "127.0.0.1"});
    const auto process = helperProcess(helper.pid());
    const auto ports = helper.ports("tcp-half-close");
    const std::vector<PortInfo> expected = {
        record(ports[0], tcp, SocketState::listen, "127.0.0.1", std::nullopt, process),
        record(ports[1], tcp, SocketState::other, "127.0.0.1", "127.0.0.1", process),
        record(ports[0], tcp, SocketState::closeWait, "127.0.0.1", "127.0.0.1", process),
    };
    EXPECT_EQ(scanPidUntil(helper.pid(), expected), expected);
}

TEST(PortScannerTest, DuplicatedDescriptorIsOneRecordAndUnboundSocketsNone)
{
    HelperProcess helper({"tcp-unbound", "tcp-listen", "127.0.0.1", "dup", "udp-unbound"});
    const std::vector<PortInfo> expected = {record(helper.ports("tcp-listen")[0], tcp,
                                                   SocketState::listen, "127.0.0.1", std::nullopt,
                                                   helperProcess(helper.pid()))};
    EXPECT_EQ(scanPid(helper.pid()), expected);
}

TEST(PortScannerTest, AcceptedEndsWithEqualIdsAreOneRecord)
{
    HelperProcess helper({"tcp-accept-two", "::1"});
    const auto process = helperProcess(helper.pid());
    const auto ports = helper.ports("tcp-accept-two");
    const std::vector<PortInfo> expected = {
        record(ports[0], tcp, SocketState::listen, "::1", std::nullopt, process),
        record(ports[1], tcp, SocketState::established, "::1", "::1", process),
        record(ports[2], tcp, SocketState::established, "::1", "::1", process),
        record(ports[0], tcp, SocketState::established, "::1", "::1", process),
    };
    EXPECT_EQ(scanPid(helper.pid()), expected);
}

TEST(PortScannerTest, SocketSharedWithChildIsOneRecordPerProcess)
{
    HelperProcess helper({"tcp-listen", "127.0.0.1", "fork"});
    const pid_t child = helper.value("fork");
    const std::uint16_t port = helper.ports("tcp-listen")[0];
    const auto all = scanAll();
    const auto parentRecords = recordsOf(all, helper.pid());
    const auto childRecords = recordsOf(all, child);
    ASSERT_EQ(parentRecords.size(), 1U);
    ASSERT_EQ(childRecords.size(), 1U);
    EXPECT_EQ(parentRecords[0].port, port);
    EXPECT_EQ(childRecords[0].port, port);
    EXPECT_NE(parentRecords[0].id(), childRecords[0].id());
}

TEST(PortScannerTest, WholeScanIsInProcessIdOrderAndKeepsTheRecordInvariants)
{
    HelperProcess first({"tcp-listen", "127.0.0.1", "udp-connect", "::1"});
    HelperProcess second({"tcp-pair", "::1"});
    const auto all = scanAll();
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const PortInfo& a, const PortInfo& b) {
        return a.process->id < b.process->id;
    }));
    std::set<std::string> ids;
    for (const PortInfo& p : all) {
        EXPECT_TRUE(ids.insert(p.id()).second) << "duplicate id " << p.id();
        EXPECT_NE(p.port, 0);
        EXPECT_GT(p.process->id, 0);
        if (p.transportProtocol == udp) {
            EXPECT_EQ(p.state, SocketState::other);
        }
        if (p.remoteAddress) {
            EXPECT_FALSE(p.remoteAddress->empty());
        }
        EXPECT_EQ(toValidUtf8(p.process->name), p.process->name);
        EXPECT_FALSE(p.process->user);
    }
    EXPECT_EQ(recordsOf(all, first.pid()).size(), 3U);
    EXPECT_EQ(recordsOf(all, second.pid()).size(), 3U);
}

// A scratch folder removed at the end of the test.
struct TempDir
{
    fs::path path;
    TempDir()
    {
        char pattern[] = "/tmp/wharvel-scanner-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

TEST(PortScannerTest, ProcessNames)
{
    TempDir dir;
    const std::string longName = "scanner-helper-with-a-long-name";
    // Run under a symlink named longName: comm is cut to 15 bytes, the executable keeps the
    // helper's own name, and argv[0] gives the long name back.
    const fs::path link = dir.path / longName;
    fs::create_symlink(canonicalHelperPath(), link);
    // A copy named longName run with a short argv[0]: the executable gives the long name.
    const fs::path copy = dir.path / "copies" / longName;
    fs::create_directories(copy.parent_path());
    fs::copy_file(canonicalHelperPath(), copy);
    fs::permissions(copy, fs::perms::owner_all);
    // A hostile name: an escape sequence, a newline and a byte that is not UTF-8.
    const std::string hostileBytes = "a\x1b[31mb\nc\xff";

    struct Case
    {
        const char* what;
        std::vector<std::string> steps;
        std::string executable;
        std::string argv0;
        std::string expectedName;
        std::string expectedPath;
    };
    const std::vector<Case> cases = {
        {"long name from argv[0]",
         {},
         link.string(),
         link.string(),
         longName,
         canonicalHelperPath()},
        {"long name from the executable", {}, copy.string(), "short", longName, copy.string()},
        {"renamed to a 15-byte name matching nothing",
         {"name", "61626364656667686970717273747576"}, // "abcdefghipqrstuv", cut to 15
         socketHelperPath(),
         "",
         "abcdefghipqrstu",
         canonicalHelperPath()},
        {"hostile name",
         {"name", "611b5b33316d620a63ff"},
         socketHelperPath(),
         "",
         "a\x1b[31mb\nc\xEF\xBF\xBD",
         canonicalHelperPath()},
    };
    ASSERT_EQ(toValidUtf8(hostileBytes), cases[3].expectedName);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> steps = c.steps;
        steps.insert(steps.end(), {"tcp-listen", "127.0.0.1"});
        HelperProcess helper(steps, c.executable, c.argv0);
        const auto got = scanPid(helper.pid());
        ASSERT_EQ(got.size(), 1U);
        EXPECT_EQ(got[0].process, helperProcess(helper.pid(), c.expectedName, c.expectedPath));
    }
}

TEST(PortScannerTest, NameRuleExpandsOnlyCutNames)
{
    using procfs::expandProcessName;
    const std::string cut = "scanner-helper-"; // 15 bytes
    EXPECT_EQ(expandProcessName(cut, "/usr/bin/scanner-helper-long", ""), "scanner-helper-long");
    EXPECT_EQ(expandProcessName(cut, "/usr/bin/scanner-helper-long (deleted)", ""),
              "scanner-helper-long");
    EXPECT_EQ(expandProcessName(cut, "/usr/bin/other", "/opt/scanner-helper-x"),
              "scanner-helper-x");
    EXPECT_EQ(expandProcessName(cut, std::nullopt, "scanner-helper-y --flag"),
              "scanner-helper-y --flag");
    EXPECT_EQ(expandProcessName(cut, "/usr/bin/other", "other"), cut);
    EXPECT_EQ(expandProcessName("short", "/usr/bin/shortened", "shortened"), "short");
}

TEST(PortScannerTest, UnreadableProcRootIsTheOneError)
{
    TempDir dir;
    const fs::path file = dir.path / "file";
    std::ofstream(file) << "not a folder";
    const fs::path empty = dir.path / "empty";
    fs::create_directories(empty);
    const fs::path fake = dir.path / "fake";
    // Numeric entries that are no processes: nothing to read, but no error.
    fs::create_directories(fake / "123");
    fs::create_directories(fake / "456" / "fd");
    std::ofstream(fake / "789") << "";

    struct Case
    {
        fs::path root;
        bool fails;
    };
    for (const Case& c : std::vector<Case>{
             {dir.path / "missing", true}, {file, true}, {empty, false}, {fake, false}}) {
        SCOPED_TRACE(c.root.string());
        for (auto source : {SocketTableSource::automatic, SocketTableSource::procNet}) {
            PortScanner scanner(PortScannerOptions{c.root.string(), source, 0});
            const PortScanOutcome outcome = scanner.scanLocalPorts();
            if (c.fails) {
                ASSERT_FALSE(outcome);
                EXPECT_EQ(outcome.error(), PortScanError::failedToListPIDs);
                EXPECT_EQ(description(outcome.error()), "Unable to read process information");
            } else {
                ASSERT_TRUE(outcome);
                EXPECT_TRUE(outcome->empty());
            }
        }
    }
}

// Takes every free descriptor below a limit of 64 but `spare`; they stay taken, in a child
// process that exits after the test's body.
bool takeAllDescriptorsBut(int spare)
{
    const rlimit limit{64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    if (errno != EMFILE || taken.size() < static_cast<std::size_t>(spare))
        return false;
    for (int i = 0; i < spare; ++i) {
        ::close(taken.back());
        taken.pop_back();
    }
    return true;
}

// Out of descriptors, the scan cannot look at the processes: that is an error of its own,
// never an empty or partial list. The scan runs out at the proc root or at its listing here;
// the readers of the walk are checked below.
TEST(PortScannerTest, RunningOutOfDescriptorsIsAnErrorNotAnEmptyList)
{
    HelperProcess helper({"tcp-listen", "127.0.0.1"});
    for (const int spare : {0, 1}) {
        const int result = test::runInChild([spare] {
            if (!takeAllDescriptorsBut(spare))
                return 100;
            for (auto source : {SocketTableSource::automatic, SocketTableSource::procNet}) {
                PortScanner scanner(PortScannerOptions{"/proc", source, 1});
                const PortScanOutcome outcome = scanner.scanLocalPorts();
                if (outcome || outcome.error() != PortScanError::outOfDescriptors)
                    return 1;
            }
            return 0;
        });
        EXPECT_EQ(result, 0) << spare << " spare descriptors";
    }
    EXPECT_EQ(description(PortScanError::outOfDescriptors),
              "Unable to read process information: too many open files");
}

// A process whose descriptor table or name cannot be opened for want of descriptors would
// drop out of the list; the readers say so instead of answering "nothing".
TEST(PortScannerTest, WalkReadersReportADescriptorShortage)
{
    HelperProcess helper({"tcp-listen", "127.0.0.1"});
    const pid_t pid = helper.pid();
    const int result = test::runInChild([pid] {
        const detail::UniqueFd root = procfs::openRoot("/proc");
        // A process that is simply gone raises nothing.
        procfs::DescriptorShortage gone;
        if (!procfs::socketInodes(root.get(), INT_MAX, &gone).empty() || gone.raised())
            return 1;
        if (!root || !takeAllDescriptorsBut(0))
            return 100;
        procfs::DescriptorShortage fdTable;
        procfs::DescriptorShortage name;
        const bool empty = procfs::socketInodes(root.get(), pid, &fdTable).empty() &&
                           !procfs::readProcess(root.get(), pid, &name);
        return empty && fdTable.raised() && name.raised() ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
}

TEST(PortScannerTest, NetlinkAndProcNetSourcesAgree)
{
    detail::SocketTable table;
    const auto refused = detail::readNetlinkSocketTable(table);
    if (!refused.empty())
        GTEST_SKIP() << "the kernel refuses sock_diag dumps here";

    HelperProcess helper({"tcp-listen",
                          "127.0.0.1",
                          "tcp-listen",
                          "::1",
                          "dual-listen",
                          "tcp-pair",
                          "127.0.0.1",
                          "tcp-pair",
                          "::1",
                          "tcp-pair-mapped",
                          "udp-connect",
                          "127.0.0.1",
                          "udp-connect",
                          "::1",
                          "udp-bind",
                          "::",
                          "udp-bind",
                          "0.0.0.0",
                          "tcp-half-close",
                          "::1"});
    const auto byNetlink = [&](unsigned threads) {
        return scanPid(helper.pid(), {"/proc", SocketTableSource::netlink, threads});
    };
    const auto byProcNet = [&](unsigned threads) {
        return scanPid(helper.pid(), {"/proc", SocketTableSource::procNet, threads});
    };
    const auto reference = byNetlink(1);
    EXPECT_EQ(reference.size(), 22U);
    // The half-closed pair may still be settling; compare until a generous deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<PortInfo> netlink, procNet, automatic, manyThreads;
    do {
        netlink = byNetlink(1);
        procNet = byProcNet(2);
        automatic = scanPid(helper.pid());
        manyThreads = byNetlink(8);
    } while ((netlink != procNet || netlink != automatic || netlink != manyThreads) &&
             std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(netlink, procNet);
    EXPECT_EQ(netlink, automatic);
    EXPECT_EQ(netlink, manyThreads);
}

TEST(PortScannerTest, ProcessesExitingDuringScansContributeNothingBogus)
{
    const std::string path = canonicalHelperPath();
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::set<pid_t> spawned;
    // Keeps up to eight helpers alive at a time, each exiting on its own 0 to 200 ms after it
    // opened its sockets, so scans keep meeting processes that vanish under them.
    std::thread churn([&] {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        std::set<pid_t> running;
        unsigned round = 0;
        while (!stop.load() || !running.empty()) {
            for (auto it = running.begin(); it != running.end();) {
                const pid_t done = waitpid(*it, nullptr, WNOHANG);
                it =
                    done == *it || (done < 0 && errno != EINTR) ? running.erase(it) : std::next(it);
            }
            if (!stop.load() && running.size() < 8) {
                std::string linger = std::to_string((round++ % 21) * 10);
                char* argv[] = {const_cast<char*>(path.c_str()),
                                const_cast<char*>("tcp-listen"),
                                const_cast<char*>("127.0.0.1"),
                                const_cast<char*>("udp-bind"),
                                const_cast<char*>("::1"),
                                const_cast<char*>("linger"),
                                linger.data(),
                                nullptr};
                pid_t pid;
                if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) == 0) {
                    running.insert(pid);
                    const std::lock_guard lock(mutex);
                    spawned.insert(pid);
                }
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        posix_spawn_file_actions_destroy(&actions);
    });

    // At least two seconds and five scans; on a busy machine longer, until scans have met some
    // helpers, or this test would prove nothing.
    std::size_t seen = 0;
    std::size_t scanCount = 0;
    bool allSucceeded = true;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if ((elapsed > std::chrono::seconds(2) && scanCount >= 5 && seen > 0) ||
            elapsed > std::chrono::seconds(90))
            break;
        PortScanner scanner;
        PortScanOutcome outcome = scanner.scanLocalPorts();
        ++scanCount;
        if (!outcome) {
            allSucceeded = false;
            break;
        }
        std::set<pid_t> known;
        {
            const std::lock_guard lock(mutex);
            known = spawned;
        }
        for (const PortInfo& p : *outcome) {
            if (!known.count(p.process->id))
                continue;
            // Right after posix_spawn a child may still be a copy of this test process.
            EXPECT_FALSE(p.process->name.empty());
            if (p.process->name != "scanner_helper")
                continue;
            // A record of a short-lived helper must be whole: never a nameless or pathless one.
            ++seen;
            EXPECT_EQ(p.process, helperProcess(p.process->id));
            EXPECT_NE(p.port, 0);
        }
    }
    stop = true;
    churn.join();
    EXPECT_TRUE(allSucceeded) << "a scan failed while processes exited";
    // Helpers live long enough that scans meet them; otherwise this test proved nothing.
    EXPECT_GT(seen, 0U);
}

} // namespace
} // namespace wharvel
