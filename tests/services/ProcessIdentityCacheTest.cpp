// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/ProcessIdentityCache.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "services/linux/ProcFs.h"
#include "support/FakeProcRoot.h"
#include "support/ModelPrinters.h"

namespace wharvel {
namespace {

using namespace std::string_literals;
using test::FakeProcRoot;

const std::string podmanId = "9c1b7e5d3a2f0e8c6b4a2d0f8e6c4a2b0d9f7e5c3a1b9d7f5e3c1a9b7d5f3e1c";

// /proc/<pid>/stat with the parent and start time given (fields 4 and 22).
std::string statLine(pid_t pid, const std::string& comm, pid_t parent, std::uint64_t start)
{
    return std::to_string(pid) + " (" + comm + ") S " + std::to_string(parent) +
           " 4242 4242 0 -1 4194560 5120 0 12 0 37 12 0 0 20 0 3 0 " + std::to_string(start) +
           " 254803968 250 18446744073709551615 1 1 0 0 0 0 0 4096 17408 0 0 0 17 1 0 0 0\n";
}

// One process as far as identities go: its stat, comm, command line and cgroup.
void addProcess(const FakeProcRoot& root, pid_t pid, const std::string& comm,
                const std::string& cgroup, std::uint64_t start = 1000, pid_t parent = 1,
                const std::string& cmdline = {})
{
    root.write(pid, "stat", statLine(pid, comm, parent, start));
    root.write(pid, "comm", comm + "\n");
    root.write(pid, "cgroup", cgroup);
    root.write(pid, "cmdline", cmdline.empty() ? comm + '\0' : cmdline);
}

// Arguments as /proc/<pid>/cmdline holds them, each ended by a NUL.
std::string commandLine(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const std::string& argument : arguments)
        text += argument + '\0';
    return text;
}

PortProcess named(pid_t pid, const std::string& name)
{
    return PortProcess{pid, name, "/usr/bin/" + name, std::nullopt};
}

class ProcessIdentityCacheTest : public ::testing::Test
{
protected:
    std::optional<ProcessIdentityCache::Entry> lookUp(pid_t pid, const std::string& name,
                                                      std::uint64_t scan,
                                                      std::optional<std::uint32_t> owner = 1000)
    {
        // The scanner hands over the stat it read with the process's name.
        const std::optional<procfs::StatFields> stat = procfs::readStat(root.get(), pid);
        if (!stat)
            return std::nullopt;
        return cache.lookUp(root.get(), named(pid, name), *stat, owner, scan);
    }

    FakeProcRoot proc;
    detail::UniqueFd root = procfs::openRoot(proc.path());
    ProcessIdentityCache cache;
};

// A process is read once; a pid taken over by a new process (another start time) is read
// afresh, and a scan forgets the processes it did not meet.
TEST_F(ProcessIdentityCacheTest, ReadsEachProcessOnceAndForgetsTheGone)
{
    addProcess(proc, 100, "nginx", "0::/system.slice/nginx.service\n");
    addProcess(proc, 200, "sshd", "0::/system.slice/ssh.service\n");

    const std::uint64_t first = cache.beginScan();
    const auto nginx = lookUp(100, "nginx", first);
    ASSERT_TRUE(nginx);
    EXPECT_EQ(nginx->identity->unit, "nginx.service");
    EXPECT_EQ(nginx->identity->unitScope, UnitScope::system);
    ASSERT_TRUE(lookUp(200, "sshd", first));
    cache.endScan(first);
    EXPECT_EQ(cache.reads(), 2U);

    // The next scan meets nginx again: the very same identity, nothing read.
    const std::uint64_t second = cache.beginScan();
    const auto again = lookUp(100, "nginx", second);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->identity.get(), nginx->identity.get());
    EXPECT_EQ(cache.reads(), 2U);
    cache.endScan(second);
    EXPECT_EQ(cache.size(), 1U) << "sshd was not met by the second scan";
    EXPECT_FALSE(cache.find(200));

