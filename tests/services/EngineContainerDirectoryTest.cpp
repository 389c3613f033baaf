// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/EngineContainerDirectory.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/EngineAnswers.h"
#include "support/TemporaryFolder.h"
#include "support/UnixHttpServer.h"

using namespace std::chrono_literals;

namespace wharvel {

void PrintTo(const KnownContainer& container, std::ostream* out)
{
    *out << rawValue(container.ref.engine) << ' ' << container.ref.id << " \"" << container.ref.name
         << "\" addresses";
    for (const auto& address : container.addresses)
        *out << ' ' << address;
    *out << " ports";
    for (const auto& port : container.ports)
        *out << ' ' << (port.protocol == TransportProtocol::tcp ? "tcp " : "udp ")
             << port.hostAddress << ':' << port.hostPort << "->" << port.containerPort;
}

namespace {

using test::TemporaryFolder;
using test::UnixHttpServer;

const std::string webId = "3f4e8a1c9b2d7e6f5a4b3c2d1e0f9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f";
const std::string dbId = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";

// Docker's answer to GET /containers/json, trimmed to what matters, with what a real one
// holds besides: a port bound on IPv4 and IPv6, one only exposed, a UDP one, an SCTP one
// (not a socket Wharvel lists), two networks, a linked container's alias, host networking.
const std::string dockerList = R"([
  {"Id":")" + webId + R"(","Names":["/web"],"Image":"local/bb","State":"running",
   "Ports":[{"IP":"127.0.0.1","PrivatePort":80,"PublicPort":18080,"Type":"tcp"},
            {"IP":"::1","PrivatePort":80,"PublicPort":18080,"Type":"tcp"},
            {"PrivatePort":443,"Type":"tcp"},
            {"IP":"0.0.0.0","PrivatePort":53,"PublicPort":5353,"Type":"udp"},
            {"IP":"0.0.0.0","PrivatePort":9,"PublicPort":9999,"Type":"sctp"}],
   "NetworkSettings":{"Networks":{
     "bridge":{"IPAddress":"172.17.0.2","GlobalIPv6Address":"fd00::2"},
     "backend":{"IPAddress":"172.18.0.5","GlobalIPv6Address":""}}}},
  {"Id":")" + dbId + R"(","Names":["/api/db","/db"],"Ports":[],
   "NetworkSettings":{"Networks":{"host":{"IPAddress":"","GlobalIPv6Address":""}}}}
])";

KnownContainer web(ContainerEngine engine = ContainerEngine::docker)
{
    return KnownContainer{{engine, webId, "web"},
                          {"172.17.0.2", "fd00::2", "172.18.0.5"},
                          {{TransportProtocol::tcp, "127.0.0.1", 18080, 80},
                           {TransportProtocol::tcp, "::1", 18080, 80},
                           {TransportProtocol::udp, "0.0.0.0", 5353, 53}}};
}

KnownContainer db(ContainerEngine engine = ContainerEngine::docker)
{
    return KnownContainer{{engine, dbId, "db"}, {}, {}};
}

UnixHttpServer::Handler answering(std::string list)
{
    return [list = std::move(list)](const UnixHttpServer::Request& request) {
        if (request.method == "GET" && request.target == "/containers/json")
            return UnixHttpServer::Reply{200, list};
        return UnixHttpServer::Reply{404, R"({"message":"page not found"})"};
    };
}

// Endpoints where nothing answers and no state lies, for a test to fill in.
EngineEndpoints nowhere(const TemporaryFolder& folder)
{
    EngineEndpoints endpoints;
    endpoints.dockerSockets = {folder / "no-docker.sock"};
    endpoints.podmanSockets = {folder / "no-podman.sock"};
    endpoints.dockerStateRoot = folder / "no-docker-state";
    endpoints.podmanStorageRoots = {folder / "no-podman-storage"};
    endpoints.requestTimeout = 2s;
    return endpoints;
}

void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

