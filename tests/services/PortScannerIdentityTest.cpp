// SPDX-License-Identifier: GPL-3.0-or-later
// The scanner's identities against real processes: real cgroups the test makes, real listeners
// started under the names of container forwarders, and a directory of containers the test
// fills in.
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "services/ContainerDirectory.h"
#include "services/PortScanner.h"
#include "support/ModelPrinters.h"
#include "support/NetworkNamespace.h"
#include "support/SocketHelperProcess.h"

namespace wharvel {
namespace {

namespace fs = std::filesystem;
using test::HelperProcess;
using test::socketHelperPath;

const std::string containerId = "5d2c4b6a8e0f1a3c5e7b9d1f3a5c7e9b1d3f5a7c9e1b3d5f7a9c1e3b5d7f9a1c";

// A directory of containers the test decides, counting what it is asked.
class FakeDirectory final : public ContainerDirectory
{
public:
    std::vector<KnownContainer> containers(ContainerEngine engine) override
    {
        const std::lock_guard lock(m_mutex);
        ++m_asked[engine];
        return m_known[engine];
    }

    void add(KnownContainer container)
    {
        const std::lock_guard lock(m_mutex);
        m_known[container.ref.engine].push_back(std::move(container));
    }

    int asked(ContainerEngine engine)
    {
        const std::lock_guard lock(m_mutex);
        return m_asked[engine];
    }

    int askedInAll()
    {
        const std::lock_guard lock(m_mutex);
        int total = 0;
        for (const auto& [engine, count] : m_asked)
            total += count;
        return total;
    }

private:
    std::mutex m_mutex;
    std::map<ContainerEngine, std::vector<KnownContainer>> m_known;
    std::map<ContainerEngine, int> m_asked;
};

std::vector<PortInfo> scanPid(pid_t pid, PortScannerOptions options = {})
{
    PortScanner scanner(std::move(options));
    PortScanOutcome outcome = scanner.scanLocalPorts();
    if (!outcome) {
        ADD_FAILURE() << "scan failed";
        return {};
    }
    std::vector<PortInfo> mine;
    for (PortInfo& record : *outcome) {
        if (record.process && record.process->id == pid)
            mine.push_back(std::move(record));
    }
    return mine;
}

// A link named like the program the socket helper stands in for: the kernel names a process
// after the file it was started from, as it does docker-proxy.
class NamedHelper
{
public:
    NamedHelper(const std::string& name, std::vector<std::string> steps)
        : m_folder(makeFolder()), m_link(m_folder / name)
    {
        fs::create_symlink(socketHelperPath(), m_link);
        m_helper.emplace(steps, m_link.string());
    }
    ~NamedHelper()
    {
        m_helper.reset();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    HelperProcess& helper() { return *m_helper; }

private:
    static fs::path makeFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "wharvel-named-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        return pattern;
    }

