// SPDX-License-Identifier: GPL-3.0-or-later
// What a record says stands behind its socket, read the same way by every output.
#include "models/RecordIdentity.h"

#include <gtest/gtest.h>

#include "support/IdentityRecords.h"

namespace wharvel {
namespace {

using namespace wharvel::test;

TEST(RecordIdentity, EachKindOfRecordNamesWhatStandsBehindIt)
{
    const ContainerRef web = dockerContainer("web");
    const ContainerRef db = dockerContainer("db", ContainerEngine::podman);
    const ContainerRef idOnly{ContainerEngine::docker, "abc", ""};
    PortInfo noProcess = listener(1, "x", 80);
    noProcess.process.reset();
    PortInfo namespaced = noProcess;
    namespaced.netns = NetworkNamespaceTag{"net:[4026532900]", db};
    PortInfo forwardInNamespace =
        forwarded(listener(21, "rootlessport", 8081), forwarderIdentity(ContainerEngine::podman),
                  web, std::nullopt);
    forwardInNamespace.netns = NetworkNamespaceTag{"blue", db};
    ProcessIdentity flatpak =
        serviceIdentity("app-flatpak-org.example.App-1.scope", UnitScope::user);
    flatpak.sandboxApp = "org.example.App";
    ProcessIdentity snapService = serviceIdentity("snap.lxd.daemon.service");
    snapService.sandboxApp = "lxd";

    const struct
    {
        const char* what;
        PortInfo record;
        const ContainerRef* container;
        std::optional<std::string> unit;
        std::optional<UnitScope> scope;
        std::optional<std::string> app;
        std::optional<std::string> label;
    } cases[] = {
        {"a forwarder: the container it publishes for, before its own unit",
         forwarded(listener(20, "docker-proxy", 8080), forwarderIdentity(), web, "172.17.0.2:80"),
         &web, "docker.service", UnitScope::system, std::nullopt, "web"},
        {"the forward's container before the namespace's", forwardInNamespace, &web,
         "docker.service", UnitScope::system, std::nullopt, "web"},
        {"a forward that names no container: the forwarder's unit",
         forwarded(listener(22, "docker-proxy", 9000), forwarderIdentity(), std::nullopt,
                   std::nullopt),
         nullptr, "docker.service", UnitScope::system, std::nullopt, "docker.service"},
        {"the engine by its own socket",
         withIdentity(listener(23, "dockerd", 2375), engineIdentity()), nullptr, "docker.service",
         UnitScope::system, std::nullopt, "docker.service"},
        {"a container's process", withIdentity(listener(30, "httpd", 80), containerIdentity(web)),
         &web, std::nullopt, std::nullopt, std::nullopt, "web"},
        {"a container known by id only: no name to show",
         withIdentity(listener(31, "httpd", 81), containerIdentity(idOnly)), &idOnly, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
        {"a service's process",
         withIdentity(listener(40, "nginx", 80), serviceIdentity("nginx.service")), nullptr,
         "nginx.service", UnitScope::system, std::nullopt, "nginx.service"},
        {"a scope", withIdentity(listener(41, "python3", 8000), serviceIdentity("session-2.scope")),
         nullptr, "session-2.scope", UnitScope::system, std::nullopt, "session-2.scope"},
        {"a sandboxed app: its id before its scope",
         withIdentity(listener(42, "app", 5000), flatpak), nullptr,
         "app-flatpak-org.example.App-1.scope", UnitScope::user, "org.example.App",
         "org.example.App"},
        {"a snap's service: the snap", withIdentity(listener(43, "lxd", 8443), snapService),
         nullptr, "snap.lxd.daemon.service", UnitScope::system, "lxd", "lxd"},
        {"a plain process", withIdentity(listener(60, "x", 3), ProcessIdentity{}), nullptr,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"a process whose identity was not read", listener(61, "x", 4), nullptr, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
        {"a socket of a container's namespace, its process unseen", namespaced,
         &namespaced.netns->container.value(), std::nullopt, std::nullopt, std::nullopt, "db"},
        {"no process", noProcess, nullptr, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ContainerRef* container = containerOf(c.record);
        ASSERT_EQ(container == nullptr, c.container == nullptr);
        if (container) {
            EXPECT_EQ(*container, *c.container);
        }
        EXPECT_EQ(unitOf(c.record), c.unit);
        EXPECT_EQ(unitScopeOf(c.record), c.scope);
        EXPECT_EQ(sandboxAppOf(c.record), c.app);
        EXPECT_EQ(serviceLabel(c.record), c.label);
        EXPECT_EQ(identityOf(c.record) != nullptr, c.record.process && c.record.process->identity);
    }
}

} // namespace
} // namespace wharvel
