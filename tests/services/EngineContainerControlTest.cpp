// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/EngineContainerControl.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/ForkedChild.h"
#include "support/TemporaryFolder.h"
#include "support/UnixHttpServer.h"

using namespace std::chrono_literals;

namespace wharvel {
namespace {

using test::TemporaryFolder;
using test::UnixHttpServer;

const std::string webId = "3f4e8a1c9b2d7e6f5a4b3c2d1e0f9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f";

UnixHttpServer::Handler replying(int status, std::string body = {})
{
    return [=](const auto&) { return UnixHttpServer::Reply{status, body}; };
}

EngineEndpoints endpointsFor(std::vector<std::string> docker, std::vector<std::string> podman,
                             std::chrono::milliseconds timeout = 2s)
{
    EngineEndpoints endpoints;
    endpoints.dockerSockets = std::move(docker);
    endpoints.podmanSockets = std::move(podman);
    endpoints.requestTimeout = timeout;
    return endpoints;
}

TEST(EngineContainerControlTest, TheEnginesAnswerSaysHowTheStopEnded)
{
    TemporaryFolder folder;
    struct Case
    {
        std::string what;
        int status;
        std::string body;
        ContainerStopResult result;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"stopped", 204, "", ContainerStopResult::stopped, ""},
        {"not running", 304, "", ContainerStopResult::alreadyStopped, ""},
        {"gone", 404, R"({"message":"No such container: 3f4e8a1c9b2d"})",
         ContainerStopResult::notFound, "No such container: 3f4e8a1c9b2d"},
        {"the engine's own error", 500,
         R"({"message":"cannot stop container: web: permission denied"})",
         ContainerStopResult::failed, "cannot stop container: web: permission denied"},
        {"an error without words", 409, "<html>conflict</html>", ContainerStopResult::failed,
         "the engine answered with HTTP status 409"},
        {"a success it never gives for a stop", 200, "{}", ContainerStopResult::failed,
         "the engine answered with HTTP status 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnixHttpServer docker(folder / "docker.sock", replying(c.status, c.body));
        EngineContainerControl control(endpointsFor({docker.path()}, {}), 7s);
        const ContainerStopOutcome outcome =
            control.stopContainer({ContainerEngine::docker, webId, "web"});
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.detail, c.detail);
        EXPECT_EQ(outcome.command, std::nullopt);
        const auto requests = docker.requests();
        ASSERT_EQ(requests.size(), 1u);
        // The id rather than the name (names can be reused), with the grace period.
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].target, "/containers/" + webId + "/stop?t=7");
    }
}

TEST(EngineContainerControlTest, OnlyIdsAndNamesGoIntoARequest)
{
    TemporaryFolder folder;
    UnixHttpServer docker(folder / "docker.sock", replying(204));
    EngineContainerControl control(endpointsFor({docker.path()}, {}), 0s);
    struct Case
    {
        ContainerRef container;
        std::optional<std::string> target; // nothing: refused before any request
    };
    const std::vector<Case> cases = {
        {{ContainerEngine::docker, "", "web"}, "/containers/web/stop?t=0"},
        {{ContainerEngine::docker, "3f4e8a1c9b2d", "../../x"}, "/containers/3f4e8a1c9b2d/stop?t=0"},
        {{ContainerEngine::docker, "../../images/prune", "web"}, std::nullopt},
        {{ContainerEngine::docker, "abc?force=1", "web"}, std::nullopt},
        {{ContainerEngine::docker, "", "web/kill"}, std::nullopt},
        {{ContainerEngine::docker, "", ""}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.container.id + " " + c.container.name);
        const std::size_t before = docker.requests().size();
        const ContainerStopOutcome outcome = control.stopContainer(c.container);
        const auto requests = docker.requests();
        if (c.target) {
            EXPECT_EQ(outcome.result, ContainerStopResult::stopped);
            ASSERT_EQ(requests.size(), before + 1);
            EXPECT_EQ(requests.back().target, *c.target);
        } else {
            EXPECT_EQ(outcome.result, ContainerStopResult::failed);
            EXPECT_EQ(outcome.detail, "not a container id or name");
            EXPECT_EQ(requests.size(), before);
        }
    }
}