    fs::path m_folder;
    fs::path m_link;
    std::optional<HelperProcess> m_helper;
};

// docker-proxy's command line, after the helper's own steps.
std::vector<std::string> proxySteps(const std::string& containerIp)
{
    return {"tcp-listen", "127.0.0.1", "-proto",        "tcp",       "-host-ip",        "127.0.0.1",
            "-host-port", "18080",     "-container-ip", containerIp, "-container-port", "80"};
}

KnownContainer web(ContainerEngine engine, std::vector<std::string> addresses,
                   std::vector<PublishedPort> ports)
{
    return KnownContainer{ContainerRef{engine, containerId, "web"}, std::move(addresses),
                          std::move(ports)};
}

// Sockets of forwarders carry the container they publish a port for, however the forwarder
// tells it: docker-proxy on its command line, the others only through the port the directory
// says a container publishes.
TEST(PortScannerIdentity, ForwardersNameTheContainerTheyPublishFor)
{
    constexpr auto docker = ContainerEngine::docker;
    constexpr auto podman = ContainerEngine::podman;
    constexpr auto tcp = TransportProtocol::tcp;
    const ContainerRef webRef{docker, containerId, "web"};
    const ContainerRef podmanWeb{podman, containerId, "web"};
    // What the directory knows, given the port the helper listens on.
    enum class Knows
    {
        nothing, // no directory at all
        webAtItsAddress,
        webAtItsIPv6Address,
        webPublishingThePort,
        webPublishingAnotherPort,
        podmanWebPublishingThePort,
    };
    struct Case
    {
        const char* what;
        std::string program;
        std::vector<std::string> steps;
        Knows knows;
        std::optional<PortForward> forward;
    };
    const std::vector<std::string> listen = {"tcp-listen", "127.0.0.1"};
    const Case cases[] = {
        {"docker-proxy without a directory", "docker-proxy", proxySteps("172.17.0.2"),
         Knows::nothing, PortForward{docker, std::nullopt, "172.17.0.2:80"}},
        {"docker-proxy, its container by address", "docker-proxy", proxySteps("172.17.0.2"),
         Knows::webAtItsAddress, PortForward{docker, webRef, "172.17.0.2:80"}},
        {"docker-proxy to IPv6, the directory spelling it otherwise", "docker-proxy",
         proxySteps("fd00::2"), Knows::webAtItsIPv6Address,
         PortForward{docker, webRef, "[fd00::2]:80"}},
        {"docker-proxy to a container the directory does not know", "docker-proxy",
         proxySteps("172.17.0.9"), Knows::webAtItsAddress,
         PortForward{docker, std::nullopt, "172.17.0.9:80"}},
        {"dockerd holding a published port (userland proxy off)", "dockerd", listen,
         Knows::webPublishingThePort, PortForward{docker, webRef, "172.17.0.2:80"}},
        {"dockerd holding a port no container publishes", "dockerd", listen,
         Knows::webPublishingAnotherPort, std::nullopt},
        {"rootlessport", "rootlessport", listen, Knows::podmanWebPublishingThePort,
         PortForward{podman, podmanWeb, "10.88.0.5:8080"}},
        {"slirp4netns without a directory", "slirp4netns", listen, Knows::nothing,
         PortForward{podman, std::nullopt, std::nullopt}},
        {"an ordinary program on a published port", "socket_helper", listen,
         Knows::webPublishingThePort, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NamedHelper named(c.program, c.steps);
        const std::uint16_t port = named.helper().ports("tcp-listen").at(0);
        auto directory = std::make_shared<FakeDirectory>();
        switch (c.knows) {
        case Knows::nothing:
            break;
        case Knows::webAtItsAddress:
            directory->add(web(docker, {"172.17.0.2"}, {{tcp, "127.0.0.1", 18080, 80}}));
            break;
        case Knows::webAtItsIPv6Address:
            directory->add(web(docker, {"172.17.0.2", "fd00:0:0::2"}, {}));
            break;
        case Knows::webPublishingThePort:
            directory->add(web(docker, {"172.17.0.2"}, {{tcp, "0.0.0.0", port, 80}}));
            break;
        case Knows::webPublishingAnotherPort:
            directory->add(web(docker, {"172.17.0.2"},
                               {{tcp, "0.0.0.0", static_cast<std::uint16_t>(port + 1), 80}}));
            break;
        case Knows::podmanWebPublishingThePort:
            directory->add(web(podman, {"10.88.0.5"}, {{tcp, "", port, 8080}}));
            break;
        }
        PortScannerOptions options;
        if (c.knows != Knows::nothing)
            options.containers = directory;
        const auto records = scanPid(named.helper().pid(), options);
        ASSERT_EQ(records.size(), 1U);
        ASSERT_TRUE(records[0].process->identity);
        EXPECT_EQ(records[0].process->identity->role,
                  c.program == "socket_helper" ? ProcessRole::ordinary
                  : c.program == "dockerd"     ? ProcessRole::containerEngine
                                               : ProcessRole::portForwarder);
        if (c.forward) {
            ASSERT_TRUE(records[0].forward);
            EXPECT_EQ(*records[0].forward, *c.forward);
        } else {
            EXPECT_FALSE(records[0].forward);
        }
        for (const auto engine :
             {docker, podman, ContainerEngine::containerd, ContainerEngine::lxc})
            EXPECT_LE(directory->asked(engine), 1) << rawValue(engine);
    }
}

// The directory is asked once per engine in a scan, and not at all when no forwarder, engine
// or container holds a socket. In a network namespace of its own, so that no other program's
// forwarders are in the table.
TEST(PortScannerIdentity, DirectoryAskedOncePerEngineAndOnlyWhenNeeded)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a network namespace of its own";
    const std::string failures = test::runInNetworkNamespace([] {
        test::Failures failures;
        auto directory = std::make_shared<FakeDirectory>();
        PortScannerOptions options;
        options.containers = directory;
        PortScanner scanner(options);
        {
            HelperProcess plain({"tcp-listen", "127.0.0.1"});
            const auto outcome = scanner.scanLocalPorts();
            failures.expect(outcome.hasValue(), "the plain scan failed");
            failures.expect(directory->askedInAll() == 0,
                            "asked with no forwarder around: " +
                                std::to_string(directory->askedInAll()));
        }
        NamedHelper first("docker-proxy", proxySteps("172.17.0.2"));
        NamedHelper second("docker-proxy", proxySteps("172.17.0.3"));
        NamedHelper third("dockerd", {"tcp-listen", "127.0.0.1"});
        for (int scan = 1; scan <= 2; ++scan) {
            const auto outcome = scanner.scanLocalPorts();
            failures.expect(outcome.hasValue(), "a scan with forwarders failed");
            failures.expect(directory->asked(ContainerEngine::docker) == scan,
                            "docker asked " +
                                std::to_string(directory->asked(ContainerEngine::docker)) +
                                " times in " + std::to_string(scan) + " scans");
            failures.expect(directory->askedInAll() == scan, "another engine was asked");
        }
        return failures.text();
    });
    EXPECT_EQ(failures, "");
}

// A cgroup the test makes in one hierarchy, and leaves again: whatever still sits in it goes
// back to the hierarchy's root before it is removed.
class TestCgroup
{
public:
    TestCgroup(fs::path hierarchy, const std::string& relative)
        : m_root(std::move(hierarchy)), m_path(m_root / relative)
    {
        std::error_code error;
        for (fs::path part = m_path; part != m_root; part = part.parent_path()) {
            if (!fs::exists(part))
                m_made.insert(m_made.begin(), part);
        }
        fs::create_directories(m_path, error);
        if (error)
            throw std::runtime_error("cannot make " + m_path.string() + ": " + error.message());
    }
    ~TestCgroup()
    {
        std::ifstream procs(m_path / "cgroup.procs");
        for (std::string pid; std::getline(procs, pid);)
            std::ofstream(m_root / "cgroup.procs") << pid << '\n';
        for (auto made = m_made.rbegin(); made != m_made.rend(); ++made)
            ::rmdir(made->c_str());
    }
    TestCgroup(const TestCgroup&) = delete;
    TestCgroup& operator=(const TestCgroup&) = delete;

