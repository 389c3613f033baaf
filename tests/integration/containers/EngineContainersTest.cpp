// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "ContainerChecks.h"
#include "services/EngineContainerControl.h"
#include "services/EngineContainerDirectory.h"
#include "support/CliRun.h"
#include "support/DockerEngine.h"
#include "support/ForkedChild.h"

namespace wharvel {
namespace {

using test::DockerEngine;

class EngineContainersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string skipReason;
        m_engine = DockerEngine::start(skipReason);
        if (!m_engine) {
            if (!skipReason.empty())
                GTEST_SKIP() << skipReason;
            FAIL() << "no Docker engine";
        }
        auto container = m_engine->runWebServer();
        ASSERT_TRUE(container);
        m_web = *container;
    }

    // The engine's own endpoints, as the programs find them.
    static EngineEndpoints endpoints() { return EngineEndpoints::fromEnvironment(); }

    std::unique_ptr<DockerEngine> m_engine;
    DockerEngine::Container m_web;
};

TEST_F(EngineContainersTest, TheDirectoryNamesARunningContainerWithItsAddressAndPorts)
{
    // Through the API, and from the state files the engine writes when no socket answers.
    const test::CliRun info = test::runProgram("docker", {"info", "-f", "{{.DockerRootDir}}"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EngineEndpoints stateOnly = endpoints();
    stateOnly.dockerSockets = {"/nonexistent/docker.sock"};
    stateOnly.dockerStateRoot = info.out.substr(0, info.out.find('\n'));

    for (const auto& [what, where] : std::vector<std::pair<std::string, EngineEndpoints>>{
             {"API", endpoints()}, {"state files", stateOnly}}) {
        SCOPED_TRACE(what);
        const auto containers = EngineContainerDirectory(where).containers(ContainerEngine::docker);
        const auto web =
            std::find_if(containers.begin(), containers.end(),
                         [&](const KnownContainer& c) { return c.ref.id == m_web.id; });
        ASSERT_NE(web, containers.end());
        EXPECT_EQ(web->ref, (ContainerRef{ContainerEngine::docker, m_web.id, m_web.name}));
        EXPECT_EQ(web->addresses, std::vector{m_web.address});
        EXPECT_EQ(web->ports, (std::vector{PublishedPort{TransportProtocol::tcp, "127.0.0.1",
                                                         m_web.hostPort, 80}}));
    }
}

TEST_F(EngineContainersTest, StoppingAContainerThroughTheEngine)
{
    const ContainerRef web{ContainerEngine::docker, m_web.id, m_web.name};

    // The socket is root's and the docker group's: anyone else is refused, and nothing stops.
    const std::string asNobody = test::runInChildProcess([&]() -> std::string {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            return "cannot become nobody";
        const auto outcome = EngineContainerControl(endpoints()).stopContainer(web);
        return outcome.result == ContainerStopResult::permissionDenied
                   ? std::string()
                   : "result " + std::to_string(static_cast<int>(outcome.result)) + ": " +
                         outcome.detail;
    });
    EXPECT_EQ(asNobody, "");
    EXPECT_EQ(test::containerRunning(m_web.id), true);

    EngineContainerControl control(endpoints());
    const ContainerStopOutcome stopped = control.stopContainer(web);
    EXPECT_EQ(stopped.result, ContainerStopResult::stopped) << stopped.detail;
    EXPECT_EQ(test::containerRunning(m_web.id), false);

    const ContainerStopOutcome again = control.stopContainer(web);
    EXPECT_EQ(again.result, ContainerStopResult::alreadyStopped) << again.detail;

    const ContainerStopOutcome unknown =
        control.stopContainer({ContainerEngine::docker, std::string(64, '0'), "gone"});
    EXPECT_EQ(unknown.result, ContainerStopResult::notFound);
    EXPECT_NE(unknown.detail, "");

    // A stopped container is no longer listed, so a forwarder's port is no longer its.
    const auto containers =
        EngineContainerDirectory(endpoints()).containers(ContainerEngine::docker);
    EXPECT_TRUE(std::none_of(containers.begin(), containers.end(),
                             [&](const KnownContainer& c) { return c.ref.id == m_web.id; }));
}

} // namespace
} // namespace wharvel