TEST(EngineContainerControlTest, WithoutAnEngineToAskItNamesTheCommandAndRunsNothing)
{
    TemporaryFolder folder;
    {
        // A socket file an engine left behind when it stopped.
        UnixHttpServer stale(folder / "stale.sock", replying(204));
    }
    std::filesystem::create_directory(folder.path() / "run");
    struct Case
    {
        std::string what;
        ContainerRef container;
        std::string command;
    };
    const std::vector<Case> cases = {
        {"docker", {ContainerEngine::docker, webId, "web"}, "docker stop web"},
        {"podman", {ContainerEngine::podman, webId, "web"}, "podman stop web"},
        // A name a shell would take apart is not put on a command line.
        {"an odd name", {ContainerEngine::docker, webId, "web; rm -rf ~"}, "docker stop " + webId},
        {"no name", {ContainerEngine::podman, webId, ""}, "podman stop " + webId},
    };
    const EngineEndpoints endpoints =
        endpointsFor({folder / "missing.sock", folder / "run/stale.sock"},
                     {folder / "stale.sock", folder / "run/podman/podman.sock"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ContainerStopOutcome outcome =
            EngineContainerControl(endpoints).stopContainer(c.container);
        EXPECT_EQ(outcome.result, ContainerStopResult::engineUnreachable);
        EXPECT_EQ(outcome.command, c.command);
    }

    // containerd and LXC have no API to ask: nothing to connect to, no command to offer.
    for (const ContainerEngine engine : {ContainerEngine::containerd, ContainerEngine::lxc}) {
        const ContainerStopOutcome outcome =
            EngineContainerControl(endpoints).stopContainer({engine, webId, "web"});
        EXPECT_EQ(outcome.result, ContainerStopResult::failed) << rawValue(engine);
        EXPECT_EQ(outcome.command, std::nullopt);
    }
}

TEST(EngineContainerControlTest, PodmansSocketsAreAskedUntilOneRunsTheContainer)
{
    TemporaryFolder folder;
    UnixHttpServer rootless(folder / "rootless.sock",
                            replying(404, R"({"message":"no container with name or ID"})"));
    UnixHttpServer system(folder / "system.sock", replying(204));
    UnixHttpServer hanging(folder / "hanging.sock", [](const auto&) {
        UnixHttpServer::Reply reply;
        reply.hang = true;
        return reply;
    });
    const ContainerRef web{ContainerEngine::podman, webId, "web"};

    struct Case
    {
        std::string what;
        std::vector<std::string> sockets;
        ContainerStopResult result;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"the second one runs it",
         {folder / "missing.sock", rootless.path(), system.path()},
         ContainerStopResult::stopped,
         ""},
        {"none runs it",
         {rootless.path(), folder / "missing.sock"},
         ContainerStopResult::notFound,
         "no container with name or ID"},
        // A hung engine may still be stopping it: asking the next one would say nothing true.
        {"one hangs",
         {hanging.path(), system.path()},
         ContainerStopResult::failed,
         "did not answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t asked = system.requests().size();
        const ContainerStopOutcome outcome =
            EngineContainerControl(endpointsFor({}, c.sockets, 200ms), 0s).stopContainer(web);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_NE(outcome.detail.find(c.detail), std::string::npos) << outcome.detail;
        if (c.result == ContainerStopResult::failed) {
            EXPECT_EQ(system.requests().size(), asked);
        }
    }
    EXPECT_EQ(rootless.requests().size(), 2u);
}

TEST(EngineContainerControlTest, ASocketTheCallerMayNotUseIsPermissionDenied)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the stop as another user";
    TemporaryFolder folder;
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::others_exec |
                                                    std::filesystem::perms::group_exec);
    // The system's engine: root's and its group's only.
    UnixHttpServer system(folder / "system.sock", replying(204));
    ASSERT_EQ(::chmod(system.path().c_str(), 0660), 0);
    // The caller's own engines: one that does not know the container, one that stops it.
    UnixHttpServer unknowing(folder / "unknowing.sock",
                             replying(404, R"({"message":"no container with name or ID"})"));
    UnixHttpServer own(folder / "own.sock", replying(204));
    ASSERT_EQ(::chmod(unknowing.path().c_str(), 0666), 0);
    ASSERT_EQ(::chmod(own.path().c_str(), 0666), 0);

    struct Case
    {
        std::string what;
        std::vector<std::string> sockets;
        ContainerStopResult result;
    };
    const std::vector<Case> cases = {
        {"refused, and no other engine",
         {system.path(), folder / "missing.sock"},
         ContainerStopResult::permissionDenied},
        // The container is running somewhere: most likely in the engine that refused.
        {"refused, and the other engine does not know it",
         {unknowing.path(), system.path()},
         ContainerStopResult::permissionDenied},
        {"refused, and the other engine runs it",
         {system.path(), own.path()},
         ContainerStopResult::stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EngineEndpoints endpoints = endpointsFor({}, c.sockets);
        const std::string failure = test::runInChildProcess([&]() -> std::string {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                return "cannot become nobody";
            const ContainerStopOutcome outcome = EngineContainerControl(endpoints).stopContainer(
                {ContainerEngine::podman, webId, "web"});
            if (outcome.result != c.result)
                return "result " + std::to_string(static_cast<int>(outcome.result)) + ": " +
                       outcome.detail;
            if (c.result == ContainerStopResult::permissionDenied &&
                outcome.detail.find(system.path()) == std::string::npos)
                return "detail without the socket: " + outcome.detail;
            return {};
        });
        EXPECT_EQ(failure, "");
    }
    EXPECT_TRUE(system.requests().empty());
    EXPECT_EQ(own.requests().size(), 1u);
}

} // namespace
} // namespace wharvel
