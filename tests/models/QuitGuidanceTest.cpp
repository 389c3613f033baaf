// SPDX-License-Identifier: GPL-3.0-or-later
// The one rule the window and the terminal tool follow before quitting a socket's process.
#include "models/QuitGuidance.h"

#include <ostream>

#include <gtest/gtest.h>

#include "support/IdentityRecords.h"

namespace wharvel {

void PrintTo(const QuitGuidance& g, std::ostream* out)
{
    *out << "{route " << static_cast<int>(g.route);
    if (g.container)
        *out << ", container " << rawValue(g.container->engine) << " " << g.container->name;
    if (g.engine)
        *out << ", engine " << rawValue(*g.engine);
    if (g.forwardsTo)
        *out << ", to " << *g.forwardsTo;
    if (g.unit)
        *out << ", unit " << *g.unit;
    if (g.unitScope)
        *out << " (" << rawValue(*g.unitScope) << ")";
    *out << "}";
}

namespace {

using namespace wharvel::test;

QuitGuidance guidance(QuitRoute route)
{
    QuitGuidance g;
    g.route = route;
    return g;
}

TEST(QuitGuidance, EachKindOfRecordGetsItsRoute)
{
    const ContainerRef web = dockerContainer("web");
    PortInfo noProcess = listener(1, "x", 80);
    noProcess.process.reset();
    PortInfo noIdentity = listener(2, "python3", 8000);

    QuitGuidance forwarder = guidance(QuitRoute::portForwarder);
    forwarder.container = web;
    forwarder.engine = ContainerEngine::docker;
    forwarder.forwardsTo = "172.17.0.2:80";
    QuitGuidance unnamedForward = guidance(QuitRoute::portForwarder);
    unnamedForward.engine = ContainerEngine::podman;
    QuitGuidance engine = guidance(QuitRoute::containerEngine);
    engine.engine = ContainerEngine::docker;
    QuitGuidance inContainer = guidance(QuitRoute::containerProcess);
    inContainer.container = web;
    inContainer.engine = ContainerEngine::docker;
    QuitGuidance service = guidance(QuitRoute::serviceProcess);
    service.unit = "nginx.service";
    service.unitScope = UnitScope::system;
    QuitGuidance userService = guidance(QuitRoute::serviceProcess);
    userService.unit = "syncthing.service";
    userService.unitScope = UnitScope::user;

    ProcessIdentity serviceInContainer = containerIdentity(web);
    serviceInContainer.unit = "nginx.service";
    serviceInContainer.unitScope = UnitScope::system;

    const struct
    {
        const char* what;
        PortInfo record;
        QuitGuidance expected;
    } cases[] = {
        {"a forwarder's socket: the container it publishes for",
         forwarded(listener(20, "docker-proxy", 8080), forwarderIdentity(), web, "172.17.0.2:80"),
         forwarder},
        {"the engine holding a forward itself (no userland proxy)",
         forwarded(listener(21, "dockerd", 8080), engineIdentity(), web, "172.17.0.2:80"),
         forwarder},
        {"a forward that names no container",
         forwarded(listener(22, "rootlessport", 8081), forwarderIdentity(ContainerEngine::podman),
                   std::nullopt, std::nullopt),
         unnamedForward},
        {"the engine's own socket", withIdentity(listener(21, "dockerd", 2375), engineIdentity()),
         engine},
        {"a forwarder's socket the scanner did not tie to a container",
         withIdentity(listener(23, "docker-proxy", 9000), forwarderIdentity()),
         [] {
             QuitGuidance g = guidance(QuitRoute::portForwarder);
             g.engine = ContainerEngine::docker;
             return g;
         }()},
        {"a process in a container",
         withIdentity(listener(30, "httpd", 80), containerIdentity(web)), inContainer},
        {"a container's process is a container's first, whatever its unit",
         withIdentity(listener(31, "nginx", 80), serviceInContainer), inContainer},
        {"a system service's process",
         withIdentity(listener(40, "nginx", 80), serviceIdentity("nginx.service")), service},
        {"a user service's process",
         withIdentity(listener(41, "syncthing", 8384),
                      serviceIdentity("syncthing.service", UnitScope::user)),
         userService},
        {"a session scope: systemd did not start it and will not again",
         withIdentity(listener(50, "python3", 8000), serviceIdentity("session-2.scope")),
         guidance(QuitRoute::quitProcess)},
        {"a slice", withIdentity(listener(51, "x", 1), serviceIdentity("user.slice")),
         guidance(QuitRoute::quitProcess)},
        {"a unit named only \".service\"",
         withIdentity(listener(52, "x", 2), serviceIdentity(".service")),
         guidance(QuitRoute::quitProcess)},
        {"a plain process", withIdentity(listener(60, "x", 3), ProcessIdentity{}),
         guidance(QuitRoute::quitProcess)},
        {"a process whose identity was not read", noIdentity, guidance(QuitRoute::quitProcess)},
        {"no process", noProcess, guidance(QuitRoute::quitProcess)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(quitGuidance(c.record), c.expected);
    }
}

// A quit by pid knows the process, not a socket: a forwarder is told by its role alone.
TEST(QuitGuidance, ByIdentityAloneAForwarderIsStillNeverAPlainProcess)
{
    const struct
    {
        const char* what;
        std::optional<ProcessIdentity> identity;
        QuitRoute route;
        std::optional<ContainerEngine> engine;
    } cases[] = {
        {"unknown", std::nullopt, QuitRoute::quitProcess, std::nullopt},
        {"forwarder", forwarderIdentity(ContainerEngine::podman), QuitRoute::portForwarder,
         ContainerEngine::podman},
        {"engine", engineIdentity(), QuitRoute::containerEngine, ContainerEngine::docker},
        {"container", containerIdentity(dockerContainer("db", ContainerEngine::lxc)),
         QuitRoute::containerProcess, ContainerEngine::lxc},
        {"service", serviceIdentity("cups.service"), QuitRoute::serviceProcess, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QuitGuidance g = quitGuidance(c.identity ? &*c.identity : nullptr);
        EXPECT_EQ(g.route, c.route);
        EXPECT_EQ(g.engine, c.engine);
        EXPECT_FALSE(g.forwardsTo.has_value());
    }
}

} // namespace
} // namespace wharvel
