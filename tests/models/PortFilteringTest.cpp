// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/PortFiltering.h"

#include <gtest/gtest.h>

#include "support/IdentityRecords.h"

using namespace wharvel;

namespace {

PortInfo rec(std::int32_t pid, std::string name, std::uint16_t port, std::string local = "0.0.0.0",
             std::optional<std::string> remote = std::nullopt)
{
    return PortInfo{port,
                    TransportProtocol::tcp,
                    SocketState::listen,
                    std::move(local),
                    std::move(remote),
                    PortProcess{pid, std::move(name), std::nullopt, std::nullopt}};
}

std::vector<std::uint16_t> portsOf(const std::vector<PortInfo>& list)
{
    std::vector<std::uint16_t> out;
    for (const auto& p : list)
        out.push_back(p.port);
    return out;
}

} // namespace

TEST(MatchesSearch, RulesInTurn)
{
    struct Case
    {
        PortInfo info;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        // name, ignoring case (also beyond ASCII)
        {rec(1, "sshd", 22), "SSH", true},
        {rec(1, "ÉCLAIR", 9), "éclair", true},
        {rec(1, "Straße", 9), "STRASSE", false}, // simple folding only: no expansions
        // port prefix
        {rec(1, "x", 80), "80", true},
        {rec(1, "x", 8099), "80", true},
        {rec(1, "x", 180), "80", false},
        {rec(1, "x", 65535), "65535", true},
        // addresses: case-sensitive substrings
        {rec(1, "x", 1, "fe80::1"), "FE80", false},
        {rec(1, "x", 1, "fe80::1"), "fe80", true},
        {rec(1, "x", 1, "::"), "::", true},
        {rec(1, "x", 1, "10.0.0.1", "192.168.1.80"), "168.1", true},
        {rec(1, "x", 1, "10.0.0.1"), "168.1", false},
        // the text is used as typed
        {rec(1, "x", 22), " ", false},
        {rec(1, "my app", 22), " ", true},
        {rec(1, "sshd", 22), " ssh", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesSearch(c.info, c.text), c.matches)
            << c.info.process->name << " / " << c.info.localAddress << " / '" << c.text << "'";
}

TEST(FilterPorts, EmptyTextKeepsScanOrderAndTextSortsStablyByPort)
{
    const std::vector<PortInfo> scan = {rec(3, "b", 8080), rec(1, "a", 80), rec(2, "c", 800),
                                        rec(4, "d", 80, "::"), rec(5, "e", 443)};
    EXPECT_EQ(filterPorts(scan, ""), scan);

    const auto filtered = filterPorts(scan, "80");
    EXPECT_EQ(portsOf(filtered), (std::vector<std::uint16_t>{80, 80, 800, 8080}));
    // equal ports keep scan order: pid 1 before pid 4
    EXPECT_EQ(filtered[0].process->id, 1);
    EXPECT_EQ(filtered[1].process->id, 4);
    EXPECT_TRUE(filterPorts(scan, "nothing matches").empty());
}

TEST(GroupPorts, OneGroupPerPidOrderedByNameIgnoringCase)
{
    const std::vector<PortInfo> list = {rec(10, "zeta", 1),        rec(20, "Alpha", 2),
                                        rec(10, "zeta", 3),        rec(30, "beta", 4),
                                        rec(20, "Alpha", 2, "::"), rec(40, "", 5)};
    const auto groups = groupPorts(list);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].key(), "40"); // empty name first
    EXPECT_EQ(groups[1].key(), "20");
    EXPECT_EQ(groups[2].key(), "30");
    EXPECT_EQ(groups[3].key(), "10");
    EXPECT_EQ(groups[1].portNumbers, (std::vector<std::uint16_t>{2, 2})); // v4 and v6
    EXPECT_EQ(groups[3].portNumbers, (std::vector<std::uint16_t>{1, 3}));
    EXPECT_EQ(groups[3].ports[1], list[2]);
    EXPECT_EQ(groups[1].process, list[1].process);
    EXPECT_TRUE(groupPorts({}).empty());
}