std::string dockerConfig(const std::string& id, const std::string& name, bool running)
{
    return R"({"StreamConfig":{},"State":{"Running":)" + std::string(running ? "true" : "false") +
           R"(,"Paused":false,"Pid":4242},"ID":")" + id + R"(","Name":")" + name +
           R"(","NetworkSettings":{"Networks":{"bridge":{"IPAddress":"172.17.0.2",)"
           R"("GlobalIPv6Address":""}},"Ports":{"80/tcp":[{"HostIp":"127.0.0.1","HostPort":"18080"}]}}})";
}

TEST(EngineContainerDirectoryTest, ListsTheContainersEveryEngineSocketAnswersWith)
{
    TemporaryFolder folder;
    UnixHttpServer docker(folder / "docker.sock", answering(dockerList));
    // Podman's compatible API answers in Docker's words; the caller's rootless engine and
    // the system's each run their own containers.
    UnixHttpServer rootless(folder / "rootless.sock",
                            answering(R"([{"Id":")" + webId + R"(","Names":["web"]}])"));
    UnixHttpServer system(folder / "system.sock",
                          answering(R"([{"Id":")" + dbId + R"(","Names":["/db"]},{"Id":")" + webId +
                                    R"(","Names":["/web"]}])"));
    EngineEndpoints endpoints = nowhere(folder);
    endpoints.dockerSockets = {folder / "missing.sock", docker.path()};
    endpoints.podmanSockets = {rootless.path(), system.path()};
    EngineContainerDirectory directory(endpoints, 0ms);

    EXPECT_EQ(directory.containers(ContainerEngine::docker), (std::vector{web(), db()}));
    EXPECT_EQ(directory.containers(ContainerEngine::podman),
              (std::vector{KnownContainer{{ContainerEngine::podman, webId, "web"}, {}, {}},
                           KnownContainer{{ContainerEngine::podman, dbId, "db"}, {}, {}}}));
    // Engines without such an API are not asked anything.
    EXPECT_TRUE(directory.containers(ContainerEngine::containerd).empty());
    EXPECT_TRUE(directory.containers(ContainerEngine::lxc).empty());
    EXPECT_EQ(docker.requests().size(), 1u);
    EXPECT_EQ(rootless.requests().size(), 1u);
    EXPECT_EQ(system.requests().size(), 1u);
}

TEST(EngineContainerDirectoryTest, ARefreshWithinTheCachePeriodAsksTheEngineOnce)
{
    TemporaryFolder folder;
    UnixHttpServer docker(folder / "docker.sock", answering(dockerList));
    EngineEndpoints endpoints = nowhere(folder);
    endpoints.dockerSockets = {docker.path()};

    EngineContainerDirectory cached(endpoints, 1h);
    // Every refresh of a busy window, at once: one waits for the other's answer.
    std::vector<std::thread> refreshes;
    std::atomic<int> complete = 0;
    for (int i = 0; i < 8; ++i)
        refreshes.emplace_back([&] {
            if (cached.containers(ContainerEngine::docker) == std::vector{web(), db()})
                ++complete;
        });
    for (auto& refresh : refreshes)
        refresh.join();
    EXPECT_EQ(complete, 8);
    EXPECT_EQ(docker.requests().size(), 1u);

    // An engine nobody answers for is remembered as such too.
    cached.containers(ContainerEngine::podman);
    cached.containers(ContainerEngine::podman);
    EXPECT_EQ(docker.requests().size(), 1u);

    EngineContainerDirectory uncached(endpoints, 0ms);
    uncached.containers(ContainerEngine::docker);
    uncached.containers(ContainerEngine::docker);
    EXPECT_EQ(docker.requests().size(), 3u);
}

