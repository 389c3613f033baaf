// SPDX-License-Identifier: GPL-3.0-or-later
#include <memory>
#include <string>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>

#include "ContainerChecks.h"
#include "services/linux/UniqueFd.h"
#include "support/CliRun.h"
#include "support/DockerEngine.h"

namespace wharvel {
namespace {

using nlohmann::json;
using test::DockerEngine;

// True when something accepts connections on 127.0.0.1:port.
bool acceptsConnections(std::uint16_t port)
{
    const detail::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

class ContainerCliTest : public ::testing::Test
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

    // The records of `list --json` with the arguments, failing the test on anything else.
    static json listJson(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all{"list", "--json"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const test::CliRun run = test::runCli(all);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        json records = json::parse(run.out, nullptr, false);
        EXPECT_TRUE(records.is_array()) << run.out;
        return records.is_array() ? records : json::array();
    }

    std::unique_ptr<DockerEngine> m_engine;
    DockerEngine::Container m_web;
};

TEST_F(ContainerCliTest, APublishedPortNamesItsContainerAndWhereItForwards)
{
    const json records = listJson({"--port", std::to_string(m_web.hostPort)});
    const json* listener = nullptr;
    for (const json& record : records)
        if (record["state"] == "LISTEN" && record["localAddress"] == "127.0.0.1")
            listener = &record;
    ASSERT_NE(listener, nullptr) << records.dump(2);
    const json& container = (*listener)["container"];
    ASSERT_TRUE(container.is_object()) << listener->dump(2);
    EXPECT_EQ(container["engine"], "docker");
    EXPECT_EQ(container["id"], m_web.id);
    EXPECT_EQ(container["name"], m_web.name);
    EXPECT_TRUE(m_web.name.starts_with("web"));
    EXPECT_EQ((*listener)["forwardsTo"], m_web.address + ":80");
}

TEST_F(ContainerCliTest, AllNamespacesFindTheContainersOwnSocket)
{
    const json records = listJson({"--all-namespaces", "--port", "80"});
    const json* own = nullptr;
    for (const json& record : records)
        if (record["state"] == "LISTEN" && record["pid"] == m_web.serverPid)
            own = &record;
    ASSERT_NE(own, nullptr) << records.dump(2);
    EXPECT_TRUE((*own)["netns"].is_string()) << own->dump(2);
    ASSERT_TRUE((*own)["container"].is_object()) << own->dump(2);
    EXPECT_EQ((*own)["container"]["id"], m_web.id);
    EXPECT_EQ((*own)["container"]["name"], m_web.name);

    // Inspecting the container's server shows the listener it holds in its own namespace.
    const test::CliRun inspect =
        test::runCli({"inspect", std::to_string(m_web.serverPid), "--json"});
    ASSERT_EQ(inspect.exitCode, 0) << inspect.err;
    const json process = json::parse(inspect.out, nullptr, false);
    ASSERT_TRUE(process.is_object()) << inspect.out;
    bool listens = false;
    for (const json& connection : process["connections"])
        listens = listens || connection["port"] == 80;
    EXPECT_TRUE(listens) << process.dump(2);
}

TEST_F(ContainerCliTest, KillingAPublishedPortStopsTheContainerOnlyWhenAsked)
{
    const std::string target = ":" + std::to_string(m_web.hostPort);

    // The forwarder is never quit: the port's container is named, and so is the way out.
    const test::CliRun refused = test::runCli({"kill", target, "--yes"});
    EXPECT_EQ(refused.exitCode, 2) << refused.out << refused.err;
    EXPECT_NE((refused.out + refused.err).find(m_web.name), std::string::npos)
        << refused.out << refused.err;
    EXPECT_NE((refused.out + refused.err).find("--stop-container"), std::string::npos)
        << refused.out << refused.err;
    EXPECT_EQ(test::containerRunning(m_web.id), true);
    EXPECT_TRUE(acceptsConnections(m_web.hostPort));

    const test::CliRun stopped = test::runCli({"kill", target, "--stop-container", "--yes"});
    EXPECT_EQ(stopped.exitCode, 0) << stopped.out << stopped.err;
    EXPECT_EQ(test::containerRunning(m_web.id), false);
}

} // namespace
} // namespace wharvel