PortInfo hidden(std::uint16_t port, std::optional<std::uint32_t> uid,
                std::optional<std::string> user, std::uint64_t inode)
{
    PortInfo r{port,      TransportProtocol::tcp, SocketState::listen,
               "0.0.0.0", std::nullopt,           std::nullopt};
    r.uid = uid;
    r.user = std::move(user);
    r.inode = inode;
    return r;
}

TEST(GroupPorts, SocketsWithoutAProcessAreGroupedByOwnerAfterTheProcesses)
{
    const std::vector<PortInfo> list = {
        hidden(80, 33, "www-data", 1),   rec(10, "zeta", 1),
        hidden(22, 0, "root", 2),        hidden(5432, 999, std::nullopt, 3),
        hidden(443, 33, "www-data", 4),  hidden(6000, std::nullopt, std::nullopt, 0),
        hidden(25, 998, std::nullopt, 5)};
    const auto groups = groupPorts(list);
    std::vector<std::string> keys;
    for (const auto& g : groups)
        keys.push_back(g.key());
    // Named processes, then owners by name, unnamed uids by number, the ownerless last.
    EXPECT_EQ(keys, (std::vector<std::string>{"10", "u0", "u33", "u998", "u999", "u"}));
    EXPECT_FALSE(groups[2].process.has_value());
    EXPECT_EQ(groups[2].user, "www-data");
    EXPECT_EQ(groups[2].portNumbers, (std::vector<std::uint16_t>{80, 443}));
}

TEST(MatchesSearch, FindsSocketsByTheirOwnersName)
{
    EXPECT_TRUE(matchesSearch(hidden(5432, 119, "postgres", 7), "POSTGRES"));
    EXPECT_FALSE(matchesSearch(hidden(5432, 119, std::nullopt, 7), "postgres"));
    auto mine = rec(1, "python3", 8000);
    mine.user = "alice";
    EXPECT_TRUE(matchesSearch(mine, "ali"));
}

TEST(MatchesSearch, FindsSocketsByWhatStandsBehindThem)
{
    using namespace wharvel::test;
    const PortInfo proxy = forwarded(listener(20, "docker-proxy", 8080), forwarderIdentity(),
                                     dockerContainer("web"), "172.17.0.2:80");
    const PortInfo service =
        withIdentity(listener(10, "nginx", 80), serviceIdentity("WebServer.service"));
    ProcessIdentity flatpak =
        serviceIdentity("app-flatpak-org.Example.Chat-9.scope", UnitScope::user);
    flatpak.sandboxApp = "org.Example.Chat";
    const PortInfo app = withIdentity(listener(30, "chat", 5000), flatpak);
    PortInfo other = listener(40, "dnsmasq", 53);
    other.process.reset();
    other.netns = NetworkNamespaceTag{"blue", dockerContainer("dns")};
    const PortInfo plain = listener(50, "python3", 8000);

    const struct
    {
        const char* what;
        const PortInfo& record;
        const char* text;
        bool matches;
    } cases[] = {
        {"the container a forwarder publishes for, by name", proxy, "WEB", true},
        {"... by its id", proxy, "wwwwww", true},
        {"... and the forwarder's own unit", proxy, "docker.serv", true},
        {"a unit, ignoring case", service, "webserver", true},
        {"a sandboxed app", app, "example.chat", true},
        {"a network namespace's name", other, "BLU", true},
        {"the container of that namespace", other, "dns", true},
        {"nothing behind a plain process", plain, "service", false},
        {"a unit matches no more than it holds", service, "nginx.service", false},
        {"no container, no id", service, "wwwwww", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesSearch(c.record, c.text), c.matches) << c.what << ": " << c.text;
    EXPECT_EQ(portsOf(filterPorts({plain, proxy, service, app, other}, "web")),
              (std::vector<std::uint16_t>{80, 8080}));
}

TEST(CaseInsensitiveText, ContainsAndCompare)
{
    EXPECT_TRUE(containsIgnoringCase("PostgreSQL", "gresql"));
    EXPECT_TRUE(containsIgnoringCase("anything", ""));
    EXPECT_FALSE(containsIgnoringCase("", "a"));
    EXPECT_EQ(compareIgnoringCase("apple", "APPLE"), 0);
    EXPECT_LT(compareIgnoringCase("apple", "Banana"), 0);
    EXPECT_GT(compareIgnoringCase("Ölfass", "olfass"), 0);
}