TEST(EngineContainerDirectoryTest, ReadsDockersStateFilesWhenNoSocketAnswersWithAList)
{
    TemporaryFolder folder;
    const std::string root = folder / "docker";
    const std::string containers = root + "/containers/";
    const std::string stoppedId(64, 'c');
    const std::string garbageId(64, 'd');
    const std::string linkedId(64, 'e');
    const std::string fifoId(64, 'f');
    const std::string otherId(64, '1');
    const std::string bigId(64, '2');
    writeFile(containers + webId + "/config.v2.json", dockerConfig(webId, "/web", true));
    // The bindings asked for: 80/tcp again (the running state wins), and a UDP port the
    // running state of an older engine leaves out. An empty HostPort lets the engine pick.
    writeFile(
        containers + webId + "/hostconfig.json",
        R"({"PortBindings":{"80/tcp":[{"HostIp":"","HostPort":"9"}],)"
        R"("53/udp":[{"HostIp":"","HostPort":"5353"}],"81/tcp":[{"HostIp":"","HostPort":""}]}})");
    writeFile(containers + stoppedId + "/config.v2.json", dockerConfig(stoppedId, "/old", false));
    writeFile(containers + garbageId + "/config.v2.json", "{\"ID\":\"" + garbageId + "\",\"Sta");
    // A config that names another container than its folder does.
    writeFile(containers + otherId + "/config.v2.json", dockerConfig(webId, "/impostor", true));
    // Links and FIFOs where files should be are never followed or waited on.
    writeFile(folder / "elsewhere.json", dockerConfig(linkedId, "/linked", true));
    std::filesystem::create_directories(containers + linkedId);
    std::filesystem::create_symlink(folder / "elsewhere.json",
                                    containers + linkedId + "/config.v2.json");
    std::filesystem::create_directories(containers + fifoId);
    ASSERT_EQ(::mkfifo((containers + fifoId + "/config.v2.json").c_str(), 0600), 0);
    // Larger than any config an engine writes.
    writeFile(containers + bigId + "/config.v2.json",
              dockerConfig(bigId, "/big", true) + std::string(5 * 1024 * 1024, ' '));
    writeFile(containers + "not-a-container-id/config.v2.json", dockerConfig(webId, "/x", true));

    // An engine that answers, but not with a list, is no better than none.
    UnixHttpServer broken(folder / "docker.sock", [](const auto&) {
        return UnixHttpServer::Reply{500, "{}"};
    });
    EngineEndpoints endpoints = nowhere(folder);
    endpoints.dockerSockets = {folder / "missing.sock", broken.path()};
    endpoints.dockerStateRoot = root;
    EngineContainerDirectory directory(endpoints, 0ms);

    const KnownContainer expected{
        {ContainerEngine::docker, webId, "web"},
        {"172.17.0.2"},
        {{TransportProtocol::tcp, "127.0.0.1", 18080, 80}, {TransportProtocol::udp, "", 5353, 53}}};
    EXPECT_EQ(directory.containers(ContainerEngine::docker), std::vector{expected});

    // Once an engine answers, its answer is the truth: the files may be stale.
    UnixHttpServer docker(folder / "docker2.sock", answering("[]"));
    endpoints.dockerSockets = {docker.path()};
    EXPECT_TRUE(
        EngineContainerDirectory(endpoints, 0ms).containers(ContainerEngine::docker).empty());
}

TEST(EngineContainerDirectoryTest, ReadsPodmansStorageWhenNoSocketAnswers)
{
    TemporaryFolder folder;
    const std::string user = folder / "home/.local/share/containers/storage";
    const std::string system = folder / "var/lib/containers/storage";
    writeFile(user + "/overlay-containers/containers.json",
              R"([{"id":")" + webId +
                  R"(","names":["web"],"image":"x","layer":"y"},)"
                  R"({"id":"not hex","names":["bad"]},{"id":")" +
                  dbId + R"(","names":[]}])");
    // The vfs driver's list, where overlay cannot run; the same container twice is one.
    writeFile(system + "/vfs-containers/containers.json",
              R"([{"id":")" + webId + R"(","names":["web"]}])");
    writeFile(folder / "elsewhere.json", R"([{"id":"abcdef","names":["linked"]}])");
    std::filesystem::create_directories(system + "/overlay-containers");
    std::filesystem::create_symlink(folder / "elsewhere.json",
                                    system + "/overlay-containers/containers.json");

    EngineEndpoints endpoints = nowhere(folder);
    endpoints.podmanStorageRoots = {user, folder / "missing", system};
    EngineContainerDirectory directory(endpoints, 0ms);
    EXPECT_EQ(
        directory.containers(ContainerEngine::podman),
        (std::vector{KnownContainer{{ContainerEngine::podman, webId, "web"}, {}, {}},
                     // No name: the short id, as the engines show it.
                     KnownContainer{{ContainerEngine::podman, dbId, dbId.substr(0, 12)}, {}, {}}}));
    // Nothing readable anywhere: nothing known, and no error.
    EXPECT_TRUE(
        EngineContainerDirectory(nowhere(folder), 0ms).containers(ContainerEngine::docker).empty());
}