    // pid 100 now names another process.
    addProcess(proc, 100, "redis-server", "0::/system.slice/redis.service\n", 2000);
    const std::uint64_t third = cache.beginScan();
    const auto reused = lookUp(100, "redis-server", third);
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->identity->unit, "redis.service");
    EXPECT_EQ(cache.reads(), 3U);
    cache.endScan(third);

    // Between fork and exec, dockerd's child holds the port it hands docker-proxy: once it has
    // become docker-proxy (same pid, same start), it is read again.
    addProcess(
        proc, 100, "docker-proxy", "0::/system.slice/docker.service\n", 2000, 1,
        commandLine({"docker-proxy", "-container-ip", "172.17.0.2", "-container-port", "80"}));
    const std::uint64_t fourth = cache.beginScan();
    const auto execed = lookUp(100, "docker-proxy", fourth);
    ASSERT_TRUE(execed);
    EXPECT_EQ(execed->identity->role, ProcessRole::portForwarder);
    EXPECT_TRUE(execed->proxy);
    EXPECT_EQ(cache.reads(), 4U);
    cache.endScan(fourth);

    // A process gone between its stat and its cgroup is ordinary and of no unit.
    proc.write(300, "stat", statLine(300, "gone", 1, 3000));
    const auto gone = lookUp(300, "gone", cache.beginScan());
    ASSERT_TRUE(gone);
    EXPECT_EQ(*gone->identity, ProcessIdentity{});
}

// Scans may overlap: one ending never drops what an older one still running looked up.
TEST_F(ProcessIdentityCacheTest, OverlappingScansKeepEachOthersProcesses)
{
    addProcess(proc, 100, "nginx", "0::/system.slice/nginx.service\n");
    addProcess(proc, 200, "sshd", "0::/system.slice/ssh.service\n");
    const std::uint64_t older = cache.beginScan();
    const std::uint64_t newer = cache.beginScan();
    ASSERT_TRUE(lookUp(100, "nginx", older));
    ASSERT_TRUE(lookUp(200, "sshd", newer));
    cache.endScan(newer);
    EXPECT_TRUE(cache.find(100)) << "the older scan is still running";
    cache.endScan(older);
    EXPECT_TRUE(cache.find(200));
    EXPECT_EQ(cache.size(), 2U);
}

