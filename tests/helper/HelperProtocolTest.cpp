// SPDX-License-Identifier: GPL-3.0-or-later
// The request and greeting readers against the lines a confused or hostile peer could send.
#include "helper/HelperProtocol.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace wharvel::helper {
namespace {

struct RefusedRequest
{
    const char* line;
    RefusalCode code;
    std::optional<std::uint64_t> id;
};

class RefusedRequestTest : public testing::TestWithParam<RefusedRequest>
{};

TEST_P(RefusedRequestTest, IsRefusedWithItsCode)
{
    const auto parsed = parseRequest(GetParam().line);
    ASSERT_FALSE(parsed) << GetParam().line;
    EXPECT_EQ(parsed.error().code, GetParam().code) << GetParam().line;
    EXPECT_EQ(parsed.error().id, GetParam().id) << GetParam().line;
    EXPECT_FALSE(parsed.error().message.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RefusedRequestTest,
    testing::Values(
        RefusedRequest{"", RefusalCode::malformed, std::nullopt},
        RefusedRequest{"list", RefusalCode::malformed, std::nullopt},
        RefusedRequest{"5", RefusalCode::malformed, std::nullopt},
        RefusedRequest{"[]", RefusalCode::malformed, std::nullopt},
        RefusedRequest{R"({"v":3,"id":1,"request":"list"} x)", RefusalCode::malformed,
                       std::nullopt},
        RefusedRequest{R"({"v":3,"id":1,"request":"list")", RefusalCode::malformed, std::nullopt},
        RefusedRequest{R"({"v":3,"id":1,"request":{"list":1}})", RefusalCode::malformed,
                       std::nullopt},
        RefusedRequest{R"({"v":3,"id":1,"request":["list"]})", RefusalCode::malformed,
                       std::nullopt},
        // The same key twice could say one thing to one reader and another to the next.
        RefusedRequest{R"({"v":3,"id":1,"id":2,"request":"list"})", RefusalCode::malformed,
                       std::nullopt},
        RefusedRequest{"{\"v\":1,\"id\":1,\"request\":\"l\xffst\"}", RefusalCode::malformed,
                       std::nullopt},
        // JSON's own rules, kept strictly.
        RefusedRequest{R"({"v":3,"id":1,"request":"list",})", RefusalCode::malformed, std::nullopt},
        RefusedRequest{R"({"v":3,"id":01,"request":"list"})", RefusalCode::malformed, std::nullopt},
        RefusedRequest{R"({"v":3,"id":1,"request":"list"} // list)", RefusalCode::malformed,
                       std::nullopt},
        RefusedRequest{"{\"v\":1,\"id\":1,\"request\":\"li\tst\"}", RefusalCode::malformed,
                       std::nullopt},
        RefusedRequest{R"({"v":3,"id":1,"request":"\ud800"})", RefusalCode::malformed,
                       std::nullopt},
        RefusedRequest{R"({"v":3,"id":1,"request":"\udc00\ud800"})", RefusalCode::malformed,
                       std::nullopt},
        RefusedRequest{R"({"v":3,"id":1,"request":"\x41"})", RefusalCode::malformed, std::nullopt},
        RefusedRequest{"{\"v\":1,\"id\":1,\"request\":\"\xc0\xaf\"}", RefusalCode::malformed,
                       std::nullopt},
        RefusedRequest{R"({"v":3,"id":1,"request":tru})", RefusalCode::malformed, std::nullopt},
        RefusedRequest{R"({"v":3,"id":1.,"request":"list"})", RefusalCode::malformed, std::nullopt},
        RefusedRequest{R"({"v":3,"id":1e0,"request":"list"})", RefusalCode::invalidRequest,
                       std::nullopt},
        RefusedRequest{R"({"v":3,"id":18446744073709551616,"request":"list"})",
                       RefusalCode::invalidRequest, std::nullopt},
        RefusedRequest{R"({"v":3,"id":-0,"request":"list"})", RefusalCode::invalidRequest,
                       std::nullopt},
        RefusedRequest{R"({"v":3,"id":null,"request":"list"})", RefusalCode::invalidRequest,
                       std::nullopt},
        RefusedRequest{R"({"v":3,"id":3,"request":"l\u0069st","x":true})",
                       RefusalCode::invalidRequest, 3},
        RefusedRequest{R"({"v":3,"request":"list"})", RefusalCode::invalidRequest, std::nullopt},
        RefusedRequest{R"({"v":3,"id":0,"request":"list"})", RefusalCode::invalidRequest,
                       std::nullopt},
        RefusedRequest{R"({"v":3,"id":-3,"request":"list"})", RefusalCode::invalidRequest,
                       std::nullopt},
        RefusedRequest{R"({"v":3,"id":"7","request":"list"})", RefusalCode::invalidRequest,
                       std::nullopt},
        RefusedRequest{R"({"v":3,"id":9007199254740992,"request":"list"})",
                       RefusalCode::invalidRequest, std::nullopt},
        RefusedRequest{R"({"v":1,"id":4,"request":"list"})", RefusalCode::unsupportedVersion, 4},
        RefusedRequest{R"({"id":4,"request":"list"})", RefusalCode::unsupportedVersion, 4},
        RefusedRequest{R"({"v":3,"id":4})", RefusalCode::invalidRequest, 4},
        // A request a later window may send: refused by name, whatever fields it carries.
        RefusedRequest{
            R"({"v":3,"id":5,"request":"closeProcessFiles","local":"127.0.0.1","localPort":1})",
            RefusalCode::unknownRequest, 5},
        RefusedRequest{R"({"v":3,"id":5,"request":"exec","path":"/bin/sh"})",
                       RefusalCode::unknownRequest, 5},
        RefusedRequest{R"({"v":3,"id":6,"request":"list","pid":3})", RefusalCode::invalidRequest,
                       6},
        RefusedRequest{R"({"v":3,"id":7,"request":"quit","pid":300})", RefusalCode::invalidRequest,
                       7},
        RefusedRequest{R"({"v":3,"id":7,"request":"quit","pid":300,"startTime":-1})",
                       RefusalCode::invalidRequest, 7},
        RefusedRequest{R"({"v":3,"id":7,"request":"quit","pid":300.5,"startTime":1})",
                       RefusalCode::invalidRequest, 7},
        RefusedRequest{R"({"v":3,"id":7,"request":"quit","pid":4294967297,"startTime":1})",
                       RefusalCode::invalidRequest, 7},
        RefusedRequest{R"({"v":3,"id":7,"request":"quit","pid":300,"startTime":1,"signal":9})",
                       RefusalCode::invalidRequest, 7},
        RefusedRequest{R"({"v":3,"id":8,"request":"quit","pid":1,"startTime":1})",
                       RefusalCode::refused, 8},
        RefusedRequest{R"({"v":3,"id":8,"request":"forceQuit","pid":0,"startTime":1})",
                       RefusalCode::refused, 8},
        RefusedRequest{R"({"v":3,"id":8,"request":"forceQuit","pid":-1,"startTime":1})",
                       RefusalCode::refused, 8},
        // A close names both ends of a connection, as addresses and nothing else.
        RefusedRequest{
            R"({"v":3,"id":9,"request":"closeConnection","local":"127.0.0.1","localPort":80})",
            RefusalCode::invalidRequest, 9},
        RefusedRequest{
            R"({"v":3,"id":9,"request":"closeConnection","local":"127.0.0.1","localPort":80,"remote":"127.0.0.1","remotePort":0})",
            RefusalCode::invalidRequest, 9},
        RefusedRequest{
            R"({"v":3,"id":9,"request":"closeConnection","local":"127.0.0.1","localPort":65536,"remote":"127.0.0.1","remotePort":5})",
            RefusalCode::invalidRequest, 9},
        RefusedRequest{
            R"({"v":3,"id":9,"request":"closeConnection","local":"127.0.0.1","localPort":80,"remote":"127.0.0.1","remotePort":"5"})",
            RefusalCode::invalidRequest, 9},
        RefusedRequest{
            R"({"v":3,"id":9,"request":"closeConnection","local":"localhost","localPort":80,"remote":"127.0.0.1","remotePort":5})",
            RefusalCode::invalidRequest, 9},
        RefusedRequest{
            R"({"v":3,"id":9,"request":"closeConnection","local":"127.0.0.1","localPort":80,"remote":"-K 127.0.0.1","remotePort":5})",
            RefusalCode::invalidRequest, 9},
        RefusedRequest{
            R"({"v":3,"id":9,"request":"closeConnection","local":"","localPort":80,"remote":"::1","remotePort":5})",
            RefusalCode::invalidRequest, 9},
        RefusedRequest{
            R"({"v":3,"id":9,"request":"closeConnection","local":"::1","localPort":80,"remote":"::1","remotePort":5,"inode":0})",
            RefusalCode::invalidRequest, 9},
        RefusedRequest{
            R"({"v":3,"id":9,"request":"closeConnection","local":"::1","localPort":80,"remote":"::1","remotePort":5,"pid":3})",
            RefusalCode::invalidRequest, 9},
        // Every namespace is asked with a boolean, of a list only.
        RefusedRequest{R"({"v":3,"id":9,"request":"list","allNamespaces":1})",
                       RefusalCode::invalidRequest, 9},
        RefusedRequest{R"({"v":3,"id":9,"request":"list","allNamespaces":"true"})",
                       RefusalCode::invalidRequest, 9},
        RefusedRequest{R"({"v":3,"id":9,"request":"list","allNamespaces":null})",
                       RefusalCode::invalidRequest, 9},
        RefusedRequest{
            R"({"v":3,"id":9,"request":"quit","pid":5,"startTime":1,"allNamespaces":true})",
            RefusalCode::invalidRequest, 9},
        // The version before the namespaces were asked for.
        RefusedRequest{R"({"v":2,"id":9,"request":"list"})", RefusalCode::unsupportedVersion, 9}));

TEST(HelperProtocolTest, RequestsReadBackAsWritten)
{
    const Request requests[] = {
        {1, RequestKind::list, 0, {}},
        {2, RequestKind::quit, 4242, {123456789}},
        {(std::uint64_t{1} << 53) - 1, RequestKind::forceQuit, 2'147'483'647, {~0ULL}},
        {5, RequestKind::closeConnection, 0, {}, {"127.0.0.1", 40312, "127.0.0.1", 8080, 0}},
        {6, RequestKind::closeConnection, 0, {}, {"::ffff:10.0.0.1", 65535, "fe80::1", 1, ~0ULL}},
        {7, RequestKind::list, 0, {}, {}, true},
    };
    for (const Request& request : requests) {
        std::string line = requestLine(request);
        ASSERT_EQ(line.back(), '\n');
        line.pop_back();
        const auto parsed = parseRequest(line);
        ASSERT_TRUE(parsed) << line;
        EXPECT_EQ(*parsed, request) << line;
    }
    // Escapes are read as JSON reads them, surrogate pairs included.
    const auto escaped = parseRequest(R"({"v":3,"id":4,"request":"\u006c\u0069\u0073\u0074"})");
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->kind, RequestKind::list);
    const auto unknown =
        parseRequest(R"({"v":3,"id":4,"request":"\ud83d\ude00 \"\\\/\b\f\n\r\t\u00e9"})");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().code, RefusalCode::unknownRequest);
    // A list of this namespace only may say so, or say nothing.
    const auto ownOnly = parseRequest(R"({"v":3,"id":8,"request":"list","allNamespaces":false})");
    ASSERT_TRUE(ownOnly);
    EXPECT_FALSE(ownOnly->allNamespaces);
    EXPECT_EQ(requestLine({8, RequestKind::list, 0, {}}),
              "{\"v\":3,\"id\":8,\"request\":\"list\"}\n");
    // Whitespace and member order are JSON's business, not the protocol's.
    const auto spaced =
        parseRequest(R"( { "startTime" : 5 , "pid" : 77, "request":"quit", "id":3, "v":3 } )");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(*spaced, (Request{3, RequestKind::quit, 77, {5}}));
}

TEST(HelperProtocolTest, OversizedRequestIsRefusedBeforeParsing)
{
    std::string line = R"({"v":3,"id":1,"request":"list","pad":")";
    line.append(maxRequestBytes, 'x');
    line += "\"}";
    const auto parsed = parseRequest(line);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().code, RefusalCode::oversized);

    // Nesting is refused as it opens, at any depth the size allows.
    const std::string deep = std::string(maxRequestBytes - 1, '[');
    EXPECT_EQ(parseRequest(deep).error().code, RefusalCode::malformed);
}

TEST(HelperProtocolTest, GreetingReadsBackAsWrittenAndNamesItsVersion)
{
    std::string greeting;
    appendGreeting(greeting);
    ASSERT_EQ(greeting.back(), '\n');
    greeting.pop_back();
    const auto version = parseGreeting(greeting);
    ASSERT_TRUE(version) << version.error();
    EXPECT_EQ(*version, protocolVersion);
    // The greeting of another version reads as that version: the window tells it apart.
    const auto older =
        parseGreeting(R"({"id":0,"answer":"hello","protocol":"wharvel-helper","version":1})");
    ASSERT_TRUE(older);
    EXPECT_EQ(*older, 1);
    for (const char* line :
         {"", "hello", R"({"id":0,"answer":"hello","protocol":"other-helper","version":2})",
          R"({"id":1,"answer":"hello","protocol":"wharvel-helper","version":2})",
          R"({"id":0,"answer":"hello","protocol":"wharvel-helper"})"})
        EXPECT_FALSE(parseGreeting(line)) << line;
}

} // namespace
} // namespace wharvel::helper