TEST(EngineAnswersTest, ABrokenListIsNoListAndABrokenEntryIsSkipped)
{
    const std::string good = R"({"Id":")" + webId + R"(","Names":["/web"]})";
    struct Case
    {
        std::string what;
        std::string body;
        std::optional<std::size_t> count; // containers read, or no list at all
    };
    const std::vector<Case> cases = {
        {"empty", "", std::nullopt},
        {"not JSON", "<html>502 Bad Gateway</html>", std::nullopt},
        {"cut short", "[" + good + ",{\"Id\":", std::nullopt},
        {"an object", R"({"message":"client version too old"})", std::nullopt},
        {"null", "null", std::nullopt},
        {"nested without end", std::string(100000, '[') + std::string(100000, ']'), std::nullopt},
        {"nested a little inside strings",
         "[" + good + R"(,{"Id":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["}])", 1},
        {"an empty list", "[]", 0},
        {"numbers", "[1,2,3]", 0},
        {"an id that is not one", R"([{"Id":"../../etc"},{"Id":42},{"Names":["/x"]}])", 0},
        {"names of the wrong kind",
         R"([{"Id":"abc","Names":"/web"},{"Id":"def","Names":[7,null]}])", 2},
        {"ports of the wrong kind",
         R"([{"Id":"abc","Ports":{"80/tcp":1}},{"Id":"def","Ports":[{"PublicPort":"x","PrivatePort":80},)"
         R"({"PublicPort":70000,"PrivatePort":80},{"PublicPort":-1,"PrivatePort":80},)"
         R"({"PublicPort":8080,"PrivatePort":0},{"PublicPort":8080.5,"PrivatePort":80}]}])",
         2},
        {"networks of the wrong kind",
         R"([{"Id":"abc","NetworkSettings":{"Networks":[1]}},)"
         R"({"Id":"def","NetworkSettings":{"Networks":{"a":{"IPAddress":7},"b":null}}}])",
         2},
        {"a valid entry among broken ones", "[null,\"x\"," + good + ",[]]", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto list = engine::parseContainerList(ContainerEngine::docker, c.body);
        ASSERT_EQ(list.has_value(), c.count.has_value());
        if (!list)
            continue;
        EXPECT_EQ(list->size(), *c.count);
        // Whatever was read holds nothing the broken fields said.
        for (const KnownContainer& container : *list) {
            EXPECT_TRUE(container.ports.empty()) << container.ref.id;
            EXPECT_TRUE(container.addresses.empty()) << container.ref.id;
            EXPECT_FALSE(container.ref.name.empty()) << container.ref.id;
        }
    }
}

TEST(EngineAnswersTest, ContainerReferencesAreIdsAndNamesOnly)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {webId, true},           {"web", true},
        {"my_app.web-1", true},  {"", false},
        {"-web", false},                          // an option on a command line
        {"_web", false},         {"../x", false}, // another path of the API
        {"web/stop?t=0", false}, {"web%2f..", false},
        {"web stop", false},     {"web;reboot", false},
        {"wéb", false},          {std::string(257, 'a'), false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(engine::isContainerReference(text), valid) << text;
}

} // namespace
} // namespace wharvel