// Roles, docker-proxy's target, and a rootless Podman container found through its conmon.
TEST_F(ProcessIdentityCacheTest, RolesForwardTargetsAndRootlessContainers)
{
    addProcess(proc, 10, "dockerd", "0::/system.slice/docker.service\n");
    addProcess(proc, 11, "docker-proxy", "0::/system.slice/docker.service\n", 1000, 10,
               commandLine({"/usr/sbin/docker-proxy", "-proto", "tcp", "-host-ip", "127.0.0.1",
                            "-host-port", "8080", "-container-ip", "172.17.0.2", "-container-port",
                            "80"}));
    addProcess(proc, 12, "podman", "0::/user.slice/user-1000.slice/session-1.scope\n", 1000, 1,
               commandLine({"podman", "system", "service"}));
    // conmon (20) runs the container's init (21), which forked a worker (22).
    const std::string session = "0::/user.slice/user-1000.slice/session-3.scope\n";
    addProcess(
        proc, 20, "conmon", session, 1000, 1,
        commandLine({"/usr/bin/conmon", "--api-version", "1", "-c", podmanId, "-u", podmanId}));
    addProcess(proc, 21, "nginx", session, 1000, 20);
    addProcess(proc, 22, "nginx", session, 1000, 21);
    proc.write(21, "environ", "PATH=/usr/bin\0container=podman\0HOME=/root\0"s);
    proc.write(22, "environ", "PATH=/usr/bin\0container=podman\0"s);
    // Podman's mark without a conmon above it says nothing.
    addProcess(proc, 30, "nginx", session, 1000, 1);
    proc.write(30, "environ", "container=podman\0"s);

    const std::uint64_t scan = cache.beginScan();
    const auto dockerd = lookUp(10, "dockerd", scan);
    ASSERT_TRUE(dockerd);
    EXPECT_EQ(dockerd->identity->role, ProcessRole::containerEngine);
    EXPECT_EQ(dockerd->identity->engine, ContainerEngine::docker);
    EXPECT_EQ(dockerd->identity->unit, "docker.service");
    EXPECT_FALSE(dockerd->proxy);

    const auto proxy = lookUp(11, "docker-proxy", scan);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->identity->role, ProcessRole::portForwarder);
    EXPECT_EQ(proxy->identity->engine, ContainerEngine::docker);
    ASSERT_TRUE(proxy->proxy);
    EXPECT_EQ(proxy->proxy->containerAddress, "172.17.0.2");
    EXPECT_EQ(proxy->proxy->containerPort, 80);
    EXPECT_EQ(proxy->proxy->hostPort, 8080);

    const auto service = lookUp(12, "podman", scan);
    ASSERT_TRUE(service);
    EXPECT_EQ(service->identity->role, ProcessRole::containerEngine);
    EXPECT_EQ(service->identity->engine, ContainerEngine::podman);

    const ContainerRef container{ContainerEngine::podman, podmanId, podmanId.substr(0, 12)};
    for (const pid_t pid : {21, 22}) {
        const auto inside = lookUp(pid, "nginx", scan);
        ASSERT_TRUE(inside);
        EXPECT_EQ(inside->identity->container, container) << pid;
        EXPECT_EQ(inside->identity->unit, "session-3.scope") << pid;
    }
    // Rootless containers never run as the host's root: root's processes are not looked at.
    addProcess(proc, 23, "nginx", session, 1000, 21);
    proc.write(23, "environ", "container=podman\0"s);
    const auto rootWorker = lookUp(23, "nginx", scan, 0);
    ASSERT_TRUE(rootWorker);
    EXPECT_FALSE(rootWorker->identity->container);
    const auto unmarked = lookUp(30, "nginx", scan);
    ASSERT_TRUE(unmarked);
    EXPECT_FALSE(unmarked->identity->container);
    cache.endScan(scan);
}

// The scan's workers look processes up together.
TEST_F(ProcessIdentityCacheTest, ConcurrentLookUpsAgree)
{
    constexpr pid_t processes = 64;
    for (pid_t pid = 1000; pid < 1000 + processes; ++pid)
        addProcess(proc, pid, "worker", "0::/system.slice/w" + std::to_string(pid) + ".service\n");
    for (int round = 0; round < 3; ++round) {
        const std::uint64_t scan = cache.beginScan();
        std::vector<std::thread> threads;
        std::vector<std::string> failures(4);
        for (std::size_t t = 0; t < failures.size(); ++t) {
            threads.emplace_back([&, t] {
                for (pid_t pid = 1000; pid < 1000 + processes; ++pid) {
                    const auto entry = lookUp(pid, "worker", scan);
                    if (!entry || entry->identity->unit != "w" + std::to_string(pid) + ".service")
                        failures[t] += std::to_string(pid) + " ";
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        cache.endScan(scan);
        for (const std::string& failure : failures)
            EXPECT_EQ(failure, "") << "round " << round;
        EXPECT_EQ(cache.size(), static_cast<std::size_t>(processes));
    }
    // Two workers meeting one new process may both read it, but never again after that.
    EXPECT_LE(cache.reads(), static_cast<std::uint64_t>(processes) * 4);
    const std::uint64_t before = cache.reads();
    const std::uint64_t scan = cache.beginScan();
    ASSERT_TRUE(lookUp(1000, "worker", scan));
    cache.endScan(scan);
    EXPECT_EQ(cache.reads(), before);
}

} // namespace
} // namespace wharvel
