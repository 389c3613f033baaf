// SPDX-License-Identifier: GPL-3.0-or-later
// The protocol's readers against the lines and frames a confused or hostile peer could send.
#include "helper/HelperProtocol.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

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
        RefusedRequest{R"({"v":2,"id":1,"request":"list"} x)", RefusalCode::malformed,
                       std::nullopt},
        RefusedRequest{R"({"v":2,"id":1,"request":"list")", RefusalCode::malformed, std::nullopt},
        RefusedRequest{R"({"v":2,"id":1,"request":{"list":1}})", RefusalCode::malformed,
                       std::nullopt},
        RefusedRequest{R"({"v":2,"id":1,"request":["list"]})", RefusalCode::malformed,
                       std::nullopt},
        // The same key twice could say one thing to one reader and another to the next.
        RefusedRequest{R"({"v":2,"id":1,"id":2,"request":"list"})", RefusalCode::malformed,
                       std::nullopt},
        RefusedRequest{"{\"v\":1,\"id\":1,\"request\":\"l\xffst\"}", RefusalCode::malformed,
                       std::nullopt},
        // JSON's own rules, kept strictly.
        RefusedRequest{R"({"v":2,"id":1,"request":"list",})", RefusalCode::malformed, std::nullopt},
        RefusedRequest{R"({"v":2,"id":01,"request":"list"})", RefusalCode::malformed, std::nullopt},
        RefusedRequest{R"({"v":2,"id":1,"request":"list"} // list)", RefusalCode::malformed,
                       std::nullopt},
        RefusedRequest{"{\"v\":1,\"id\":1,\"request\":\"li\tst\"}", RefusalCode::malformed,
                       std::nullopt},
        RefusedRequest{R"({"v":2,"id":1,"request":"\ud800"})", RefusalCode::malformed,
                       std::nullopt},
        RefusedRequest{R"({"v":2,"id":1,"request":"\udc00\ud800"})", RefusalCode::malformed,
                       std::nullopt},
        RefusedRequest{R"({"v":2,"id":1,"request":"\x41"})", RefusalCode::malformed, std::nullopt},
        RefusedRequest{"{\"v\":1,\"id\":1,\"request\":\"\xc0\xaf\"}", RefusalCode::malformed,
                       std::nullopt},
        RefusedRequest{R"({"v":2,"id":1,"request":tru})", RefusalCode::malformed, std::nullopt},
        RefusedRequest{R"({"v":2,"id":1.,"request":"list"})", RefusalCode::malformed, std::nullopt},
        RefusedRequest{R"({"v":2,"id":1e0,"request":"list"})", RefusalCode::invalidRequest,
                       std::nullopt},
        RefusedRequest{R"({"v":2,"id":18446744073709551616,"request":"list"})",
                       RefusalCode::invalidRequest, std::nullopt},
        RefusedRequest{R"({"v":2,"id":-0,"request":"list"})", RefusalCode::invalidRequest,
                       std::nullopt},
        RefusedRequest{R"({"v":2,"id":null,"request":"list"})", RefusalCode::invalidRequest,
                       std::nullopt},
        RefusedRequest{R"({"v":2,"id":3,"request":"l\u0069st","x":true})",
                       RefusalCode::invalidRequest, 3},
        RefusedRequest{R"({"v":2,"request":"list"})", RefusalCode::invalidRequest, std::nullopt},
        RefusedRequest{R"({"v":2,"id":0,"request":"list"})", RefusalCode::invalidRequest,
                       std::nullopt},
        RefusedRequest{R"({"v":2,"id":-3,"request":"list"})", RefusalCode::invalidRequest,
                       std::nullopt},
        RefusedRequest{R"({"v":2,"id":"7","request":"list"})", RefusalCode::invalidRequest,
                       std::nullopt},
        RefusedRequest{R"({"v":2,"id":9007199254740992,"request":"list"})",
                       RefusalCode::invalidRequest, std::nullopt},
        RefusedRequest{R"({"v":1,"id":4,"request":"list"})", RefusalCode::unsupportedVersion, 4},
        RefusedRequest{R"({"id":4,"request":"list"})", RefusalCode::unsupportedVersion, 4},
        RefusedRequest{R"({"v":2,"id":4})", RefusalCode::invalidRequest, 4},
        // A request a later window may send: refused by name, whatever fields it carries.
        RefusedRequest{
            R"({"v":2,"id":5,"request":"closeProcessFiles","local":"127.0.0.1","localPort":1})",
            RefusalCode::unknownRequest, 5},
        RefusedRequest{R"({"v":2,"id":5,"request":"exec","path":"/bin/sh"})",
                       RefusalCode::unknownRequest, 5},
        RefusedRequest{R"({"v":2,"id":6,"request":"list","pid":3})", RefusalCode::invalidRequest,
                       6},
        RefusedRequest{R"({"v":2,"id":7,"request":"quit","pid":300})", RefusalCode::invalidRequest,
                       7},
        RefusedRequest{R"({"v":2,"id":7,"request":"quit","pid":300,"startTime":-1})",
                       RefusalCode::invalidRequest, 7},
        RefusedRequest{R"({"v":2,"id":7,"request":"quit","pid":300.5,"startTime":1})",
                       RefusalCode::invalidRequest, 7},
        RefusedRequest{R"({"v":2,"id":7,"request":"quit","pid":4294967297,"startTime":1})",
                       RefusalCode::invalidRequest, 7},
        RefusedRequest{R"({"v":2,"id":7,"request":"quit","pid":300,"startTime":1,"signal":9})",
                       RefusalCode::invalidRequest, 7},
        RefusedRequest{R"({"v":2,"id":8,"request":"quit","pid":1,"startTime":1})",
                       RefusalCode::refused, 8},
        RefusedRequest{R"({"v":2,"id":8,"request":"forceQuit","pid":0,"startTime":1})",
                       RefusalCode::refused, 8},
        RefusedRequest{R"({"v":2,"id":8,"request":"forceQuit","pid":-1,"startTime":1})",
                       RefusalCode::refused, 8},
        // A close names both ends of a connection, as addresses and nothing else.
        RefusedRequest{
            R"({"v":2,"id":9,"request":"closeConnection","local":"127.0.0.1","localPort":80})",
            RefusalCode::invalidRequest, 9},
        RefusedRequest{
            R"({"v":2,"id":9,"request":"closeConnection","local":"127.0.0.1","localPort":80,"remote":"127.0.0.1","remotePort":0})",
            RefusalCode::invalidRequest, 9},
        RefusedRequest{
            R"({"v":2,"id":9,"request":"closeConnection","local":"127.0.0.1","localPort":65536,"remote":"127.0.0.1","remotePort":5})",
            RefusalCode::invalidRequest, 9},
        RefusedRequest{
            R"({"v":2,"id":9,"request":"closeConnection","local":"127.0.0.1","localPort":80,"remote":"127.0.0.1","remotePort":"5"})",
            RefusalCode::invalidRequest, 9},
        RefusedRequest{
            R"({"v":2,"id":9,"request":"closeConnection","local":"localhost","localPort":80,"remote":"127.0.0.1","remotePort":5})",
            RefusalCode::invalidRequest, 9},
        RefusedRequest{
            R"({"v":2,"id":9,"request":"closeConnection","local":"127.0.0.1","localPort":80,"remote":"-K 127.0.0.1","remotePort":5})",
            RefusalCode::invalidRequest, 9},
        RefusedRequest{
            R"({"v":2,"id":9,"request":"closeConnection","local":"","localPort":80,"remote":"::1","remotePort":5})",
            RefusalCode::invalidRequest, 9},
        RefusedRequest{
            R"({"v":2,"id":9,"request":"closeConnection","local":"::1","localPort":80,"remote":"::1","remotePort":5,"inode":0})",
            RefusalCode::invalidRequest, 9},
        RefusedRequest{
            R"({"v":2,"id":9,"request":"closeConnection","local":"::1","localPort":80,"remote":"::1","remotePort":5,"pid":3})",
            RefusalCode::invalidRequest, 9}));