    bool take(pid_t pid) const
    {
        std::ofstream procs(m_path / "cgroup.procs");
        procs << pid << '\n';
        procs.flush();
        return procs.good();
    }

private:
    fs::path m_root;
    fs::path m_path;
    std::vector<fs::path> m_made; // outermost first
};

const fs::path systemdHierarchy = "/sys/fs/cgroup/systemd"; // cgroup v1, name=systemd
const fs::path unifiedHierarchy = "/sys/fs/cgroup/unified"; // cgroup v2 beside v1 (hybrid)

bool isCgroupHierarchy(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path / "cgroup.procs", error);
}

// A process moved into a service's cgroup, in systemd's v1 tree, in the v2 tree or in both, is
// reported with that service.
TEST(PortScannerIdentity, ProcessInAServiceCgroupCarriesTheUnit)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make cgroups";
    if (!isCgroupHierarchy(systemdHierarchy) || !isCgroupHierarchy(unifiedHierarchy))
        GTEST_SKIP() << "needs the hybrid cgroup layout (" << systemdHierarchy << " and "
                     << unifiedHierarchy << ")";
    struct Case
    {
        const char* what;
        std::vector<fs::path> hierarchies;
    };
    const Case cases[] = {
        {"v1 name=systemd", {systemdHierarchy}},
        {"v2", {unifiedHierarchy}},
        {"both, as systemd keeps them on a hybrid machine", {systemdHierarchy, unifiedHierarchy}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HelperProcess helper({"tcp-listen", "127.0.0.1"});
        const std::string unit = "wharvel-test-" + std::to_string(helper.pid()) + ".service";
        std::vector<std::unique_ptr<TestCgroup>> cgroups;
        for (const fs::path& hierarchy : c.hierarchies) {
            cgroups.push_back(std::make_unique<TestCgroup>(hierarchy, "system.slice/" + unit));
            ASSERT_TRUE(cgroups.back()->take(helper.pid()));
        }
        const auto records = scanPid(helper.pid());
        ASSERT_EQ(records.size(), 1U);
        const auto& identity = records[0].process->identity;
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->unit, unit);
        EXPECT_EQ(identity->unitScope, UnitScope::system);
        EXPECT_FALSE(identity->container);
        EXPECT_EQ(identity->role, ProcessRole::ordinary);

        PortScannerOptions off;
        off.identity = false;
        const auto without = scanPid(helper.pid(), off);
        ASSERT_EQ(without.size(), 1U);
        EXPECT_FALSE(without[0].process->identity) << "identities were switched off";
    }
}

