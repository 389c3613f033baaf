// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/linux/EngineApi.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "services/EngineEndpoints.h"
#include "services/linux/UniqueFd.h"
#include "support/ForkedChild.h"
#include "support/TemporaryFolder.h"
#include "support/UnixHttpServer.h"

using namespace std::chrono_literals;

namespace wharvel {
namespace {

using test::TemporaryFolder;
using test::UnixHttpServer;

// A socket file nobody listens on any more: what an engine that crashed leaves behind.
void leaveStaleSocket(const std::string& path)
{
    const detail::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
}

// Asks the engine at `socketPath` as nobody, and expects to be refused: root passes every
// permission check, so the request runs in a child that has given root up.
void expectRefusedToNobody(const std::string& socketPath)
{
    const std::string failure = test::runInChildProcess([&]() -> std::string {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            return "cannot become nobody";
        const EngineResponse response = EngineApi(socketPath, 5s).get("/containers/json");
        if (response.error != EngineApiError::permissionDenied)
            return "error " + std::to_string(static_cast<int>(response.error)) + ": " +
                   response.detail;
        return {};
    });
    EXPECT_EQ(failure, "");
}

TEST(EngineApiTest, SendsTheRequestAndReturnsTheEnginesAnswer)
{
    TemporaryFolder folder;
    UnixHttpServer server(folder / "engine.sock", [](const UnixHttpServer::Request& request) {
        if (request.target == "/containers/json")
            return UnixHttpServer::Reply{200, R"([{"Id":"abc"}])"};
        if (request.target == "/containers/web/stop?t=3")
            return UnixHttpServer::Reply{204, {}};
        return UnixHttpServer::Reply{404, R"({"message":"page not found"})"};
    });
    const EngineApi api(server.path());

    struct Case
    {
        bool post;
        std::string target;
        long status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {false, "/containers/json", 200, R"([{"Id":"abc"}])"},
        {true, "/containers/web/stop?t=3", 204, ""},
        {false, "/nothing/here", 404, R"({"message":"page not found"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const EngineResponse response = c.post ? api.post(c.target) : api.get(c.target);
        EXPECT_EQ(response.error, EngineApiError::none) << response.detail;
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body);
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(requests[i].method, cases[i].post ? "POST" : "GET");
        EXPECT_EQ(requests[i].target, cases[i].target);
        EXPECT_EQ(requests[i].body, "");
    }
}

TEST(EngineApiTest, TellsWhyNoEngineAnswered)
{
    TemporaryFolder folder;
    leaveStaleSocket(folder / "stale.sock");
    {
        std::FILE* file = std::fopen((folder / "plain-file").c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    struct Case
    {
        std::string what;
        std::string path;
        EngineApiError error;
    };
    const std::vector<Case> cases = {
        {"no such file", folder / "missing.sock", EngineApiError::noSocket},
        {"no such folder", folder / "missing/engine.sock", EngineApiError::noSocket},
        {"a file where a folder should be", folder / "plain-file/engine.sock",
         EngineApiError::noSocket},
        {"a socket nobody listens on", folder / "stale.sock", EngineApiError::refused},
        {"a file that is no socket", folder / "plain-file", EngineApiError::refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EngineResponse response = EngineApi(c.path).get("/containers/json");
        EXPECT_EQ(response.error, c.error) << response.detail;
        EXPECT_NE(response.detail.find(c.path), std::string::npos) << response.detail;
    }
}

TEST(EngineApiTest, ASocketTheCallerMayNotUseIsPermissionDenied)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the request as another user";
    TemporaryFolder folder;
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::others_exec |
                                                    std::filesystem::perms::group_exec);
    std::filesystem::create_directory(folder.path() / "private");
    UnixHttpServer open(folder / "engine.sock", [](const auto&) {
        return UnixHttpServer::Reply{200, "[]"};
    });
    UnixHttpServer hidden(folder / "private/engine.sock", [](const auto&) {
        return UnixHttpServer::Reply{200, "[]"};
    });
    // Docker's socket is root:docker 0660: others may not write to it, so not connect.
    ASSERT_EQ(::chmod(open.path().c_str(), 0660), 0);
    // Podman's system socket sits in a folder only root may enter.
    ASSERT_EQ(::chmod((folder / "private").c_str(), 0700), 0);

    for (const std::string& path : {open.path(), hidden.path()}) {
        SCOPED_TRACE(path);
        expectRefusedToNobody(path);
    }
    EXPECT_TRUE(open.requests().empty());
    EXPECT_TRUE(hidden.requests().empty());
}

TEST(EngineApiTest, BrokenAnswersAreFailuresNotAnswers)
{
    TemporaryFolder folder;
    struct Case
    {
        std::string what;
        UnixHttpServer::Reply reply;
        EngineApiError error;
        std::string detail;
        std::chrono::milliseconds timeout = 20s; // a hang guard for all but the hang
    };
    UnixHttpServer::Reply hang;
    hang.hang = true;
    UnixHttpServer::Reply tooLarge{200, std::string(EngineApi::maxBodySize + 1, ' ')};
    UnixHttpServer::Reply notHttp;
    notHttp.raw = "SSH-2.0-OpenSSH_9.2\r\n";
    UnixHttpServer::Reply cutShort;
    cutShort.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n[{\"Id\":";
    UnixHttpServer::Reply closed;
    closed.raw = "";
    const std::vector<Case> cases = {
        {"an engine that never answers", hang, EngineApiError::timedOut, "did not answer", 300ms},
        {"an answer larger than any list", tooLarge, EngineApiError::failed, "too large"},
        {"something else on the socket", notHttp, EngineApiError::failed, ""},
        {"an answer cut short", cutShort, EngineApiError::failed, ""},
        {"a connection closed without a word", closed, EngineApiError::failed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnixHttpServer server(folder / "engine.sock", [&](const auto&) { return c.reply; });
        const EngineResponse response = EngineApi(server.path(), c.timeout).get("/containers/json");
        EXPECT_EQ(response.error, c.error) << response.detail;
        EXPECT_NE(response.detail.find(c.detail), std::string::npos) << response.detail;
        EXPECT_TRUE(response.body.empty());
    }
}

TEST(EngineApiTest, APostMayWaitLongerThanTheUsualTimeOut)
{
    TemporaryFolder folder;
    UnixHttpServer::Reply hang;
    hang.hang = true;
    UnixHttpServer server(folder / "engine.sock", [&](const auto&) { return hang; });
    const EngineResponse response =
        EngineApi(server.path(), 100ms).post("/containers/x/stop", 600ms);
    EXPECT_EQ(response.error, EngineApiError::timedOut);
    // The longer bound is the one that held.
    EXPECT_NE(response.detail.find("within 600 ms"), std::string::npos) << response.detail;
}

TEST(EngineEndpointsTest, FindsTheSocketsAndFoldersTheEnginesOwnClientsUse)
{
    using Environment = std::map<std::string, std::string, std::less<>>;
    struct Case
    {
        std::string what;
        Environment environment;
        std::vector<std::string> docker;
        std::vector<std::string> podman;
        std::vector<std::string> podmanStorage;
    };
    const std::vector<Case> cases = {
        {"nothing set",
         {},
         {"/var/run/docker.sock"},
         {"/run/podman/podman.sock"},
         {"/var/lib/containers/storage"}},
        {"a desktop session",
         {{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"HOME", "/home/ann"}},
         {"/var/run/docker.sock", "/run/user/1000/docker.sock"},
         {"/run/user/1000/podman/podman.sock", "/run/podman/podman.sock"},
         {"/home/ann/.local/share/containers/storage", "/var/lib/containers/storage"}},
        {"hosts named by the user",
         {{"DOCKER_HOST", "unix:///srv/docker.sock"},
          {"CONTAINER_HOST", "unix:///srv/podman.sock"},
          {"XDG_DATA_HOME", "/data/ann"},
          {"HOME", "/home/ann"}},
         {"/srv/docker.sock", "/var/run/docker.sock"},
         {"/srv/podman.sock", "/run/podman/podman.sock"},
         {"/data/ann/containers/storage", "/var/lib/containers/storage"}},
        // Another machine's engine knows nothing about this one's processes.
        {"hosts on the network",
         {{"DOCKER_HOST", "tcp://10.0.0.5:2376"}, {"CONTAINER_HOST", "ssh://ann@box/run/p.sock"}},
         {"/var/run/docker.sock"},
         {"/run/podman/podman.sock"},
         {"/var/lib/containers/storage"}},
        {"the usual socket named again",
         {{"DOCKER_HOST", "unix:///var/run/docker.sock"}},
         {"/var/run/docker.sock"},
         {"/run/podman/podman.sock"},
         {"/var/lib/containers/storage"}},
        {"relative paths",
         {{"DOCKER_HOST", "unix://docker.sock"}, {"XDG_RUNTIME_DIR", "run"}, {"HOME", "home"}},
         {"/var/run/docker.sock"},
         {"/run/podman/podman.sock"},
         {"/var/lib/containers/storage"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EngineEndpoints endpoints = EngineEndpoints::fromEnvironment(
            [&](std::string_view name) -> std::optional<std::string> {
                const auto it = c.environment.find(name);
                return it == c.environment.end() ? std::nullopt
                                                 : std::optional<std::string>(it->second);
            });
        EXPECT_EQ(endpoints.dockerSockets, c.docker);
        EXPECT_EQ(endpoints.podmanSockets, c.podman);
        EXPECT_EQ(endpoints.podmanStorageRoots, c.podmanStorage);
        EXPECT_EQ(endpoints.dockerStateRoot, "/var/lib/docker");
    }
}

} // namespace
} // namespace wharvel
