// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/PortScanner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "models/Utf8.h"
#include "services/UserNames.h"
#include "services/linux/Cgroups.h"
#include "services/linux/NetworkNamespaces.h"
#include "services/linux/ProcFs.h"
#include "services/linux/SocketTable.h"
#include "support/ChildProcess.h"
#include "support/ForkedChild.h"
#include "support/ModelPrinters.h"
#include "support/NamespacedListener.h"
#include "support/Sanitizers.h"
#include "support/SocketHelperProcess.h"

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
                 [&](const PortInfo& p) { return p.process && p.process->id == pid; });
    return mine;
}

// What the kernel counts as the sockets live: traffic figures, which only netlink gives and
// which tests/connections checks on its own.
PortInfo withoutFigures(PortInfo record)
{
    record.bytesSent.reset();
    record.bytesReceived.reset();
    record.rttMicroseconds.reset();
    return record;
}

// Inodes are the kernel's choice: every socket a process holds has one, and then the test
// compares everything else but the traffic figures.
std::vector<PortInfo> withoutInodes(std::vector<PortInfo> records)
{
    for (PortInfo& p : records) {
        EXPECT_NE(p.inode, 0U) << p.id();
        p.inode = 0;
        p = withoutFigures(std::move(p));
    }
    return records;
}

std::vector<PortInfo> scanPid(pid_t pid, PortScannerOptions options = {})
{
    return withoutInodes(recordsOf(scanAll(std::move(options)), pid));
}

