// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/linux/ContainerProcesses.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wharvel::containerprocesses {
namespace {

using Arguments = std::vector<std::string>;

TEST(ContainerProcesses, RoleFromNameExecutableAndCommandLine)
{
    const Role forwarderOf[] = {
        {ProcessRole::portForwarder, ContainerEngine::docker},
        {ProcessRole::portForwarder, ContainerEngine::podman},
    };
    const Role engineOf[] = {
        {ProcessRole::containerEngine, ContainerEngine::docker},
        {ProcessRole::containerEngine, ContainerEngine::podman},
        {ProcessRole::containerEngine, ContainerEngine::containerd},
    };
    struct Case
    {
        const char* what;
        std::string name;
        std::string exe;
        Arguments arguments;
        Role role;
    };
    const Case cases[] = {
        {"docker-proxy",
         "docker-proxy",
         "docker-proxy",
         {"/usr/sbin/docker-proxy"},
         forwarderOf[0]},
        {"docker-proxy through a link of another name",
         "docker-proxy",
         "socket_helper",
         {},
         forwarderOf[0]},
        {"docker-proxy renamed, its executable still says",
         "proxy",
         "docker-proxy",
         {},
         forwarderOf[0]},
        {"rootlessport", "rootlessport", "rootlessport", {}, forwarderOf[1]},
        {"rootlessport's child half", "rootlessport-child", "rootlessport", {}, forwarderOf[1]},
        {"slirp4netns", "slirp4netns", "slirp4netns", {}, forwarderOf[1]},
        {"dockerd", "dockerd", "dockerd", {"/usr/bin/dockerd", "-H", "fd://"}, engineOf[0]},
        {"dockerd whose executable was replaced", "dockerd", "", {}, engineOf[0]},
        {"podman's API service",
         "podman",
         "podman",
         {"/usr/bin/podman", "--log-level=info", "system", "service", "--time=0"},
         engineOf[1]},
        {"a podman client", "podman", "podman", {"podman", "run", "-d", "nginx"}, {}},
        {"a container that runs the word service",
         "podman",
         "podman",
         {"podman", "service", "system"},
         {}},
        {"containerd", "containerd", "containerd", {}, engineOf[2]},
        {"containerd's shim is no engine", "containerd-shim", "containerd-shim-runc-v2", {}, {}},
        {"conmon is no forwarder", "conmon", "conmon", {}, {}},
        {"an ordinary server", "nginx", "nginx", {"nginx: master process"}, {}},
        {"a name that only starts like one", "dockerd-rootless", "dockerd-rootless.sh", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roleOf(c.name, c.exe, c.arguments), c.role) << c.what;
    EXPECT_TRUE(roleNeedsCommandLine("podman", "podman"));
    EXPECT_TRUE(roleNeedsCommandLine("podman", ""));
    EXPECT_FALSE(roleNeedsCommandLine("docker-proxy", "docker-proxy"));
}

TEST(ContainerProcesses, DockerProxyCommandLine)
{
    const auto proxy = [](TransportProtocol protocol, std::string hostIp, std::uint16_t hostPort,
                          std::string containerIp, std::uint16_t containerPort) {
        return DockerProxyArguments{protocol, std::move(hostIp), hostPort, std::move(containerIp),
                                    containerPort};
    };
    constexpr auto tcp = TransportProtocol::tcp;
    constexpr auto udp = TransportProtocol::udp;
    struct Case
    {
        const char* what;
        Arguments arguments;
        std::optional<DockerProxyArguments> parsed;
        std::string forwardsTo;
    };
    const Case cases[] = {
        {"as dockerd starts it",
         {"/usr/sbin/docker-proxy", "-proto", "tcp", "-host-ip", "127.0.0.1", "-host-port", "18080",
          "-container-ip", "172.17.0.2", "-container-port", "80"},
         proxy(tcp, "127.0.0.1", 18080, "172.17.0.2", 80),
         "172.17.0.2:80"},
        {"IPv6, udp, flags with '=' and two dashes",
         {"docker-proxy", "--proto=udp6", "-host-ip=::", "--host-port", "5353", "-container-ip",
          "fd00:dead::2", "-container-port=53"},
         proxy(udp, "::", 5353, "fd00:dead::2", 53),
         "[fd00:dead::2]:53"},
        {"newer docker-proxy's extra flags are skipped",
         {"docker-proxy", "-proto", "tcp", "-host-ip", "0.0.0.0", "-host-port", "443",
          "-container-ip", "172.18.0.5", "-container-port", "8443", "-use-listen-fd"},
         proxy(tcp, "0.0.0.0", 443, "172.18.0.5", 8443),
         "172.18.0.5:8443"},
        {"no container port", {"docker-proxy", "-container-ip", "172.17.0.2"}, std::nullopt, ""},
        {"a container port that is no port",
         {"docker-proxy", "-container-ip", "172.17.0.2", "-container-port", "70000"},
         std::nullopt,
         ""},
        {"a flag without its value at the end",
         {"docker-proxy", "-container-port", "80", "-container-ip"},
         std::nullopt,
         ""},
        {"no arguments", {}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto parsed = parseDockerProxyArguments(c.arguments);
        EXPECT_EQ(parsed, c.parsed) << c.what;
        if (parsed && c.parsed) {
            EXPECT_EQ(joinAddressAndPort(parsed->containerAddress, parsed->containerPort),
                      c.forwardsTo)
                << c.what;
        }
    }
}

TEST(ContainerProcesses, RootlessPodmanMarks)
{
    const std::string id(64, 'c');
    struct Case
    {
        const char* what;
        Arguments arguments;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {"conmon as Podman starts it",
         {"/usr/bin/conmon", "--api-version", "1", "-c", id, "-u", id, "-r", "/usr/bin/crun"},
         id},
        {"the long form", {"conmon", "--cid", id}, id},
        {"the long form with '='", {"conmon", "--cid=" + id}, id},
        {"no container", {"conmon", "--version"}, std::nullopt},
        {"a dangling -c", {"conmon", "-c"}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(conmonContainerId(c.arguments), c.id) << c.what;

    using namespace std::string_literals;
    EXPECT_TRUE(environmentNamesPodman("PATH=/usr/bin\0container=podman\0HOME=/root\0"s));
    EXPECT_TRUE(environmentNamesPodman("container=podman"s));
    EXPECT_FALSE(environmentNamesPodman("container=docker\0"s));
    EXPECT_FALSE(environmentNamesPodman("mycontainer=podman\0container=podmanx\0"s));
    EXPECT_FALSE(environmentNamesPodman(""s));

    EXPECT_EQ(splitCommandLine("a\0b c\0\0d\0"s), (Arguments{"a", "b c", "", "d"}));
}

} // namespace
} // namespace wharvel::containerprocesses