TEST(HelperProtocolTest, RequestsReadBackAsWritten)
{
    const Request requests[] = {
        {1, RequestKind::list, 0, {}},
        {2, RequestKind::quit, 4242, {123456789}},
        {(std::uint64_t{1} << 53) - 1, RequestKind::forceQuit, 2'147'483'647, {~0ULL}},
        {5, RequestKind::closeConnection, 0, {}, {"127.0.0.1", 40312, "127.0.0.1", 8080, 0}},
        {6, RequestKind::closeConnection, 0, {}, {"::ffff:10.0.0.1", 65535, "fe80::1", 1, ~0ULL}},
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
    const auto escaped = parseRequest(R"({"v":2,"id":4,"request":"\u006c\u0069\u0073\u0074"})");
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->kind, RequestKind::list);
    const auto unknown =
        parseRequest(R"({"v":2,"id":4,"request":"\ud83d\ude00 \"\\\/\b\f\n\r\t\u00e9"})");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().code, RefusalCode::unknownRequest);
    // Whitespace and member order are JSON's business, not the protocol's.
    const auto spaced =
        parseRequest(R"( { "startTime" : 5 , "pid" : 77, "request":"quit", "id":3, "v":2 } )");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(*spaced, (Request{3, RequestKind::quit, 77, {5}}));
}

