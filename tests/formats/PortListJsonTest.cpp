// SPDX-License-Identifier: GPL-3.0-or-later
// The socket list as JSON: every key of every record, read back by a JSON parser.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "formats/PortListFormats.h"
#include "support/IdentityRecords.h"

namespace wharvel {
namespace {

using nlohmann::json;
using namespace wharvel::test;

const char* const socketKeys[] = {"id",           "port",          "protocol",   "state",
                                  "localAddress", "remoteAddress", "remotePort", "pid",
                                  "processName",  "processPath",   "uid",        "user",
                                  "bytesSent",    "bytesReceived", "rttMs"};
const char* const identityKeys[] = {"unit",       "unitScope", "container",
                                    "sandboxApp", "netns",     "forwardsTo"};

TEST(PortListJson, EveryObjectHasTheSocketsKeysThenWhatStandsBehindIt)
{
    PortInfo plain = listener(10, "sshd", 22);
    plain.process.reset();
    const json list = json::parse(portsJson({plain}));
    ASSERT_EQ(list.size(), 1U);
    const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(portsJson({plain}))[0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : ordered.items())
        keys.push_back(key);
    std::vector<std::string> expected(std::begin(socketKeys), std::end(socketKeys));
    expected.insert(expected.end(), std::begin(identityKeys), std::end(identityKeys));
    EXPECT_EQ(keys, expected);
    for (const char* key : identityKeys)
        EXPECT_TRUE(list[0][key].is_null()) << key;
}

TEST(PortListJson, IdentityKeysReadBackAsTheRecordsHoldThem)
{
    const ContainerRef web = dockerContainer("web");
    PortInfo inNamespace = listener(40, "httpd", 80);
    inNamespace.process.reset();
    inNamespace.netns = NetworkNamespaceTag{"net:[4026532900]", web};
    PortInfo sandboxed = listener(50, "app", 5000);
    ProcessIdentity flatpak =
        serviceIdentity("app-flatpak-org.example.App-1.scope", UnitScope::user);
    flatpak.sandboxApp = "org.example.App";
    sandboxed = withIdentity(sandboxed, flatpak);
    PortInfo namedNetns = listener(60, "dnsmasq", 53);
    namedNetns.netns = NetworkNamespaceTag{"blue\x1b[31m", std::nullopt};

    const struct
    {
        const char* what;
        PortInfo record;
        json identity; // the identity keys, in order
    } cases[] = {
        {"a service's process",
         withIdentity(listener(10, "nginx", 80), serviceIdentity("nginx.service")),
         {{"unit", "nginx.service"},
          {"unitScope", "system"},
          {"container", nullptr},
          {"sandboxApp", nullptr},
          {"netns", nullptr},
          {"forwardsTo", nullptr}}},
        {"a forwarder: the container it publishes for, not its own unit's",
         forwarded(listener(20, "docker-proxy", 8080), forwarderIdentity(), web, "172.17.0.2:80"),
         {{"unit", "docker.service"},
          {"unitScope", "system"},
          {"container", {{"engine", "docker"}, {"id", std::string(64, 'w')}, {"name", "web"}}},
          {"sandboxApp", nullptr},
          {"netns", nullptr},
          {"forwardsTo", "172.17.0.2:80"}}},
        {"a forwarder that did not say for which container",
         forwarded(listener(21, "rootlessport", 8081), forwarderIdentity(ContainerEngine::podman),
                   std::nullopt, std::nullopt),
         {{"unit", "docker.service"},
          {"unitScope", "system"},
          {"container", nullptr},
          {"sandboxApp", nullptr},
          {"netns", nullptr},
          {"forwardsTo", nullptr}}},
        {"a container known by name only",
         withIdentity(listener(30, "redis", 6379),
                      containerIdentity(ContainerRef{ContainerEngine::podman, "", "cache"})),
         {{"unit", nullptr},
          {"unitScope", nullptr},
          {"container", {{"engine", "podman"}, {"id", nullptr}, {"name", "cache"}}},
          {"sandboxApp", nullptr},
          {"netns", nullptr},
          {"forwardsTo", nullptr}}},
        {"a socket of another namespace, its process unseen",
         inNamespace,
         {{"unit", nullptr},
          {"unitScope", nullptr},
          {"container", {{"engine", "docker"}, {"id", std::string(64, 'w')}, {"name", "web"}}},
          {"sandboxApp", nullptr},
          {"netns", "net:[4026532900]"},
          {"forwardsTo", nullptr}}},
        {"a sandboxed app in a user scope",
         sandboxed,
         {{"unit", "app-flatpak-org.example.App-1.scope"},
          {"unitScope", "user"},
          {"container", nullptr},
          {"sandboxApp", "org.example.App"},
          {"netns", nullptr},
          {"forwardsTo", nullptr}}},
        {"a named namespace with a control character in its name",
         namedNetns,
         {{"unit", nullptr},
          {"unitScope", nullptr},
          {"container", nullptr},
          {"sandboxApp", nullptr},
          {"netns", "blue\x1b[31m"},
          {"forwardsTo", nullptr}}},
    };
    std::vector<PortInfo> records;
    for (const auto& c : cases)
        records.push_back(c.record);
    const std::string text = portsJson(records);
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "control characters are escaped";
    const json list = json::parse(text);
    ASSERT_EQ(list.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        json identity = json::object();
        for (const char* key : identityKeys)
            identity[key] = list[i].at(key);
        EXPECT_EQ(identity, cases[i].identity);
        // The socket's own keys stay as they were.
        EXPECT_EQ(list[i]["port"], records[i].port);
    }
}

TEST(PortListCsv, TheSpreadsheetEndsWithTheIdentityColumnsAndTheScriptDialectHasNone)
{
    const std::vector<PortInfo> records = {
        forwarded(listener(20, "docker-proxy", 8080), forwarderIdentity(), dockerContainer("=web"),
                  "172.17.0.2:80"),
        withIdentity(listener(10, "nginx", 80), serviceIdentity("nginx.service"))};
    EXPECT_EQ(portsCsv(records),
              "id,port,protocol,state,localAddress,remoteAddress,remotePort,pid,"
              "processName,processPath,uid,user,bytesSent,bytesReceived,rttMs,unit,unitScope,"
              "containerEngine,containerId,containerName,sandboxApp,netns,forwardsTo\r\n"
              "20-TCP-8080-127.0.0.1-,8080,TCP,LISTEN,127.0.0.1,,,20,docker-proxy,"
              "/usr/bin/docker-proxy,0,root,,,,docker.service,system,docker,'" +
                  std::string(64, '=') +
                  ",'=web,,,172.17.0.2:80\r\n"
                  "10-TCP-80-127.0.0.1-,80,TCP,LISTEN,127.0.0.1,,,10,nginx,/usr/bin/nginx,0,root,"
                  ",,,nginx.service,system,,,,,,\r\n");

    std::string script;
    PortsCsvOptions options;
    options.dialect = CsvDialect::script;
    writePortsCsv(records, options, [&script](std::string_view row) { script.append(row); });
    EXPECT_EQ(script, "port,protocol,state,localAddress,remoteAddress,remotePort,user,uid,pid,"
                      "process\n"
                      "8080,TCP,LISTEN,127.0.0.1,,,root,0,20,docker-proxy\n"
                      "80,TCP,LISTEN,127.0.0.1,,,root,0,10,nginx\n");
}

} // namespace
} // namespace wharvel
