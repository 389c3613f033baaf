// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ListCommand.h"

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "cli/TerminalText.h"
#include "models/PortFiltering.h"
#include "models/PortSelection.h"
#include "models/Utf8.h"
#include "services/PortScanning.h"
#include "services/UserNames.h"
#include "support/CliRun.h"
#include "support/FakeServices.h"
#include "support/IdentityRecords.h"
#include "support/NamespacedListener.h"
#include "support/Sanitizers.h"
#include "support/SocketHelperProcess.h"

namespace wharvel {
namespace {

using nlohmann::json;
using test::HelperProcess;
namespace fs = std::filesystem;

// Every byte a terminal could take as a command: C0 controls other than the line ends, DEL,
// and the C1 range in UTF-8 (U+0080 to U+009F).
bool holdsRawControl(const std::string& text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = decodeUtf8(text, pos);
        if ((c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F))
            return true;
    }
    return false;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

const std::string hostileHex = "611b5b33316d620a63ff"; // "a", ESC "[31m", "b", newline, "c", 0xFF
const std::string hostileName = "a\x1b[31mb\nc\xEF\xBF\xBD";
const std::string hostileEscaped = "a\\x1b[31mb\\x0ac\xEF\xBF\xBD";

const std::set<std::string> jsonKeys = {
    "id",         "port",          "protocol",    "state",       "localAddress", "remoteAddress",
    "remotePort", "pid",           "processName", "processPath", "uid",          "user",
    "bytesSent",  "bytesReceived", "rttMs",       "unit",        "unitScope",    "container",
    "sandboxApp", "netns",         "forwardsTo"};

void expectWellFormedRecord(const json& record)
{
    ASSERT_TRUE(record.is_object());
    std::set<std::string> keys;
    for (const auto& [key, value] : record.items())
        keys.insert(key);
    EXPECT_EQ(keys, jsonKeys);
    EXPECT_TRUE(record["id"].is_string());
    EXPECT_TRUE(record["port"].is_number_unsigned());
    EXPECT_TRUE(record["protocol"] == "TCP" || record["protocol"] == "UDP");
    EXPECT_TRUE(socketStateFromRawValue(record["state"].get<std::string>()));
    EXPECT_TRUE(record["localAddress"].is_string());
    EXPECT_TRUE(record["remoteAddress"].is_string() || record["remoteAddress"].is_null());
    // A peer port exactly when there is a peer.
    EXPECT_EQ(record["remotePort"].is_number_unsigned(), record["remoteAddress"].is_string());
    EXPECT_TRUE(record["remotePort"].is_number_unsigned() || record["remotePort"].is_null());
    // The three process keys are known together or null together.
    EXPECT_TRUE(record["pid"].is_number_integer() || record["pid"].is_null());
    EXPECT_EQ(record["processName"].is_string(), record["pid"].is_number_integer());
    EXPECT_TRUE(record["processPath"].is_string() || record["processPath"].is_null());
    if (record["pid"].is_null()) {
        EXPECT_TRUE(record["processPath"].is_null());
    }
    EXPECT_TRUE(record["uid"].is_number_unsigned() || record["uid"].is_null());
    EXPECT_TRUE(record["user"].is_string() || record["user"].is_null());
    // Traffic figures belong to TCP connections only.
    for (const char* key : {"bytesSent", "bytesReceived", "rttMs"}) {
        EXPECT_TRUE(record[key].is_number() || record[key].is_null()) << key;
        if (record["protocol"] == "UDP" || record["state"] == "LISTEN") {
            EXPECT_TRUE(record[key].is_null()) << key;
        }
    }
    if (record["uid"].is_null()) {
        EXPECT_TRUE(record["user"].is_null());
    }
    // What stands behind the socket: a unit always with its manager, a container as an object.
    for (const char* key : {"unit", "sandboxApp", "netns", "forwardsTo"})
        EXPECT_TRUE(record[key].is_string() || record[key].is_null()) << key;
    EXPECT_EQ(record["unitScope"].is_null(), record["unit"].is_null());
    if (record["unitScope"].is_string()) {
        EXPECT_TRUE(record["unitScope"] == "system" || record["unitScope"] == "user");
    }
    if (!record["container"].is_null()) {
        const json& container = record["container"];
        ASSERT_TRUE(container.is_object());
        EXPECT_TRUE(containerEngineFromRawValue(container["engine"].get<std::string>()));
        EXPECT_TRUE(container["id"].is_string() || container["id"].is_null());
        EXPECT_TRUE(container["name"].is_string() || container["name"].is_null());
    }
}

TEST(ListCommandTest, JsonHasTheAgreedKeysAndStaysValidForHostileNames)
{
    HelperProcess helper({"name", hostileHex, "tcp-listen", "127.0.0.1", "udp-connect", "::1"});
    const test::CliRun run = test::runCli({"list", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(holdsRawControl(run.out));
    // nlohmann::json rejects invalid UTF-8, so parsing proves the encoding too.
    const json list = json::parse(run.out);
    ASSERT_TRUE(list.is_array());
    std::vector<json> mine;
    for (const json& record : list) {
        expectWellFormedRecord(record);
        if (record["pid"] == helper.pid())
            mine.push_back(record);
    }
    ASSERT_EQ(mine.size(), 3U);
    const std::string pid = std::to_string(helper.pid());
    const std::string port = std::to_string(helper.ports("tcp-listen")[0]);
    EXPECT_EQ(mine[0]["id"], pid + "-TCP-" + port + "-127.0.0.1-");
    EXPECT_EQ(mine[0]["port"], helper.ports("tcp-listen")[0]);
    EXPECT_EQ(mine[0]["protocol"], "TCP");
    EXPECT_EQ(mine[0]["state"], "LISTEN");
    EXPECT_EQ(mine[0]["localAddress"], "127.0.0.1");
    EXPECT_TRUE(mine[0]["remoteAddress"].is_null());
    EXPECT_EQ(mine[0]["processName"], hostileName);
    EXPECT_EQ(mine[0]["processPath"], fs::canonical(test::socketHelperPath()).string());
    EXPECT_TRUE(mine[0]["remotePort"].is_null());
    EXPECT_EQ(mine[0]["uid"], ::geteuid());
    EXPECT_EQ(mine[0]["user"], userName(::geteuid()).value());
    EXPECT_EQ(mine[1]["state"], "OTHER");
    EXPECT_EQ(mine[2]["protocol"], "UDP");
    EXPECT_EQ(mine[2]["remoteAddress"], "::1");
    EXPECT_EQ(mine[2]["remotePort"], helper.ports("udp-connect")[0]);
}

TEST(ListCommandTest, TableIsAlignedAndShowsHostileNamesEscaped)
{
    HelperProcess helper(
        {"name", hostileHex, "tcp-listen", "127.0.0.1", "udp-bind", "::1", "tcp-pair", "::1"});
    const test::CliRun run = test::runCli({"list"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(holdsRawControl(run.out));
    const auto rows = lines(run.out);
    ASSERT_FALSE(rows.empty());

    // The first seven cells never hold spaces; PROCESS is the rest of the line and must start
    // at the same terminal column in every row.
    const auto split = [](const std::string& row) {
        std::istringstream in(row);
        std::vector<std::string> cells(7);
        for (auto& cell : cells)
            in >> cell;
        in >> std::ws;
        const std::string rest(std::istreambuf_iterator<char>(in), {});
        const std::size_t column = cli::displayWidth(row.substr(0, row.size() - rest.size()));
        cells.push_back(rest);
        return std::pair(cells, column);
    };
    const auto [header, headerColumn] = split(rows[0]);
    EXPECT_EQ(header, (std::vector<std::string>{"PORT", "PROTO", "STATE", "LOCAL", "REMOTE", "USER",
                                                "PID", "PROCESS"}));
    std::vector<std::vector<std::string>> mine;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto [cells, column] = split(rows[i]);
        EXPECT_EQ(column, headerColumn) << rows[i];
        if (cells[6] == std::to_string(helper.pid()))
            mine.push_back(cells);
    }
    const std::string user = userName(::geteuid()).value();
    const std::string pid = std::to_string(helper.pid());
    const std::string pair[] = {std::to_string(helper.ports("tcp-pair")[0]),
                                std::to_string(helper.ports("tcp-pair")[1])};
    const std::vector<std::vector<std::string>> expected = {
        {std::to_string(helper.ports("tcp-listen")[0]), "TCP", "LISTEN", "127.0.0.1", "\u2014",
         user, pid, hostileEscaped},
        {std::to_string(helper.ports("udp-bind")[0]), "UDP", "OTHER", "::1", "\u2014", user, pid,
         hostileEscaped},
        {pair[0], "TCP", "LISTEN", "::1", "\u2014", user, pid, hostileEscaped},
        {pair[1], "TCP", "ESTABLISHED", "::1", "[::1]:" + pair[0], user, pid, hostileEscaped},
        {pair[0], "TCP", "ESTABLISHED", "::1", "[::1]:" + pair[1], user, pid, hostileEscaped},
    };
    EXPECT_EQ(mine, expected);
}

// A record as the JSON list gives it back.
PortInfo fromJson(const json& r)
{
    PortInfo p;
    p.port = r["port"];
    p.transportProtocol = transportProtocolFromRawValue(r["protocol"].get<std::string>()).value();
    p.state = socketStateFromRawValue(r["state"].get<std::string>()).value();
    p.localAddress = r["localAddress"];
    if (!r["remoteAddress"].is_null()) {
        p.remoteAddress = r["remoteAddress"].get<std::string>();
        p.remotePort = r["remotePort"].get<std::uint16_t>();
    }
    if (!r["pid"].is_null())
        p.process = PortProcess{r["pid"], r["processName"], std::nullopt, std::nullopt};
    if (!r["uid"].is_null())
        p.uid = r["uid"].get<std::uint32_t>();
    if (!r["user"].is_null())
        p.user = r["user"].get<std::string>();
    return p;
}

TEST(ListCommandTest, FilterKeepsMatchingRecordsSortedByPort)
{
    HelperProcess helper({"tcp-listen", "127.0.0.1", "tcp-pair", "::1"});
    const std::string port = std::to_string(helper.ports("tcp-listen")[0]);
    for (const std::string& filter : {port, std::string("::"), std::string("SOCKET_h")}) {
        SCOPED_TRACE(filter);
        const test::CliRun run = test::runCli({"list", "--json", "--filter", filter});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const json list = json::parse(run.out);
        ASSERT_FALSE(list.empty());
        std::vector<PortInfo> records;
        bool helperSeen = false;
        for (const json& r : list) {
            const PortInfo p = fromJson(r);
            EXPECT_TRUE(matchesSearch(p, filter)) << r.dump();
            records.push_back(p);
            helperSeen = helperSeen || r["pid"] == helper.pid();
        }
        EXPECT_TRUE(helperSeen);
        EXPECT_TRUE(
            std::is_sorted(records.begin(), records.end(),
                           [](const PortInfo& a, const PortInfo& b) { return a.port < b.port; }));
    }
}

TEST(ListCommandTest, SelectionOptionsCombine)
{
    HelperProcess helper({"tcp-listen", "127.0.0.1", "udp-bind", "::1", "tcp-pair", "::1",
                          "udp-connect", "127.0.0.1"});
    const std::string pid = std::to_string(helper.pid());
    const auto port = [&](const char* step, std::size_t i) {
        return std::to_string(helper.ports(step)[i]);
    };
    // The helper's records by name, as their ids end.
    const std::map<std::string, std::string> ids = {
        {"L", "-TCP-" + port("tcp-listen", 0) + "-127.0.0.1-"},
        {"U", "-UDP-" + port("udp-bind", 0) + "-::1-"},
        {"P0", "-TCP-" + port("tcp-pair", 0) + "-::1-"},
        {"P1", "-TCP-" + port("tcp-pair", 1) + "-::1-::1-" + port("tcp-pair", 0)},
        {"P2", "-TCP-" + port("tcp-pair", 0) + "-::1-::1-" + port("tcp-pair", 1)},
        {"C0", "-UDP-" + port("udp-connect", 0) + "-127.0.0.1-"},
        {"C1", "-UDP-" + port("udp-connect", 1) + "-127.0.0.1-127.0.0.1-" + port("udp-connect", 0)},
    };
    const std::string user = userName(::geteuid()).value();
    const std::string uid = std::to_string(::geteuid());
    struct Case
    {
        std::vector<std::string> options; // each also gets --pid <helper>
        std::set<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{}, {"L", "U", "P0", "P1", "P2", "C0", "C1"}},
        {{"-l"}, {"L", "U", "P0", "C0"}},
        {{"--listening", "-t"}, {"L", "P0"}},
        {{"-t"}, {"L", "P0", "P1", "P2"}},
        {{"-u", "-4"}, {"C0", "C1"}},
        {{"-t", "-u", "-4", "-6"}, {"L", "U", "P0", "P1", "P2", "C0", "C1"}},
        {{"-6", "-l"}, {"U", "P0"}},
        {{"--port", port("tcp-pair", 0)}, {"P0", "P2"}},
        {{"--port", port("tcp-pair", 0) + "/udp"}, {}},
        {{"--port", ":" + port("udp-connect", 0), "--port", port("udp-connect", 1) + "/UDP"},
         {"C0", "C1"}},
        {{"--filter", ":" + port("tcp-pair", 0)}, {"P0", "P2"}},
        {{"--filter", port("tcp-pair", 0) + "/tcp", "-l"}, {"P0"}},
        {{"--filter", port("tcp-pair", 0) + "/tcp", "--port", port("tcp-listen", 0)}, {}},
        {{"--user", user, "-t", "-4"}, {"L"}},
        {{"--user", uid, "-u", "-6"}, {"U"}},
        {{"--user", "no-such-user-here"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"list", "--json", "--pid", pid};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(testing::PrintToString(arguments));
        const test::CliRun run = test::runCli(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err; // an empty list is no error
        std::set<std::string> got;
        for (const json& r : json::parse(run.out)) {
            const std::string id = r["id"];
            const auto named = std::find_if(
                ids.begin(), ids.end(), [&](const auto& item) { return id == pid + item.second; });
            got.insert(named != ids.end() ? named->first : id);
        }
        EXPECT_EQ(got, c.expected);
    }
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--port", "0"},
                                                  {"--port", "70000"},
                                                  {"--port", "http"},
                                                  {"--port", "80/sctp"},
                                                  {"--pid", "0"},
                                                  {"--pid", "-3"},
                                                  {"--pid", "12x"}}) {
        std::vector<std::string> arguments = {"list"};
        arguments.insert(arguments.end(), wrong.begin(), wrong.end());
        SCOPED_TRACE(testing::PrintToString(arguments));
        const test::CliRun run = test::runCli(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
    }
}

TEST(ListCommandTest, HelpAndUsageErrors)
{
    const test::CliRun help = test::runCli({"list", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text : {"--json",
                             "--filter",
                             "processPath",
                             "remoteAddress",
                             "remotePort",
                             "uid",
                             "user",
                             "--listening",
                             "--tcp",
                             "--udp",
                             "-4",
                             "-6",
                             "--port",
                             "--pid",
                             "--user",
                             "Exit status",
                             "an empty list is not an error",
                             "--wide",
                             "SERVICE",
                             "unitScope",
                             "container",
                             "sandboxApp",
                             "netns",
                             "forwardsTo"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    EXPECT_EQ(test::runCli({"list", "--no-such-option"}).exitCode, 2);
    EXPECT_EQ(test::runCli({"list", "--filter"}).exitCode, 2);
}

// Gives runList a fixed outcome, so the failure and hostile records need no live process.
test::CliRun runListWith(PortScanOutcome outcome, cli::ListOptions options)
{
    test::FixedScanner scanner(std::move(outcome));
    return test::runInProcess(
        [&](std::FILE* out, std::FILE* err) { return cli::runList(scanner, options, out, err); });
}

TEST(ListCommandTest, FailedScanExitsOneWithTheErrorText)
{
    for (bool asJson : {false, true}) {
        const auto run =
            runListWith(unexpected(PortScanError::failedToListPIDs), {asJson, std::nullopt});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "wharvel-cli: Unable to read process information\n");
    }
}

// Standard input, output and error take three of the four descriptors: the scan cannot list
// /proc, and says so instead of printing an empty list.
TEST(ListCommandTest, TooFewDescriptorsIsAnErrorNotAnEmptyList)
{
    WHARVEL_SKIP_WITHOUT_SPARE_DESCRIPTORS();
    for (const bool asJson : {false, true}) {
        const test::CliRun run = test::runCliWithOpenFileLimit(
            asJson ? std::vector<std::string>{"list", "--json"} : std::vector<std::string>{"list"},
            4);
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "wharvel-cli: Unable to read process information: too many open files\n");
    }
}

TEST(ListCommandTest, EveryControlCharacterIsEscapedInJsonAndTable)
{
    // Names as the scanner would never produce them (raw invalid UTF-8 included), to show
    // that the output stays safe whatever it is given.
    struct Case
    {
        std::string raw;
        std::string inJson;  // the text after JSON decoding
        std::string inTable; // the cell as printed
    };
    const std::vector<Case> cases = {
        {"plain", "plain", "plain"},
        {"quote\" back\\slash", "quote\" back\\slash", "quote\" back\\\\slash"},
        {"tab\tcr\rbell\x07", "tab\tcr\rbell\x07", "tab\\x09cr\\x0dbell\\x07"},
        {"del\x7f c1\xC2\x85", "del\x7f c1\xC2\x85", "del\\x7f c1\\x85"},
        {"line\xE2\x80\xA8sep", "line\xE2\x80\xA8sep", "line\xE2\x80\xA8sep"},
        {"rtl\xE2\x80\xAEtxt", "rtl\xE2\x80\xAEtxt", "rtl\\u202etxt"},
        // A cut four-byte sequence becomes one U+FFFD per byte.
        {"bad\xC3(utf8\xF0\x9F", "bad\xEF\xBF\xBD(utf8\xEF\xBF\xBD\xEF\xBF\xBD",
         "bad\xEF\xBF\xBD(utf8\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"caf\xC3\xA9 \xE6\x97\xA5", "caf\xC3\xA9 \xE6\x97\xA5", "caf\xC3\xA9 \xE6\x97\xA5"},
    };
    std::vector<PortInfo> records;
    std::uint16_t port = 1000;
    for (const Case& c : cases)
        records.push_back(PortInfo{port++, TransportProtocol::tcp, SocketState::listen, "0.0.0.0",
                                   std::nullopt,
                                   PortProcess{42, c.raw, "/opt/" + c.raw, std::nullopt}});

    const auto asJson = runListWith(records, {true, std::nullopt});
    ASSERT_EQ(asJson.exitCode, 0);
    EXPECT_FALSE(holdsRawControl(asJson.out));
    EXPECT_EQ(asJson.out.find("\xE2\x80\xA8"), std::string::npos) << "U+2028 must be escaped";
    const json list = json::parse(asJson.out);
    ASSERT_EQ(list.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        expectWellFormedRecord(list[i]);
        EXPECT_EQ(list[i]["processName"], cases[i].inJson);
        EXPECT_EQ(list[i]["processPath"], "/opt/" + cases[i].inJson);
    }

    const auto asTable = runListWith(records, {false, std::nullopt});
    ASSERT_EQ(asTable.exitCode, 0);
    EXPECT_FALSE(holdsRawControl(asTable.out));
    const auto rows = lines(asTable.out);
    ASSERT_EQ(rows.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string suffix = "42  " + cases[i].inTable;
        EXPECT_TRUE(rows[i + 1].ends_with(suffix)) << rows[i + 1];
    }
}

TEST(ListCommandTest, SocketsWithoutAVisibleProcessShowTheirOwnerAndAHint)
{
    const auto make = [](std::uint16_t port, SocketState state, std::optional<PortProcess> process,
                         std::optional<std::uint32_t> uid, std::optional<std::string> user,
                         std::uint64_t inode, std::optional<std::uint16_t> remotePort = {}) {
        PortInfo p{port, TransportProtocol::tcp, state, "127.0.0.1", std::nullopt, process};
        if (remotePort) {
            p.remoteAddress = "127.0.0.1";
            p.remotePort = remotePort;
        }
        p.uid = uid;
        p.user = std::move(user);
        p.inode = inode;
        return p;
    };
    const std::vector<PortInfo> records = {
        make(80, SocketState::listen, PortProcess{42, "nginx", "/usr/sbin/nginx", std::nullopt}, 0,
             "root", 11),
        make(5432, SocketState::listen, std::nullopt, 105, "postgres", 12),
        make(6379, SocketState::established, std::nullopt, 1001, std::nullopt, 13, 51000),
        make(40000, SocketState::timeWait, std::nullopt, std::nullopt, std::nullopt, 0, 6379),
    };
    const auto asTable = runListWith(records, {false, std::nullopt});
    ASSERT_EQ(asTable.exitCode, 0);
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : lines(asTable.out)) {
        std::istringstream in(line);
        rows.emplace_back(std::istream_iterator<std::string>(in),
                          std::istream_iterator<std::string>());
    }
    using Row = std::vector<std::string>;
    EXPECT_EQ(rows,
              (std::vector<Row>{
                  {"PORT", "PROTO", "STATE", "LOCAL", "REMOTE", "USER", "PID", "PROCESS"},
                  {"80", "TCP", "LISTEN", "127.0.0.1", "\u2014", "root", "42", "nginx"},
                  {"5432", "TCP", "LISTEN", "127.0.0.1", "\u2014", "postgres", "-", "-"},
                  {"6379", "TCP", "ESTABLISHED", "127.0.0.1", "127.0.0.1:51000", "1001", "-", "-"},
                  {"40000", "TCP", "TIME_WAIT", "127.0.0.1", "127.0.0.1:6379", "-", "-", "-"},
              }));
    // The TIME_WAIT socket has no process for root either: only two are hidden.
    EXPECT_EQ(asTable.err, "wharvel-cli: 2 sockets are listed without their process: only root "
                           "may read other users' processes; `sudo wharvel-cli list` shows them\n");

    const auto asJson = runListWith(records, {true, std::nullopt});
    ASSERT_EQ(asJson.exitCode, 0);
    EXPECT_EQ(asJson.err, asTable.err);
    const json list = json::parse(asJson.out);
    ASSERT_EQ(list.size(), records.size());
    for (const json& r : list)
        expectWellFormedRecord(r);
    EXPECT_EQ(list[0]["pid"], 42);
    EXPECT_EQ(list[0]["user"], "root");
    EXPECT_EQ(list[1]["id"], "s12-TCP-5432-127.0.0.1-");
    EXPECT_TRUE(list[1]["pid"].is_null());
    EXPECT_TRUE(list[1]["processName"].is_null());
    EXPECT_EQ(list[1]["uid"], 105);
    EXPECT_EQ(list[1]["user"], "postgres");
    EXPECT_EQ(list[2]["remotePort"], 51000);
    EXPECT_EQ(list[2]["uid"], 1001);
    EXPECT_TRUE(list[2]["user"].is_null());
    EXPECT_TRUE(list[3]["uid"].is_null());
    EXPECT_EQ(list[3]["id"], "s0-TCP-40000-127.0.0.1-127.0.0.1-6379");

    cli::ListOptions asRoot{false, std::nullopt};
    asRoot.callerIsRoot = true;
    EXPECT_EQ(runListWith(records, asRoot).err, "");
    cli::ListOptions oneHidden{false, std::nullopt};
    oneHidden.selection.ports = {PortTarget{5432, std::nullopt}};
    EXPECT_EQ(runListWith(records, oneHidden).err,
              "wharvel-cli: 1 socket is listed without its process: only root may read other "
              "users' processes; `sudo wharvel-cli list` shows it\n");
    cli::ListOptions closingOnly{false, std::string(":40000")};
    EXPECT_EQ(runListWith(records, closingOnly).err, "");
}

// The SERVICE column of --wide names what stands behind each socket, escaped like every other
// text cell, and keeps PROCESS last and aligned, also beside the traffic columns.
TEST(ListCommandTest, WideTableNamesWhatStandsBehindEachSocket)
{
    using namespace wharvel::test;
    ProcessIdentity flatpak =
        serviceIdentity("app-flatpak-org.example.App-1.scope", UnitScope::user);
    flatpak.sandboxApp = "org.example.App";
    PortInfo namespaced = listener(60, "dnsmasq", 53);
    namespaced.process.reset();
    namespaced.netns = NetworkNamespaceTag{"net:[4026532900]", dockerContainer("dns")};
    const std::vector<PortInfo> records = {
        forwarded(listener(20, "docker-proxy", 8080), forwarderIdentity(), dockerContainer("web"),
                  "172.17.0.2:80"),
        withIdentity(listener(10, "nginx", 80), serviceIdentity("nginx.service")),
        withIdentity(listener(30, "app", 5000), flatpak),
        withIdentity(listener(40, "httpd", 81), containerIdentity(dockerContainer("evil[2J"))),
        forwarded(listener(21, "docker-proxy", 9000), forwarderIdentity(), std::nullopt,
                  std::nullopt),
        listener(50, "python3", 8000),
        namespaced,
    };
    const auto split = [](const std::string& text) {
        std::vector<std::vector<std::string>> rows;
        for (const std::string& line : lines(text)) {
            std::istringstream in(line);
            rows.emplace_back(std::istream_iterator<std::string>(in),
                              std::istream_iterator<std::string>());
        }
        return rows;
    };
    using Row = std::vector<std::string>;
    const struct
    {
        bool traffic;
        Row header;
        std::size_t serviceColumn;
    } layouts[] = {
        {false,
         {"PORT", "PROTO", "STATE", "LOCAL", "REMOTE", "USER", "PID", "SERVICE", "PROCESS"},
         7},
        {true,
         {"PORT", "PROTO", "STATE", "LOCAL", "REMOTE", "USER", "PID", "SENT", "RECV", "RTT(ms)",
          "SERVICE", "PROCESS"},
         10},
    };
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"web", "docker-proxy"},
        {"nginx.service", "nginx"},
        {"org.example.App", "app"},
        {"evil\\x1b[2J", "httpd"},
        {"docker.service", "docker-proxy"},
        {"-", "python3"},
        {"dns", "-"},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.traffic ? "with --traffic" : "alone");
        cli::ListOptions options{false, std::nullopt};
        options.wide = true;
        options.traffic = layout.traffic;
        const auto run = runListWith(records, options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_FALSE(holdsRawControl(run.out));
        const auto rows = split(run.out);
        ASSERT_EQ(rows.size(), records.size() + 1);
        EXPECT_EQ(rows[0], layout.header);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(rows[i + 1].size(), layout.header.size()) << i;
            EXPECT_EQ(rows[i + 1][layout.serviceColumn], expected[i].first);
            EXPECT_EQ(rows[i + 1].back(), expected[i].second);
        }
        // PROCESS starts at one column in every row.
        const auto lineList = lines(run.out);
        const std::size_t column = lineList[0].find("PROCESS");
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::string& line = lineList[i + 1];
            ASSERT_TRUE(line.ends_with(expected[i].second)) << line;
            EXPECT_EQ(cli::displayWidth(line.substr(0, line.size() - expected[i].second.size())),
                      column)
                << line;
        }
    }
    // Without --wide the table is as it always was.
    const auto narrow = runListWith(records, {false, std::nullopt});
    EXPECT_EQ(split(narrow.out)[0],
              (Row{"PORT", "PROTO", "STATE", "LOCAL", "REMOTE", "USER", "PID", "PROCESS"}));
}

TEST(ListCommandTest, EmptyListIsAnEmptyArrayAndAHeader)
{
    const auto asJson = runListWith(std::vector<PortInfo>{}, {true, std::nullopt});
    EXPECT_EQ(asJson.exitCode, 0);
    EXPECT_EQ(json::parse(asJson.out), json::array());
    const auto asTable =
        runListWith(std::vector<PortInfo>{}, {false, std::string("nothing matches")});
    EXPECT_EQ(asTable.exitCode, 0);
    EXPECT_EQ(lines(asTable.out).size(), 1U);
}

TEST(ListCommandTest, TableShowsTheNamespaceBeforeTheProcessWhenAllAreListed)
{
    const auto make = [](std::uint16_t port, std::optional<PortProcess> process,
                         std::optional<std::string> netns) {
        PortInfo p{port,        TransportProtocol::tcp, SocketState::listen,
                   "127.0.0.1", std::nullopt,           std::move(process)};
        p.uid = 0;
        p.user = "root";
        if (netns)
            p.netns = NetworkNamespaceTag{*netns, std::nullopt};
        return p;
    };
    const std::vector<PortInfo> records = {
        make(22, PortProcess{10, "sshd", std::nullopt, std::nullopt}, std::nullopt),
        make(80, PortProcess{20, "httpd", std::nullopt, std::nullopt}, "net:[4026532290]"),
        make(53, std::nullopt, "blue\x1b[2J"),
    };
    using Row = std::vector<std::string>;
    struct Case
    {
        bool allNamespaces;
        bool traffic;
        Row header;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {true,
         false,
         {"PORT", "PROTO", "STATE", "LOCAL", "REMOTE", "USER", "PID", "NETNS", "PROCESS"},
         {{"22", "TCP", "LISTEN", "127.0.0.1", "\u2014", "root", "10", "-", "sshd"},
          {"80", "TCP", "LISTEN", "127.0.0.1", "\u2014", "root", "20", "net:[4026532290]", "httpd"},
          {"53", "TCP", "LISTEN", "127.0.0.1", "\u2014", "root", "-", "blue\\x1b[2J", "-"}}},
        {true,
         true,
         {"PORT", "PROTO", "STATE", "LOCAL", "REMOTE", "USER", "PID", "SENT", "RECV", "RTT(ms)",
          "NETNS", "PROCESS"},
         {{"22", "TCP", "LISTEN", "127.0.0.1", "\u2014", "root", "10", "-", "-", "-", "-", "sshd"},
          {"80", "TCP", "LISTEN", "127.0.0.1", "\u2014", "root", "20", "-", "-", "-",
           "net:[4026532290]", "httpd"},
          {"53", "TCP", "LISTEN", "127.0.0.1", "\u2014", "root", "-", "-", "-", "-", "blue\\x1b[2J",
           "-"}}},
        // Records tagged by a scan of every namespace keep the usual columns otherwise.
        {false,
         false,
         {"PORT", "PROTO", "STATE", "LOCAL", "REMOTE", "USER", "PID", "PROCESS"},
         {{"22", "TCP", "LISTEN", "127.0.0.1", "\u2014", "root", "10", "sshd"},
          {"80", "TCP", "LISTEN", "127.0.0.1", "\u2014", "root", "20", "httpd"},
          {"53", "TCP", "LISTEN", "127.0.0.1", "\u2014", "root", "-", "-"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "all " << c.allNamespaces << " traffic " << c.traffic);
        cli::ListOptions options;
        options.allNamespaces = c.allNamespaces;
        options.traffic = c.traffic;
        const auto run = runListWith(records, options);
        ASSERT_EQ(run.exitCode, 0);
        std::vector<Row> rows;
        for (const std::string& line : lines(run.out)) {
            std::istringstream in(line);
            rows.emplace_back(std::istream_iterator<std::string>(in),
                              std::istream_iterator<std::string>());
        }
        ASSERT_EQ(rows.size(), 4U) << run.out;
        EXPECT_EQ(rows[0], c.header);
        EXPECT_EQ(std::vector<Row>(rows.begin() + 1, rows.end()), c.rows);
        // NETNS is text: left-aligned, its cells padded on the right to the widest.
        if (c.allNamespaces) {
            const auto text = lines(run.out);
            EXPECT_THAT(text[0], testing::EndsWith("  NETNS" + std::string(13, ' ') + "PROCESS"));
            EXPECT_THAT(text[1], testing::EndsWith("  -" + std::string(17, ' ') + "sshd"));
            EXPECT_THAT(text[2], testing::EndsWith("  net:[4026532290]  httpd"));
        }
    }
}

TEST(ListCommandTest, AllNamespacesListsOtherNamespacesTaggedAndNeedsRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: entering another network namespace takes CAP_SYS_ADMIN";
    const std::string name = "wharvel-cli-" + std::to_string(::getpid());
    test::NamespacedListener named(name);
    ASSERT_EQ(named.failure(), "");
    test::NamespacedListener unnamed(std::nullopt, named.port());
    ASSERT_EQ(unnamed.failure(), "");
    const std::string port = std::to_string(named.port());

    const test::CliRun all = test::runCli({"list", "--all-namespaces", "--json", "--port", port});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    const json list = json::parse(all.out);
    std::map<int, std::vector<json>> byPid;
    for (const json& record : list) {
        expectWellFormedRecord(record);
        if (record["pid"].is_number_integer())
            byPid[record["pid"].get<int>()].push_back(record);
    }
    const std::pair<pid_t, std::string> expected[] = {
        {named.pid(), name},
        {unnamed.pid(), "net:[" + std::to_string(unnamed.namespaceInode()) + "]"},
    };
    for (const auto& [pid, netns] : expected) {
        SCOPED_TRACE(netns);
        const auto& records = byPid[pid];
        ASSERT_EQ(records.size(), 2U) << all.out; // the TCP listener and the UDP socket
        for (const json& record : records) {
            EXPECT_EQ(record["netns"], netns);
            EXPECT_EQ(record["localAddress"], "127.0.0.1");
            EXPECT_EQ(record["port"], named.port());
            EXPECT_TRUE(record["id"].get<std::string>().ends_with("@" + netns));
        }
    }

    // The table lists them too, with their namespace.
    const test::CliRun table = test::runCli({"list", "--all-namespaces", "--port", port});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    for (const auto& [pid, netns] : expected) {
        std::size_t rows = 0;
        for (const std::string& line : lines(table.out)) {
            std::istringstream in(line);
            const std::vector<std::string> cells{std::istream_iterator<std::string>(in),
                                                 std::istream_iterator<std::string>()};
            if (cells.size() == 9 && cells[6] == std::to_string(pid)) {
                EXPECT_EQ(cells[7], netns) << line;
                ++rows;
            }
        }
        EXPECT_EQ(rows, 2U) << table.out;
    }

    // Without the option, only this namespace's sockets.
    const test::CliRun own = test::runCli({"list", "--json", "--port", port});
    ASSERT_EQ(own.exitCode, 0) << own.err;
    for (const json& record : json::parse(own.out)) {
        EXPECT_TRUE(record["netns"].is_null()) << record.dump();
        EXPECT_NE(record["pid"], named.pid());
        EXPECT_NE(record["pid"], unnamed.pid());
    }

    // Another user may not enter namespaces: refused, with nothing listed.
    constexpr uid_t nobody = 65534;
    const test::CliRun refused =
        test::runCli({"list", "--all-namespaces", "--json", "--port", port}, {}, nobody);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_THAT(refused.err, ::testing::HasSubstr("--all-namespaces needs root"));
}

} // namespace
} // namespace wharvel