TEST(HelperProtocolTest, OversizedRequestIsRefusedBeforeParsing)
{
    std::string line = R"({"v":2,"id":1,"request":"list","pad":")";
    line.append(maxRequestBytes, 'x');
    line += "\"}";
    const auto parsed = parseRequest(line);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().code, RefusalCode::oversized);

    // Nesting is refused as it opens, at any depth the size allows.
    const std::string deep = std::string(maxRequestBytes - 1, '[');
    EXPECT_EQ(parseRequest(deep).error().code, RefusalCode::malformed);
}

PortInfo sampleSocket()
{
    PortInfo port;
    port.port = 5432;
    port.transportProtocol = TransportProtocol::tcp;
    port.state = SocketState::established;
    port.localAddress = "::1";
    port.remoteAddress = "::1";
    port.remotePort = 51234;
    port.uid = 117;
    port.user = "postgres";
    port.inode = 998877;
    port.bytesSent = 5'000'000'000ULL; // past 32 bits
    port.bytesReceived = 0;
    port.rttMicroseconds = 52;
    port.process = PortProcess{812, "postgres \"main\"\n\x01",
                               "/usr/lib/postgresql/15/bin/postgres", std::nullopt};
    return port;
}

// The frames of a helper's output, split as the window's channel splits them.
std::vector<std::string_view> framesOf(std::string_view out)
{
    std::vector<std::string_view> frames;
    while (out.size() >= frameLengthBytes) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(out.data());
        const std::size_t length =
            bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::size_t>(bytes[3]) << 24;
        EXPECT_LE(frameLengthBytes + length, out.size()) << "a frame runs past the output";
        frames.push_back(out.substr(frameLengthBytes, length));
        out.remove_prefix(std::min(out.size(), frameLengthBytes + length));
    }
    EXPECT_TRUE(out.empty()) << "bytes after the last frame";
    return frames;
}

TEST(HelperProtocolTest, SocketRecordsReadBackAsWritten)
{
    PortInfo listener;
    listener.port = 80;
    listener.transportProtocol = TransportProtocol::udp;
    listener.localAddress = "0.0.0.0";
    PortInfo orphan = sampleSocket();
    orphan.process.reset();
    orphan.user.reset();
    PortInfo noPath = sampleSocket();
    noPath.process->path.reset();
    // Names go across byte for byte, as a scan of the window's own gives them.
    PortInfo rawName = sampleSocket();
    rawName.process->name = std::string("a\xff\0b", 4);
    rawName.user = "";
    rawName.state = SocketState::timeWait;
    rawName.uid.reset();

    for (const PortInfo& port : {sampleSocket(), listener, orphan, noPath, rawName}) {
        std::string out;
        appendSocket(out, 42, port);
        const auto frames = framesOf(out);
        ASSERT_EQ(frames.size(), 1U) << "one frame per record";
        const auto answer = parseAnswer(frames[0]);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->id, 42U);
        ASSERT_TRUE(std::holds_alternative<SocketRecord>(answer->body));
        EXPECT_EQ(std::get<SocketRecord>(answer->body).port, port);
        // The window's fast path reads the same record.
        PortInfo direct;
        ASSERT_TRUE(readSocketFrame(frames[0], direct));
        EXPECT_EQ(direct, port);
        EXPECT_EQ(frameHead(frames[0])->tag, static_cast<std::uint8_t>(AnswerTag::socket));
    }
}

