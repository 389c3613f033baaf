// SPDX-License-Identifier: GPL-3.0-or-later
// The answer frames: every answer written and read back, and the frames a confused or hostile
// helper could send, which the window must refuse without reading past their end.
#include "helper/HelperFrames.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace wharvel::helper {
namespace {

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

ContainerRef container(ContainerEngine engine, std::string name)
{
    return ContainerRef{engine, std::string(64, 'c'), std::move(name)};
}

// Every field of a socket's identity, forward and namespace set.
PortInfo containerSocket()
{
    PortInfo port = sampleSocket();
    port.process->identity = ProcessIdentity{"docker-4f2a.scope",
                                             UnitScope::user,
                                             container(ContainerEngine::podman, "web"),
                                             "org.example.App",
                                             ProcessRole::portForwarder,
                                             ContainerEngine::podman};
    port.forward = PortForward{ContainerEngine::docker, container(ContainerEngine::docker, "db"),
                               "[fd00::2]:80"};
    port.netns = NetworkNamespaceTag{"net:[4026532290]", container(ContainerEngine::lxc, "box")};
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

TEST(HelperFramesTest, SocketRecordsReadBackAsWritten)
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

    // Identities, forwards and namespaces, whole and in parts; every code of their enums.
    PortInfo everything = containerSocket();
    PortInfo service = sampleSocket();
    service.process->identity =
        ProcessIdentity{"nginx.service", UnitScope::system,     std::nullopt,
                        std::nullopt,    ProcessRole::ordinary, std::nullopt};
    PortInfo engine = sampleSocket();
    engine.process->identity = ProcessIdentity{std::nullopt,
                                               std::nullopt,
                                               std::nullopt,
                                               std::nullopt,
                                               ProcessRole::containerEngine,
                                               ContainerEngine::containerd};
    PortInfo emptyIdentity = sampleSocket();
    emptyIdentity.process->identity = ProcessIdentity{};
    PortInfo bareForward = listener;
    bareForward.forward = PortForward{ContainerEngine::lxc, std::nullopt, std::nullopt};
    PortInfo namedNetns = orphan;
    namedNetns.netns = NetworkNamespaceTag{"blue", std::nullopt};

    for (const PortInfo& port : {sampleSocket(), listener, orphan, noPath, rawName, everything,
                                 service, engine, emptyIdentity, bareForward, namedNetns}) {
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

TEST(HelperFramesTest, ListSendsEachIdentityAndNamespaceOnceAndTheWindowSharesThem)
{
    // Two records of one process, a third process of the same identity read on its own (an
    // equal value, another pointer), a process of another identity, then two sockets without
    // a process in the first one's namespace.
    const PortInfo first = containerSocket();
    PortInfo second = first;
    second.port = 5433;
    PortInfo twin = containerSocket();
    twin.process->id = 900;
    twin.process->identity = ProcessIdentity(*first.process->identity);
    PortInfo other = sampleSocket();
    other.process->identity = ProcessIdentity{"nginx.service", UnitScope::system,     std::nullopt,
                                              std::nullopt,    ProcessRole::ordinary, std::nullopt};
    other.netns = first.netns;
    PortInfo orphan = first;
    orphan.process.reset();
    PortInfo orphan2 = orphan;
    orphan2.port = 1;
    const std::vector<PortInfo> list = {first, second, twin, other, orphan, orphan2};

    SocketFrameContext written;
    std::string out;
    for (const PortInfo& port : list)
        appendSocket(out, 9, port, &written);
    const auto frames = framesOf(out);
    ASSERT_EQ(frames.size(), list.size());
    // The records after the first that repeat it are shorter by what they leave out.
    EXPECT_LT(frames[1].size() + 100, frames[0].size());
    EXPECT_EQ(frames[2].size(), frames[1].size());

    SocketFrameContext read;
    std::vector<PortInfo> ports(list.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto result = readSocketFrame(frames[i], ports[i], &read);
        ASSERT_TRUE(result) << i << ": " << result.error();
        EXPECT_EQ(ports[i], list[i]) << i;
    }
    EXPECT_EQ(ports[0].process->identity.pointer(), ports[1].process->identity.pointer());
    EXPECT_EQ(ports[0].process->identity.pointer(), ports[2].process->identity.pointer());
    EXPECT_NE(ports[0].process->identity.pointer(), ports[3].process->identity.pointer());
    for (std::size_t i = 1; i < ports.size(); ++i)
        EXPECT_EQ(ports[i].netns.pointer(), ports[0].netns.pointer()) << i;

    // A frame that says "as before" means nothing read alone.
    PortInfo alone;
    EXPECT_FALSE(readSocketFrame(frames[1], alone));
    EXPECT_FALSE(parseAnswer(frames[1]));
    // Without a context the writer repeats everything, and each frame reads alone.
    std::string full;
    appendSocket(full, 9, second);
    PortInfo whole;
    ASSERT_TRUE(readSocketFrame(framesOf(full)[0], whole));
    EXPECT_EQ(whole, second);
}

TEST(HelperFramesTest, OtherAnswersReadBackAsWritten)
{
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

TEST(HelperFramesTest, LongStringsAreCutToKeepFramesBounded)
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

    // Every string of an identity, forward and namespace at its longest as well.
    const std::string huge(3 * maxIdentityTextBytes, 'x');
    const ContainerRef hugeContainer{ContainerEngine::docker, huge, huge};
    port.process->identity = ProcessIdentity{huge, UnitScope::system,     hugeContainer,
                                             huge, ProcessRole::ordinary, std::nullopt};
    port.forward = PortForward{ContainerEngine::docker, hugeContainer, huge};
    port.netns = NetworkNamespaceTag{huge, hugeContainer};
    std::string everything;
    appendSocket(everything, 1, port);
    const auto longest = framesOf(everything);
    ASSERT_EQ(longest.size(), 1U);
    EXPECT_LE(longest[0].size(), maxFrameBytes);
    PortInfo cut;
    ASSERT_TRUE(readSocketFrame(longest[0], cut));
    EXPECT_EQ(*cut.process->identity->unit, std::string(maxIdentityTextBytes, 'x'));
    EXPECT_EQ(cut.forward->container->id.size(), maxIdentityTextBytes);
    EXPECT_EQ(cut.netns->container->name.size(), maxIdentityTextBytes);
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
// flags (two bytes), inode, then the local address's length and bytes.
constexpr std::size_t tagAt = 0;
constexpr std::size_t portAt = 9;
constexpr std::size_t protocolAt = 11;
constexpr std::size_t stateAt = 12;
constexpr std::size_t flagsAt = 13;
constexpr std::size_t moreFlagsAt = 14;
constexpr std::size_t localLengthAt = 23;
constexpr std::size_t localAt = 25;
// After "0.0.0.0": a listener's forward or namespace; with process 7 named "n", its identity.
constexpr std::size_t afterLocalAt = localAt + 7;
constexpr std::size_t identityAt = afterLocalAt + 4 + 2 + 1;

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

// A process's socket with this identity (or a listener's with this forward or namespace).
std::string identityFrame(const ProcessIdentity& identity)
{
    PortInfo port;
    port.port = 80;
    port.localAddress = "0.0.0.0";
    port.process = PortProcess{7, "n", std::nullopt, std::nullopt};
    port.process->identity = identity;
    return frameFrom([&](std::string& out) { appendSocket(out, 1, port); });
}

std::string forwardFrame(const PortForward& forward)
{
    PortInfo port;
    port.port = 80;
    port.localAddress = "0.0.0.0";
    port.forward = forward;
    return frameFrom([&](std::string& out) { appendSocket(out, 1, port); });
}

std::string netnsFrame(const NetworkNamespaceTag& tag)
{
    PortInfo port;
    port.port = 80;
    port.localAddress = "0.0.0.0";
    port.netns = tag;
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
        {"unknown flag", patched(listener, moreFlagsAt, "\x20")},
        {"identity without a process", patched(listener, moreFlagsAt, "\x01")},
        {"identity in full and as before", patched(identityFrame({}), moreFlagsAt, "\x03")},
        {"namespace in full and as before",
         patched(netnsFrame({"blue", std::nullopt}), moreFlagsAt, "\x18")},
        {"unknown identity part", patched(identityFrame({}), identityAt, "\x10")},
        {"unknown role", patched(identityFrame({}), identityAt + 1, "\x03")},
        {"unknown unit scope",
         patched(identityFrame({"u.service", UnitScope::system, std::nullopt, std::nullopt,
                                ProcessRole::ordinary, std::nullopt}),
                 identityAt + 2 + 2 + 9, "\x02")},
        {"unknown container engine",
         patched(identityFrame({std::nullopt, std::nullopt,
                                ContainerRef{ContainerEngine::docker, "i", "c"}, std::nullopt,
                                ProcessRole::ordinary, std::nullopt}),
                 identityAt + 2, "\x04")},
        {"unknown engine of a forwarder",
         patched(identityFrame({std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                ProcessRole::portForwarder, ContainerEngine::docker}),
                 identityAt + 2, "\x04")},
        {"unknown forward part",
         patched(forwardFrame({ContainerEngine::docker, std::nullopt, std::nullopt}), afterLocalAt,
                 "\x01\x00")},
        {"unknown forward engine",
         patched(forwardFrame({ContainerEngine::docker, std::nullopt, std::nullopt}),
                 afterLocalAt + 1, "\x04")},
        {"forward target past the frame",
         patched(forwardFrame({ContainerEngine::docker, std::nullopt, "a:1"}), afterLocalAt + 2,
                 "\x04\x00")},
        {"unknown namespace part",
         patched(netnsFrame({"blue", std::nullopt}), afterLocalAt, "\x01")},
        {"namespace without a name", netnsFrame({"", std::nullopt})},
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

TEST(HelperFramesTest, FramesTheWindowCannotTrustAreErrors)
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
    // The frames the table patches are good as written.
    EXPECT_TRUE(parseAnswer(listenerFrame()));
    EXPECT_TRUE(parseAnswer(withProcessFrame(7)));
    EXPECT_TRUE(parseAnswer(identityFrame({})));
    EXPECT_TRUE(parseAnswer(identityFrame({"u.service", UnitScope::system, std::nullopt,
                                           std::nullopt, ProcessRole::ordinary, std::nullopt})));
    EXPECT_TRUE(parseAnswer(forwardFrame({ContainerEngine::docker, std::nullopt, "a:1"})));
    EXPECT_TRUE(parseAnswer(netnsFrame({"blue", std::nullopt})));
    // A good frame of another kind is no socket.
    PortInfo port;
    EXPECT_FALSE(
        readSocketFrame(frameFrom([](std::string& out) { appendListEnd(out, 1, 0); }), port));
}

} // namespace
} // namespace wharvel::helper