// The records without a process that have this id. A record's id tells its connection apart
// from every other: other programs may use the same port number elsewhere, and a client port
// may serve several connections to different peers.
std::vector<PortInfo> unclaimedWithId(const std::vector<PortInfo>& all, const std::string& id)
{
    std::vector<PortInfo> found;
    std::copy_if(all.begin(), all.end(), std::back_inserter(found),
                 [&](const PortInfo& p) { return !p.process && p.id() == id; });
    return found;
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

// The helpers sit in this test's cgroup, so their identity is the one it names.
ProcessIdentity ownIdentity()
{
    std::ifstream file("/proc/self/cgroup");
    std::stringstream text;
    text << file.rdbuf();
    return cgroups::parse(text.str());
}

PortProcess helperProcess(pid_t pid, std::string name = "socket_helper",
                          std::optional<std::string> path = {})
{
    return PortProcess{pid, std::move(name), path ? std::move(path) : canonicalHelperPath(),
                       std::nullopt, ownIdentity()};
}

// The helpers run as the test does: their sockets are owned by this user.
std::uint32_t ownUid()
{
    return static_cast<std::uint32_t>(::geteuid());
}

std::optional<std::string> ownUserName()
{
    return userName(ownUid());
}

struct Peer
{
    std::string address;
    std::uint16_t port;
};

PortInfo record(std::uint16_t port, TransportProtocol protocol, SocketState state,
                std::string local, std::optional<Peer> remote, PortProcess process)
{
    PortInfo info{port, protocol, state, std::move(local), std::nullopt, std::move(process)};
    if (remote) {
        info.remoteAddress = remote->address;
        info.remotePort = remote->port;
    }
    info.uid = ownUid();
    info.user = ownUserName();
    return info;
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
        record(pair[1], tcp, SocketState::established, address, Peer{address, pair[0]}, process),
        record(pair[0], tcp, SocketState::established, address, Peer{address, pair[1]}, process),
        record(udpPair[0], udp, SocketState::other, address, std::nullopt, process),
        record(udpPair[1], udp, SocketState::other, address, Peer{address, udpPair[0]}, process),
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
        record(ports[1], tcp, SocketState::established, "127.0.0.1", Peer{"127.0.0.1", ports[0]},
               process),
        record(ports[0], tcp, SocketState::established, "::ffff:127.0.0.1",
               Peer{"::ffff:127.0.0.1", ports[1]}, process),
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
        record(ports[1], tcp, SocketState::other, "127.0.0.1", Peer{"127.0.0.1", ports[0]},
               process),
        record(ports[0], tcp, SocketState::closeWait, "127.0.0.1", Peer{"127.0.0.1", ports[1]},
               process),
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

TEST(PortScannerTest, ConnectionsFromOnePeerAddressStayApartWithTheirStates)
{
    // Two clients from the same address; the first hangs up. The server's two ends differ
    // only in their peer port: one is in CLOSE_WAIT, a leak's signature, and must not hide
    // behind the established one. The first client's end is closed by its holder and
    // lingers in FIN_WAIT2 as an orphan: no process, but still its owner's.
    HelperProcess helper({"tcp-accept-two-hangup", "::1"});
    const auto process = helperProcess(helper.pid());
    const auto ports = helper.ports("tcp-accept-two-hangup");
    const std::vector<PortInfo> expected = {
        record(ports[0], tcp, SocketState::listen, "::1", std::nullopt, process),
        record(ports[2], tcp, SocketState::established, "::1", Peer{"::1", ports[0]}, process),
        record(ports[0], tcp, SocketState::closeWait, "::1", Peer{"::1", ports[1]}, process),
        record(ports[0], tcp, SocketState::established, "::1", Peer{"::1", ports[2]}, process),
    };
    const auto got = scanPidUntil(helper.pid(), expected);
    EXPECT_EQ(got, expected);
    ASSERT_EQ(got.size(), 4U);
    EXPECT_EQ(got[2].id(), std::to_string(helper.pid()) + "-TCP-" + std::to_string(ports[0]) +
                               "-::1-::1-" + std::to_string(ports[1]));
    EXPECT_NE(got[2].id(), got[3].id());

    PortInfo orphan =
        record(ports[1], tcp, SocketState::other, "::1", Peer{"::1", ports[0]}, process);
    orphan.process.reset();
    EXPECT_EQ(orphan.id(),
              "s0-TCP-" + std::to_string(ports[1]) + "-::1-::1-" + std::to_string(ports[0]));
    // Usually the orphan is a kernel mini-socket without figures, but one that took the ACK of
    // its FIN while its lock was held stays a full socket, with tcp_info, for a while.
    std::vector<PortInfo> orphans = unclaimedWithId(scanAll(), orphan.id());
    for (PortInfo& p : orphans)
        p = withoutFigures(std::move(p));
    EXPECT_EQ(orphans, std::vector<PortInfo>{orphan});
}

TEST(PortScannerTest, SocketsNoUserHoldsAreListedWithoutProcessOrOwner)
{
    // A TIME_WAIT socket, and a connection request the server has not completed yet (listed
    // as SYN_RECV, state other): the kernel keeps both for no process and no user.
    HelperProcess helper({"tcp-time-wait", "127.0.0.1", "tcp-pending", "::1"});
    const auto timeWaitPorts = helper.ports("tcp-time-wait");
    const auto pendingPorts = helper.ports("tcp-pending");
    PortInfo timeWait{timeWaitPorts[1], tcp,         SocketState::timeWait,
                      "127.0.0.1",      "127.0.0.1", std::nullopt};
    timeWait.remotePort = timeWaitPorts[0];
    PortInfo pending{pendingPorts[0], tcp, SocketState::other, "::1", "::1", std::nullopt};
    pending.remotePort = pendingPorts[1];
    EXPECT_EQ(timeWait.id(), "s0-TCP-" + std::to_string(timeWaitPorts[1]) +
                                 "-127.0.0.1-127.0.0.1-" + std::to_string(timeWaitPorts[0]));
    EXPECT_EQ(pending.id(), "s0-TCP-" + std::to_string(pendingPorts[0]) + "-::1-::1-" +
                                std::to_string(pendingPorts[1]));
    // The server's close reaches the client asynchronously.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<PortInfo> all, gotTimeWait, gotPending;
    do {
        all = scanAll();
        gotTimeWait = unclaimedWithId(all, timeWait.id());
        gotPending = unclaimedWithId(all, pending.id());
    } while ((gotTimeWait != std::vector<PortInfo>{timeWait} ||
              gotPending != std::vector<PortInfo>{pending}) &&
             std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(gotTimeWait, std::vector<PortInfo>{timeWait});
    EXPECT_EQ(gotPending, std::vector<PortInfo>{pending});
    // The listeners and the pending client's end are the helper's.
    const auto process = helperProcess(helper.pid());
    EXPECT_EQ(
        withoutInodes(recordsOf(all, helper.pid())),
        (std::vector<PortInfo>{
            record(timeWaitPorts[0], tcp, SocketState::listen, "127.0.0.1", std::nullopt, process),
            record(pendingPorts[0], tcp, SocketState::listen, "::1", std::nullopt, process),
            record(pendingPorts[1], tcp, SocketState::established, "::1",
                   Peer{"::1", pendingPorts[0]}, process),
        }));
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

constexpr uid_t nobody = 65534;

// What a scan run as `nobody` saw of the given sockets (ids without their owner part), one line
// per record: "<id> <uid or -> <user or -> <pid or -> <inode> <state>". The first line is the
// port of a listener the scanning process opened itself after dropping root, and its record
// follows.
std::vector<std::string> scanAsNobody(const std::vector<std::string>& idTails)
{
    test::ForkedChild child([&idTails](int report) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            return 100;
        const int own = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (own < 0 || ::bind(own, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(own, 1) != 0 ||
            ::getsockname(own, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return 101;
        const std::uint16_t ownPort = ntohs(address.sin_port);
        PortScanner scanner;
        const PortScanOutcome outcome = scanner.scanLocalPorts();
        if (!outcome)
            return 102;
        std::vector<std::string> tails = idTails;
        tails.push_back("-TCP-" + std::to_string(ownPort) + "-127.0.0.1-");
        std::string out = std::to_string(ownPort) + "\n";
        for (const PortInfo& p : *outcome) {
            const std::string id = p.id();
            if (std::none_of(tails.begin(), tails.end(),
                             [&](const std::string& tail) { return id.ends_with(tail); }))
                continue;
            out += p.id() + " " + (p.uid ? std::to_string(*p.uid) : "-") + " " +
                   p.user.value_or("-") + " " + (p.process ? std::to_string(p.process->id) : "-") +
                   " " + std::to_string(p.inode) + " " + std::string(rawValue(p.state)) + "\n";
        }
        return test::writeAll(report, out) ? 0 : 103;
    });
    const std::string text = child.receiveAll();
    const int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(PortScannerTest, AnotherUsersSocketsAreListedWithTheirOwnerAndNoProcess)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the sockets must belong to another user than the scanner";
    // The helper runs as root; the scan runs as nobody, who may not read root's descriptors.
    HelperProcess root({"tcp-listen", "127.0.0.1", "tcp-pair", "::1"});
    const std::uint16_t listener = root.ports("tcp-listen")[0];
    const auto pair = root.ports("tcp-pair");
    const std::vector<PortInfo> asRoot = scanAll();
    const auto inodeOf = [&](std::uint16_t port, SocketState state) -> std::uint64_t {
        for (const PortInfo& p : recordsOf(asRoot, root.pid()))
            if (p.port == port && p.state == state)
                return p.inode;
        ADD_FAILURE() << "root's own scan lacks port " << port;
        return 0;
    };

    const std::string p0 = std::to_string(pair[0]);
    const std::string p1 = std::to_string(pair[1]);
    const auto lines =
        scanAsNobody({"-TCP-" + std::to_string(listener) + "-127.0.0.1-", "-TCP-" + p0 + "-::1-",
                      "-TCP-" + p1 + "-::1-::1-" + p0, "-TCP-" + p0 + "-::1-::1-" + p1});
    ASSERT_FALSE(lines.empty());
    const std::string ownPort = lines[0];
    const auto owned = [](std::uint64_t inode, const std::string& rest, const char* state) {
        return "s" + std::to_string(inode) + "-TCP-" + rest + " 0 root - " + std::to_string(inode) +
               " " + state;
    };
    std::vector<std::string> expected = {
        owned(inodeOf(listener, SocketState::listen), std::to_string(listener) + "-127.0.0.1-",
              "LISTEN"),
        owned(inodeOf(pair[0], SocketState::listen), p0 + "-::1-", "LISTEN"),
        owned(inodeOf(pair[1], SocketState::established), p1 + "-::1-::1-" + p0, "ESTABLISHED"),
        owned(inodeOf(pair[0], SocketState::established), p0 + "-::1-::1-" + p1, "ESTABLISHED"),
    };
    std::vector<std::string> unattributed;
    std::vector<std::string> own;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].find("-TCP-" + ownPort + "-") != std::string::npos)
            own.push_back(lines[i]);
        else
            unattributed.push_back(lines[i]);
    }
    // The scanner's own listener has its process and its owner's name.
    ASSERT_EQ(own.size(), 1U);
    EXPECT_THAT(own[0], testing::MatchesRegex("[0-9]+-TCP-" + ownPort +
                                              "-127\\.0\\.0\\.1- 65534 nobody [0-9]+ [0-9]+ "
                                              "LISTEN"));
    std::sort(expected.begin(), expected.end());
    std::sort(unattributed.begin(), unattributed.end());
    EXPECT_EQ(unattributed, expected);
}

// A socket of the kernel's table as a record shows it, without the process.
struct TableKey
{
    std::uint64_t inode;
    std::uint16_t port;
    TransportProtocol protocol;
    std::string local;
    std::optional<std::string> remote;
    std::optional<std::uint16_t> remotePort;

    auto operator<=>(const TableKey&) const = default;
};

std::string text(std::uint8_t family, const std::array<unsigned char, 16>& address)
{
    char buffer[INET6_ADDRSTRLEN];
    return inet_ntop(family, address.data(), buffer, sizeof buffer);
}

std::set<TableKey> readTable()
{
    detail::SocketTable table;
    if (!detail::readNetlinkSocketTable(table).empty())
        ADD_FAILURE() << "the kernel refuses sock_diag dumps here";
    std::set<TableKey> keys;
    for (const detail::SocketEntry& e : table.entries()) {
        if (e.localPort == 0)
            continue;
        TableKey key{e.inode, e.localPort, e.protocol, text(e.family, e.localAddress), {}, {}};
        if (e.remotePort != 0) {
            key.remote = text(e.family, e.remoteAddress);
            key.remotePort = e.remotePort;
        }
        keys.insert(std::move(key));
    }
    return keys;
}

TEST(PortScannerTest, WholeScanListsEveryTableSocketAndKeepsTheRecordInvariants)
{
    HelperProcess first({"tcp-listen", "127.0.0.1", "udp-connect", "::1"});
    HelperProcess second({"tcp-pair", "::1", "tcp-time-wait", "127.0.0.1"});
    const std::set<TableKey> before = readTable();
    const auto all = scanAll();
    const std::set<TableKey> after = readTable();

    // Records with a process first, in pid order; then those without.
    const auto withoutProcess =
        std::find_if(all.begin(), all.end(), [](const PortInfo& p) { return !p.process; });
    EXPECT_TRUE(
        std::all_of(withoutProcess, all.end(), [](const PortInfo& p) { return !p.process; }));
    EXPECT_TRUE(
        std::is_sorted(all.begin(), withoutProcess, [](const PortInfo& a, const PortInfo& b) {
            return a.process->id < b.process->id;
        }));
    std::set<std::string> ids;
    std::set<TableKey> listed;
    for (const PortInfo& p : all) {
        SCOPED_TRACE(p.id());
        EXPECT_TRUE(ids.insert(p.id()).second) << "duplicate id";
        EXPECT_NE(p.port, 0);
        EXPECT_EQ(p.remotePort.has_value(), p.remoteAddress.has_value());
        if (p.transportProtocol == udp) {
            EXPECT_EQ(p.state, SocketState::other);
        }
        if (p.remoteAddress) {
            EXPECT_FALSE(p.remoteAddress->empty());
            EXPECT_NE(*p.remotePort, 0);
        }
        if (p.user) {
            EXPECT_TRUE(p.uid.has_value());
            EXPECT_EQ(p.user, userName(*p.uid));
        }
        // Only sockets no descriptor holds may lack an owner, and they are TCP.
        if (!p.uid) {
            EXPECT_EQ(p.inode, 0U);
            EXPECT_EQ(p.transportProtocol, tcp);
        }
        if (p.process) {
            EXPECT_GT(p.process->id, 0);
            EXPECT_NE(p.inode, 0U);
            EXPECT_TRUE(p.uid.has_value());
            EXPECT_EQ(toValidUtf8(p.process->name), p.process->name);
            EXPECT_FALSE(p.process->user);
        }
        listed.insert(TableKey{p.inode, p.port, p.transportProtocol, p.localAddress,
                               p.remoteAddress, p.remotePort});
    }
    EXPECT_EQ(recordsOf(all, first.pid()).size(), 3U);
    EXPECT_EQ(recordsOf(all, second.pid()).size(), 4U);

    // Every socket the table held before and after the scan is in it.
    std::size_t stable = 0;
    for (const TableKey& key : before) {
        if (!after.count(key))
            continue;
        ++stable;
        EXPECT_TRUE(listed.count(key)) << key.port << " " << key.local << " inode " << key.inode;
    }
    EXPECT_GE(stable, 8U);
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
                continue;
            }
            ASSERT_TRUE(outcome);
            // No process to read: netlink's sockets are all listed without one, and a root
            // without net/ files has no table at all.
            if (source == SocketTableSource::procNet) {
                EXPECT_TRUE(outcome->empty());
            }
            EXPECT_TRUE(std::none_of(outcome->begin(), outcome->end(),
                                     [](const PortInfo& p) { return p.process.has_value(); }));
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
    WHARVEL_SKIP_WITHOUT_SPARE_DESCRIPTORS();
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
                          "::1",
                          "tcp-time-wait",
                          "127.0.0.1",
                          "tcp-accept-two-hangup",
                          "::1",
                          "tcp-pending",
                          "127.0.0.1"});
    // The helper's records, then its TIME_WAIT socket and its orphan, which no process holds.
    const auto timeWait = helper.ports("tcp-time-wait");
    const auto hangup = helper.ports("tcp-accept-two-hangup");
    const auto pending = helper.ports("tcp-pending");
    const std::vector<std::string> unclaimedIds = {
        "s0-TCP-" + std::to_string(timeWait[1]) + "-127.0.0.1-127.0.0.1-" +
            std::to_string(timeWait[0]),
        "s0-TCP-" + std::to_string(hangup[1]) + "-::1-::1-" + std::to_string(hangup[0]),
        "s0-TCP-" + std::to_string(pending[0]) + "-127.0.0.1-127.0.0.1-" +
            std::to_string(pending[1])};
    const auto scanHelper = [&](PortScannerOptions options) {
        const std::vector<PortInfo> all = scanAll(std::move(options));
        std::vector<PortInfo> found = withoutInodes(recordsOf(all, helper.pid()));
        for (const std::string& id : unclaimedIds) {
            for (const PortInfo& p : unclaimedWithId(all, id))
                found.push_back(withoutFigures(p));
        }
        return found;
    };
    const auto byNetlink = [&](unsigned threads) {
        return scanHelper({"/proc", SocketTableSource::netlink, threads});
    };
    const auto byProcNet = [&](unsigned threads) {
        return scanHelper({"/proc", SocketTableSource::procNet, threads});
    };
    // The closing sockets may still be settling; compare until a generous deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<PortInfo> netlink, procNet, automatic, manyThreads;
    do {
        netlink = byNetlink(1);
        procNet = byProcNet(2);
        automatic = scanHelper({});
        manyThreads = byNetlink(8);
    } while ((netlink.size() != 32 || netlink != procNet || netlink != automatic ||
              netlink != manyThreads) &&
             std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(netlink.size(), 32U);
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
            if (!p.process || !known.count(p.process->id))
                continue;
            // Right after posix_spawn a child may still be a copy of this test process.
            EXPECT_FALSE(p.process->name.empty());
            if (p.process->name != "socket_helper")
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

// Sockets of other network namespaces: a named one (as `ip netns` names it) and an unnamed
// one (a container's), both listening on the same port, which the test's own namespace uses
// too. Every source of the table lists them alike.
class PortScannerNamespacesTest : public ::testing::TestWithParam<SocketTableSource>
{};

TEST_P(PortScannerNamespacesTest, OtherNamespacesAreListedTaggedOnlyWhenAsked)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: entering another network namespace takes CAP_SYS_ADMIN";
    const std::string name = "wharvel-scan-" + std::to_string(::getpid());
    test::NamespacedListener named(name);
    ASSERT_EQ(named.failure(), "");
    const std::uint16_t port = named.port();
    test::NamespacedListener unnamed(std::nullopt, port);
    ASSERT_EQ(unnamed.failure(), "");
    // The test's own listener on the same port, in its own namespace; made after the children,
    // which would otherwise hold it too.
    const int own = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(own, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ASSERT_EQ(::bind(own, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    ASSERT_EQ(::listen(own, 4), 0);

    PortScannerOptions options;
    options.socketTable = GetParam();
    options.allNamespaces = true;
    const std::vector<PortInfo> all = scanAll(options);

    struct Case
    {
        const char* what;
        pid_t pid;
        std::optional<std::string> netns;
        std::size_t sockets;
    };
    const Case cases[] = {
        {"own", ::getpid(), std::nullopt, 1},
        {"named", named.pid(), name, 2},
        {"unnamed", unnamed.pid(), "net:[" + std::to_string(unnamed.namespaceInode()) + "]", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PortInfo> mine;
        for (const PortInfo& p : recordsOf(all, c.pid)) {
            if (p.port == port)
                mine.push_back(p);
        }
        ASSERT_EQ(mine.size(), c.sockets);
        EXPECT_EQ(mine[0].transportProtocol, tcp);
        EXPECT_EQ(mine[0].state, SocketState::listen);
        for (const PortInfo& p : mine) {
            EXPECT_EQ(p.localAddress, "127.0.0.1");
            EXPECT_EQ(p.uid, ownUid());
            ASSERT_EQ(p.netns.get() != nullptr, c.netns.has_value()) << p.id();
            if (c.netns) {
                EXPECT_EQ(p.netns->name, *c.netns);
                EXPECT_EQ(p.netns->container, std::nullopt);
                // One tag per namespace, shared by its records.
                EXPECT_EQ(p.netns.pointer(), mine[0].netns.pointer());
                EXPECT_EQ(p.id(), std::to_string(c.pid) + "-" +
                                      std::string(rawValue(p.transportProtocol)) + "-" +
                                      std::to_string(port) + "-127.0.0.1-@" + *c.netns);
            }
        }
    }
    // Ids stay unique though three namespaces hold the same ends.
    std::set<std::string> ids;
    for (const PortInfo& p : all)
        EXPECT_TRUE(ids.insert(p.id()).second) << p.id();

    // Without being asked, the scan keeps to its own namespace: the children's sockets are
    // not in its table, so their descriptors match nothing.
    options.allNamespaces = false;
    const std::vector<PortInfo> ownOnly = scanAll(options);
    EXPECT_THAT(recordsOf(ownOnly, named.pid()), ::testing::IsEmpty());
    EXPECT_THAT(recordsOf(ownOnly, unnamed.pid()), ::testing::IsEmpty());
    EXPECT_EQ(recordsOf(ownOnly, ::getpid()).size(), 1U);
    for (const PortInfo& p : ownOnly)
        EXPECT_FALSE(p.netns) << p.id();
    ::close(own);
}

INSTANTIATE_TEST_SUITE_P(Sources, PortScannerNamespacesTest,
                         ::testing::Values(SocketTableSource::automatic, SocketTableSource::netlink,
                                           SocketTableSource::procNet),
                         [](const auto& info) {
                             switch (info.param) {
                             case SocketTableSource::netlink:
                                 return std::string("netlink");
                             case SocketTableSource::procNet:
                                 return std::string("procNet");
                             case SocketTableSource::automatic:
                                 break;
                             }
                             return std::string("automatic");
                         });

TEST(PortScannerNamespacesTest, NamespaceOfAProcessThatCannotBeEnteredIsLeftOut)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a namespace";
    test::NamespacedListener gone;
    ASSERT_EQ(gone.failure(), "");
    const int root = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    const pid_t pids[] = {gone.pid()};
    auto found = detail::otherNetworkNamespaces(root, pids, "/run/netns");
    ::close(root);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].inode, gone.namespaceInode());
    EXPECT_EQ(found[0].name, std::nullopt);
    // A pid that names another namespace now (reused, or this test's own) is not entered
    // either: the file opened must be the namespace found.
    auto stale = found;
    stale[0].holders = {::getpid()};
    detail::SocketTable table;
    PortScannerOptions options;
    const auto tags = detail::readOtherNamespaceSockets(stale, options, table);
    ASSERT_EQ(tags.size(), 1U);
    EXPECT_EQ(tags[0]->name, "net:[" + std::to_string(gone.namespaceInode()) + "]");
    EXPECT_EQ(table.size(), 0U);
    // The real holder: its two sockets, tagged with the namespace's position.
    detail::SocketTable entered;
    detail::readOtherNamespaceSockets(found, options, entered);
    ASSERT_EQ(entered.size(), 2U);
    for (const auto& entry : entered.entries())
        EXPECT_EQ(entry.netns, 1U);
}

TEST(PortScannerNamespacesTest, NamespaceTakesTheContainerOfAProcessInIt)
{
    const ContainerRef web{ContainerEngine::docker, std::string(64, 'a'), "web"};
    const auto process = [](std::int32_t pid, std::optional<ContainerRef> container) {
        PortProcess p{pid, "app", std::nullopt, std::nullopt};
        if (container)
            p.identity = ProcessIdentity{std::nullopt, std::nullopt,          std::move(container),
                                         std::nullopt, ProcessRole::ordinary, std::nullopt};
        return p;
    };
    detail::NetworkNamespaceTags tags = {NetworkNamespaceTag{"net:[1]", std::nullopt},
                                         NetworkNamespaceTag{"blue", std::nullopt}};
    const auto record = [&](std::optional<PortProcess> owner, int tag) {
        PortInfo r{80, tcp, SocketState::listen, "0.0.0.0", std::nullopt, std::move(owner)};
        if (tag >= 0)
            r.netns = tags[static_cast<std::size_t>(tag)];
        return r;
    };
    std::vector<PortInfo> records = {
        record(std::nullopt, 0),              // a socket no process holds, of the container
        record(process(10, std::nullopt), 0), // a process without identity
        record(process(11, web), 0),          // the container's process
        record(process(12, std::nullopt), 1), // a namespace without containers
        record(process(13, web), -1),         // the container's process, in the caller's namespace
    };
    const auto before = tags;
    detail::attachNamespaceContainers(records, tags);
    EXPECT_EQ(tags[0]->container, web);
    EXPECT_EQ(tags[0]->name, "net:[1]");
    EXPECT_EQ(tags[1].pointer(), before[1].pointer()) << "left alone";
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(records[i].netns.pointer(), tags[0].pointer()) << i;
    EXPECT_EQ(records[3].netns.pointer(), before[1].pointer());
    EXPECT_FALSE(records[4].netns);

    // Without identities (not read, or no container anywhere), nothing changes.
    detail::NetworkNamespaceTags plain = {NetworkNamespaceTag{"net:[2]", std::nullopt}};
    std::vector<PortInfo> bare = {record(process(20, std::nullopt), -1)};
    bare[0].netns = plain[0];
    const auto plainBefore = plain;
    detail::attachNamespaceContainers(bare, plain);
    EXPECT_EQ(plain[0].pointer(), plainBefore[0].pointer());
    EXPECT_EQ(bare[0].netns.pointer(), plainBefore[0].pointer());
}

} // namespace
} // namespace wharvel