TEST(HelperProtocolTest, OtherAnswersReadBackAsWritten)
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

    std::string out;
    appendListEnd(out, 3, 10'000);
    appendListFailure(out, 4, "Unable to read process information");
    appendQuitResult(out, 5, ProcessKillResult::pidReused);
    appendRefusal(out, Refusal{6, RefusalCode::replayed, "id already used"});
    appendRefusal(out, Refusal{std::nullopt, RefusalCode::oversized, "too long"});
    appendCloseResult(out, 7, ConnectionCloseResult::listening);

    std::vector<Answer> answers;
    for (const std::string_view frame : framesOf(out)) {
        const auto answer = parseAnswer(frame);
        ASSERT_TRUE(answer) << answer.error();
        answers.push_back(*answer);
    }
    ASSERT_EQ(answers.size(), 6U);
    EXPECT_EQ(std::get<ListEnd>(answers[0].body).count, 10'000U);
    EXPECT_EQ(std::get<ListFailure>(answers[1].body).message, "Unable to read process information");
    EXPECT_EQ(std::get<QuitResult>(answers[2].body).result, ProcessKillResult::pidReused);
    EXPECT_EQ(std::get<Refusal>(answers[3].body),
              (Refusal{6, RefusalCode::replayed, "id already used"}));
    EXPECT_EQ(std::get<Refusal>(answers[4].body).id, std::nullopt);
    EXPECT_EQ(answers[5].id, 7U);
    EXPECT_EQ(std::get<CloseResult>(answers[5].body).result, ConnectionCloseResult::listening);

    // Every result and code has its own value on the wire.
    for (const auto result : {ProcessKillResult::terminated, ProcessKillResult::requiresForceQuit,
                              ProcessKillResult::permissionDenied, ProcessKillResult::notFound,
                              ProcessKillResult::pidReused, ProcessKillResult::threadId,
                              ProcessKillResult::kernelThread}) {
        std::string frame;
        appendQuitResult(frame, 1, result);
        EXPECT_EQ(std::get<QuitResult>(parseAnswer(framesOf(frame)[0])->body).result, result);
    }
    for (const auto result : {ConnectionCloseResult::closed, ConnectionCloseResult::notFound,
                              ConnectionCloseResult::listening, ConnectionCloseResult::udp,
                              ConnectionCloseResult::permissionDenied,
                              ConnectionCloseResult::unsupported, ConnectionCloseResult::failed}) {
        std::string frame;
        appendCloseResult(frame, 1, result);
        EXPECT_EQ(std::get<CloseResult>(parseAnswer(framesOf(frame)[0])->body).result, result);
    }
    for (const auto code :
         {RefusalCode::malformed, RefusalCode::oversized, RefusalCode::unsupportedVersion,
          RefusalCode::unknownRequest, RefusalCode::invalidRequest, RefusalCode::replayed,
          RefusalCode::refused}) {
        std::string frame;
        appendRefusal(frame, Refusal{1, code, "x"});
        EXPECT_EQ(std::get<Refusal>(parseAnswer(framesOf(frame)[0])->body).code, code);
    }
}

TEST(HelperProtocolTest, LongStringsAreCutToKeepFramesBounded)
{
    PortInfo port = sampleSocket();
    port.process->path = std::string(3 * maxTextBytes, 'p');
    port.process->name = std::string(3 * maxTextBytes, 'n');
    port.user = std::string(3 * maxTextBytes, 'u');
    std::string out;
    appendSocket(out, 1, port);
    appendListFailure(out, 2, std::string(3 * maxTextBytes, 'm'));
    const auto frames = framesOf(out);
    ASSERT_EQ(frames.size(), 2U);
    for (const std::string_view frame : frames)
        EXPECT_LE(frame.size(), maxFrameBytes);
    PortInfo read;
    ASSERT_TRUE(readSocketFrame(frames[0], read));
    EXPECT_EQ(read.process->path->size(), maxTextBytes);
    EXPECT_EQ(*read.user, std::string(maxTextBytes, 'u'));
}

// One fault in an otherwise good frame, and where it must be caught.
struct BadFrame
{
    const char* what;
    std::string frame;
};

// The bytes of a frame after its length, from a writer.
template <typename Write> std::string frameFrom(Write write)
{
    std::string out;
    write(out);
    return out.substr(frameLengthBytes);
}

// Byte offsets within a socket frame (after the length): tag, id, port, protocol, state,
// flags, inode, then the local address's length and bytes.
constexpr std::size_t tagAt = 0;
constexpr std::size_t portAt = 9;
constexpr std::size_t protocolAt = 11;
constexpr std::size_t stateAt = 12;
constexpr std::size_t flagsAt = 13;
constexpr std::size_t localLengthAt = 22;
constexpr std::size_t localAt = 24;

std::string listenerFrame()
{
    PortInfo port;
    port.port = 80;
    port.localAddress = "0.0.0.0";
    port.inode = 5;
    return frameFrom([&](std::string& out) { appendSocket(out, 1, port); });
}

std::string withProcessFrame(std::int32_t pid)
{
    PortInfo port;
    port.port = 80;
    port.localAddress = "0.0.0.0";
    port.process = PortProcess{pid, "n", std::nullopt, std::nullopt};
    return frameFrom([&](std::string& out) { appendSocket(out, 1, port); });
}

std::string patched(std::string frame, std::size_t at, std::string_view bytes)
{
    frame.replace(at, bytes.size(), bytes);
    return frame;
}

std::vector<BadFrame> badFrames()
{
    const std::string listener = listenerFrame();
    std::vector<BadFrame> frames = {
        {"empty", ""},
        {"only a tag", listener.substr(0, 1)},
        {"unknown tag", patched(listener, tagAt, "\x07")},
        {"tag zero", patched(listener, tagAt, std::string(1, '\0'))},
        {"port zero", patched(listener, portAt, std::string(2, '\0'))},
        {"unknown protocol", patched(listener, protocolAt, "\x02")},
        {"unknown state", patched(listener, stateAt, "\x06")},
        {"remote flag without a remote", patched(listener, flagsAt, "\x01")},
        {"path without a process", patched(listener, flagsAt, "\x80")},
        {"address longer than any address", listener.substr(0, localLengthAt) + "\x2e" +
                                                std::string(1, '\0') +
                                                std::string(maxAddressBytes + 1, '1')},
        {"address length past the frame", patched(listener, localLengthAt, "\xff\xff")},
        {"address that is no address", patched(listener, localAt, "0.0.0.g")},
        {"empty address",
         patched(listener.substr(0, localAt), localLengthAt, std::string(2, '\0'))},
        {"a byte left over", listener + "x"},
        {"pid zero", withProcessFrame(0)},
        {"pid beyond pids", withProcessFrame(-5)},
        {"unknown quit result", patched(frameFrom([](std::string& out) {
                                            appendQuitResult(out, 1, ProcessKillResult::terminated);
                                        }),
                                        9, "\x07")},
        {"unknown close result", patched(frameFrom([](std::string& out) {
                                             appendCloseResult(out, 1,
                                                               ConnectionCloseResult::closed);
                                         }),
                                         9, "\x07")},
        {"unknown refusal code",
         patched(frameFrom([](std::string& out) {
                     appendRefusal(out, Refusal{1, RefusalCode::malformed, ""});
                 }),
                 9, "\x07")},
        {"message length past the frame",
         patched(frameFrom([](std::string& out) { appendListFailure(out, 1, "abc"); }), 9,
                 "\x04\x00")},
        {"list end with a byte left over",
         frameFrom([](std::string& out) { appendListEnd(out, 1, 3); }) + "x"},
    };
    // Every frame cut short anywhere fails.
    for (std::size_t length = 0; length < listener.size(); ++length)
        frames.push_back({"cut short", listener.substr(0, length)});
    return frames;
}

TEST(HelperProtocolTest, FramesTheWindowCannotTrustAreErrors)
{
    for (const BadFrame& bad : badFrames()) {
        const auto answer = parseAnswer(bad.frame);
        EXPECT_FALSE(answer) << bad.what << " (" << bad.frame.size() << " bytes)";
        if (!answer) {
            EXPECT_FALSE(answer.error().empty()) << bad.what;
        }
        PortInfo port;
        EXPECT_FALSE(readSocketFrame(bad.frame, port)) << bad.what;
    }
    // The two frames the table patches are good as written.
    EXPECT_TRUE(parseAnswer(listenerFrame()));
    EXPECT_TRUE(parseAnswer(withProcessFrame(7)));
    // A good frame of another kind is no socket.
    PortInfo port;
    EXPECT_FALSE(
        readSocketFrame(frameFrom([](std::string& out) { appendListEnd(out, 1, 0); }), port));
}

} // namespace
} // namespace wharvel::helper