// A process in a container's cgroup is named by the directory when it knows the container,
// else by the container's short id.
TEST(PortScannerIdentity, ContainerProcessNamedByTheDirectory)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make cgroups";
    if (!isCgroupHierarchy(unifiedHierarchy))
        GTEST_SKIP() << "needs a v2 hierarchy at " << unifiedHierarchy;
    constexpr auto docker = ContainerEngine::docker;
    struct Case
    {
        const char* what;
        std::optional<std::string> known; // the name the directory gives it
        std::string name;
    };
    const Case cases[] = {
        {"no directory", std::nullopt, containerId.substr(0, 12)},
        {"the directory names it", "web", "web"},
        {"the directory knows other containers only", "", containerId.substr(0, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HelperProcess helper({"tcp-listen", "127.0.0.1"});
        const TestCgroup cgroup(unifiedHierarchy, "system.slice/docker-" + containerId + ".scope");
        ASSERT_TRUE(cgroup.take(helper.pid()));
        PortScannerOptions options;
        if (c.known) {
            auto directory = std::make_shared<FakeDirectory>();
            const std::string otherId(64, 'a');
            directory->add(KnownContainer{ContainerRef{docker, otherId, "db"}, {}, {}});
            if (!c.known->empty())
                directory->add(KnownContainer{ContainerRef{docker, containerId, *c.known}, {}, {}});
            options.containers = directory;
        }
        const auto records = scanPid(helper.pid(), options);
        ASSERT_EQ(records.size(), 1U);
        const auto& identity = records[0].process->identity;
        ASSERT_TRUE(identity);
        ASSERT_TRUE(identity->container);
        EXPECT_EQ(*identity->container, (ContainerRef{docker, containerId, c.name}));
        EXPECT_EQ(identity->unit, "docker-" + containerId + ".scope");
        EXPECT_FALSE(records[0].forward) << "a container's own socket is no forward";
    }
}

// A process is read once across scans: the next scan shares the identity it read.
TEST(PortScannerIdentity, IdentityReadOnceAcrossScans)
{
    HelperProcess helper({"tcp-listen", "127.0.0.1", "udp-bind", "127.0.0.1"});
    PortScanner scanner;
    const auto first = scanner.scanLocalPorts();
    const auto second = scanner.scanLocalPorts();
    ASSERT_TRUE(first && second);
    std::vector<const ProcessIdentity*> seen;
    for (const auto* outcome : {&*first, &*second}) {
        for (const PortInfo& record : *outcome) {
            if (record.process && record.process->id == helper.pid())
                seen.push_back(record.process->identity.get());
        }
    }
    ASSERT_EQ(seen.size(), 4U);
    for (const ProcessIdentity* identity : seen) {
        ASSERT_NE(identity, nullptr);
        EXPECT_EQ(identity, seen[0]) << "every record of the process, in both scans, shares one";
    }
}

} // namespace
} // namespace wharvel
