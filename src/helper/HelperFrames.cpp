// SPDX-License-Identifier: GPL-3.0-or-later
#include "helper/HelperFrames.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace wharvel::helper {

namespace {

// The wire's codes for states, results and refusals are positions in these tables, fixed
// here rather than taken from the enums' own values, which may be reordered.
constexpr std::array wireStates{SocketState::listen,    SocketState::established,
                                SocketState::closeWait, SocketState::timeWait,
                                SocketState::synSent,   SocketState::other};
constexpr std::array wireProtocols{TransportProtocol::tcp, TransportProtocol::udp};

template <typename Enum, std::size_t N>
std::uint8_t wireCode(const std::array<Enum, N>& table, Enum value)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i] == value)
            return static_cast<std::uint8_t>(i);
    }
    return 0;
}

constexpr std::array killResults{
    ProcessKillResult::terminated,       ProcessKillResult::requiresForceQuit,
    ProcessKillResult::permissionDenied, ProcessKillResult::notFound,
    ProcessKillResult::pidReused,        ProcessKillResult::threadId,
    ProcessKillResult::kernelThread,
};

constexpr std::array closeResults{
    ConnectionCloseResult::closed,           ConnectionCloseResult::notFound,
    ConnectionCloseResult::listening,        ConnectionCloseResult::udp,
    ConnectionCloseResult::permissionDenied, ConnectionCloseResult::unsupported,
    ConnectionCloseResult::failed,
};

constexpr std::array wireRefusals{
    RefusalCode::malformed,      RefusalCode::oversized,      RefusalCode::unsupportedVersion,
    RefusalCode::unknownRequest, RefusalCode::invalidRequest, RefusalCode::replayed,
    RefusalCode::refused,
};

constexpr std::array wireEngines{ContainerEngine::docker, ContainerEngine::podman,
                                 ContainerEngine::containerd, ContainerEngine::lxc};
constexpr std::array wireScopes{UnitScope::system, UnitScope::user};
constexpr std::array wireRoles{ProcessRole::ordinary, ProcessRole::portForwarder,
                               ProcessRole::containerEngine};

// Which optional fields a socket frame carries, in the order they follow the fixed ones.
namespace socketFlags {
constexpr std::uint16_t remote = 0x0001; // remote address and port
constexpr std::uint16_t uid = 0x0002;
constexpr std::uint16_t user = 0x0004;
constexpr std::uint16_t bytesSent = 0x0008;
constexpr std::uint16_t bytesReceived = 0x0010;
constexpr std::uint16_t rtt = 0x0020;
constexpr std::uint16_t process = 0x0040; // pid and name
constexpr std::uint16_t path = 0x0080;    // only with a process
// The process's identity, only with a process: in full, or the socket before's.
constexpr std::uint16_t identity = 0x0100;
constexpr std::uint16_t previousIdentity = 0x0200;
constexpr std::uint16_t forward = 0x0400;
// The socket's network namespace: in full, or the socket before's.
constexpr std::uint16_t netns = 0x0800;
constexpr std::uint16_t previousNetns = 0x1000;
constexpr std::uint16_t all = 0x1FFF;
} // namespace socketFlags

// Which optional parts an identity, forward or namespace carries.
namespace partFlags {
constexpr std::uint8_t unit = 0x01; // and its scope
constexpr std::uint8_t container = 0x02;
constexpr std::uint8_t sandboxApp = 0x04;
constexpr std::uint8_t engine = 0x08;
constexpr std::uint8_t forwardsTo = 0x10;
} // namespace partFlags

// Appends one frame: its length is filled in when the writer goes out of scope. Integers are
// little-endian whatever the host; a string is its 16-bit length and its bytes, cut at its
// limit so that no frame can outgrow maxFrameBytes. The caller names an upper bound of the
// fields' bytes (textBytes() for each string): the frame is sized once and written in place,
// ten thousand times a refresh, instead of growing field by field.
class FrameWriter final
{
public:
    FrameWriter(std::string& out, AnswerTag tag, std::uint64_t id, std::size_t bound)
        : m_out(out), m_start(out.size())
    {
        m_out.resize(m_start + frameLengthBytes + headBytes + bound);
        m_at = m_out.data() + m_start + frameLengthBytes;
        u8(static_cast<std::uint8_t>(tag));
        u64(id);
    }
    ~FrameWriter()
    {
        const auto end = static_cast<std::size_t>(m_at - m_out.data());
        const std::uint64_t length = end - m_start - frameLengthBytes;
        m_at = m_out.data() + m_start;
        put(length, frameLengthBytes);
        m_out.resize(end);
    }
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // What a string takes in a frame at most.
    static std::size_t textBytes(std::string_view value, std::size_t limit)
    {
        return 2 + std::min(value.size(), limit);
    }

    void u8(std::uint8_t value) { *m_at++ = static_cast<char>(value); }
    void u16(std::uint16_t value) { put(value, 2); }
    void u32(std::uint32_t value) { put(value, 4); }
    void u64(std::uint64_t value) { put(value, 8); }
    void text(std::string_view value, std::size_t limit)
    {
        value = value.substr(0, limit);
        u16(static_cast<std::uint16_t>(value.size()));
        std::memcpy(m_at, value.data(), value.size());
        m_at += value.size();
    }

private:
    static constexpr std::size_t headBytes = 1 + 8; // tag and id

    void put(std::uint64_t value, std::size_t bytes)
    {
        for (std::size_t i = 0; i < bytes; ++i)
            m_at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        m_at += bytes;
    }

    std::string& m_out;
    std::size_t m_start;
    char* m_at = nullptr;
};

// Reads a frame's fields in order. Every read checks what is left, so a short or lying frame
// fails where it runs out and never reads past its end.
class FrameReader final
{
public:
    explicit FrameReader(std::string_view frame)
        : m_at(frame.data()), m_end(frame.data() + frame.size())
    {}

    bool u8(std::uint8_t& value)
    {
        std::uint64_t v = 0;
        return take(v, 1) && (value = static_cast<std::uint8_t>(v), true);
    }
    bool u16(std::uint16_t& value)
    {
        std::uint64_t v = 0;
        return take(v, 2) && (value = static_cast<std::uint16_t>(v), true);
    }
    bool u32(std::uint32_t& value)
    {
        std::uint64_t v = 0;
        return take(v, 4) && (value = static_cast<std::uint32_t>(v), true);
    }
    bool u64(std::uint64_t& value) { return take(value, 8); }
    // Assigns straight from the frame's bytes: the record gets its one copy.
    bool text(std::string& out, std::size_t limit)
    {
        std::uint16_t size = 0;
        if (!u16(size) || size > limit || static_cast<std::size_t>(m_end - m_at) < size)
            return false;
        out.assign(m_at, size);
        m_at += size;
        return true;
    }
    bool atEnd() const { return m_at == m_end; }

private:
    bool take(std::uint64_t& value, std::size_t bytes)
    {
        if (static_cast<std::size_t>(m_end - m_at) < bytes)
            return false;
        value = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            value |= std::uint64_t{static_cast<unsigned char>(m_at[i])} << (8 * i);
        m_at += bytes;
        return true;
    }

    const char* m_at;
    const char* m_end;
};

// An address field: the list's own text forms, nothing else.
bool readAddress(FrameReader& reader, std::string& out)
{
    return reader.text(out, maxAddressBytes) && isPlausibleAddress(out);
}

std::size_t containerBytes(const std::optional<ContainerRef>& container)
{
    if (!container)
        return 0;
    return 1 + FrameWriter::textBytes(container->id, maxIdentityTextBytes) +
           FrameWriter::textBytes(container->name, maxIdentityTextBytes);
}

void writeContainer(FrameWriter& frame, const ContainerRef& container)
{
    frame.u8(wireCode(wireEngines, container.engine));
    frame.text(container.id, maxIdentityTextBytes);
    frame.text(container.name, maxIdentityTextBytes);
}

bool readEngine(FrameReader& reader, ContainerEngine& engine)
{
    std::uint8_t code = 0;
    if (!reader.u8(code) || code >= wireEngines.size())
        return false;
    engine = wireEngines[code];
    return true;
}

bool readContainer(FrameReader& reader, std::optional<ContainerRef>& out)
{
    ContainerRef& container = out.emplace();
    return readEngine(reader, container.engine) &&
           reader.text(container.id, maxIdentityTextBytes) &&
           reader.text(container.name, maxIdentityTextBytes);
}

std::size_t identityBytes(const ProcessIdentity& identity)
{
    std::size_t bytes = 4 + containerBytes(identity.container);
    if (identity.unit)
        bytes += 1 + FrameWriter::textBytes(*identity.unit, maxIdentityTextBytes);
    if (identity.sandboxApp)
        bytes += FrameWriter::textBytes(*identity.sandboxApp, maxIdentityTextBytes);
    return bytes;
}

// Parts u8, role u8, then unit and scope, container, application id, engine as present.
void writeIdentity(FrameWriter& frame, const ProcessIdentity& identity)
{
    std::uint8_t parts = 0;
    parts |= identity.unit ? partFlags::unit : 0;
    parts |= identity.container ? partFlags::container : 0;
    parts |= identity.sandboxApp ? partFlags::sandboxApp : 0;
    parts |= identity.engine ? partFlags::engine : 0;
    frame.u8(parts);
    frame.u8(wireCode(wireRoles, identity.role));
    if (identity.unit) {
        frame.text(*identity.unit, maxIdentityTextBytes);
        frame.u8(wireCode(wireScopes, identity.unitScope.value_or(UnitScope::system)));
    }
    if (identity.container)
        writeContainer(frame, *identity.container);
    if (identity.sandboxApp)
        frame.text(*identity.sandboxApp, maxIdentityTextBytes);
    if (identity.engine)
        frame.u8(wireCode(wireEngines, *identity.engine));
}

bool readIdentity(FrameReader& reader, ProcessIdentity& identity)
{
    std::uint8_t parts = 0;
    std::uint8_t role = 0;
    if (!reader.u8(parts) || !reader.u8(role) || role >= wireRoles.size() ||
        (parts & ~(partFlags::unit | partFlags::container | partFlags::sandboxApp |
                   partFlags::engine)) != 0)
        return false;
    identity.role = wireRoles[role];
    if (parts & partFlags::unit) {
        std::uint8_t scope = 0;
        if (!reader.text(identity.unit.emplace(), maxIdentityTextBytes) || !reader.u8(scope) ||
            scope >= wireScopes.size())
            return false;
        identity.unitScope = wireScopes[scope];
    }
    if ((parts & partFlags::container) && !readContainer(reader, identity.container))
        return false;
    if ((parts & partFlags::sandboxApp) &&
        !reader.text(identity.sandboxApp.emplace(), maxIdentityTextBytes))
        return false;
    if (parts & partFlags::engine)
        return readEngine(reader, identity.engine.emplace());
    return true;
}

std::size_t forwardBytes(const PortForward& forward)
{
    std::size_t bytes = 2 + containerBytes(forward.container);
    if (forward.forwardsTo)
        bytes += FrameWriter::textBytes(*forward.forwardsTo, maxIdentityTextBytes);
    return bytes;
}

// Parts u8, engine u8, then container and target as present.
void writeForward(FrameWriter& frame, const PortForward& forward)
{
    std::uint8_t parts = 0;
    parts |= forward.container ? partFlags::container : 0;
    parts |= forward.forwardsTo ? partFlags::forwardsTo : 0;
    frame.u8(parts);
    frame.u8(wireCode(wireEngines, forward.engine));
    if (forward.container)
        writeContainer(frame, *forward.container);
    if (forward.forwardsTo)
        frame.text(*forward.forwardsTo, maxIdentityTextBytes);
}

bool readForward(FrameReader& reader, PortForward& forward)
{
    std::uint8_t parts = 0;
    if (!reader.u8(parts) || (parts & ~(partFlags::container | partFlags::forwardsTo)) != 0 ||
        !readEngine(reader, forward.engine))
        return false;
    if ((parts & partFlags::container) && !readContainer(reader, forward.container))
        return false;
    if (parts & partFlags::forwardsTo)
        return reader.text(forward.forwardsTo.emplace(), maxIdentityTextBytes);
    return true;
}

std::size_t netnsBytes(const NetworkNamespaceTag& tag)
{
    return 1 + FrameWriter::textBytes(tag.name, maxIdentityTextBytes) +
           containerBytes(tag.container);
}

// Parts u8, name string, then the container when present.
void writeNetns(FrameWriter& frame, const NetworkNamespaceTag& tag)
{
    frame.u8(tag.container ? partFlags::container : 0);
    frame.text(tag.name, maxIdentityTextBytes);
    if (tag.container)
        writeContainer(frame, *tag.container);
}

bool readNetns(FrameReader& reader, NetworkNamespaceTag& tag)
{
    std::uint8_t parts = 0;
    if (!reader.u8(parts) || (parts & ~partFlags::container) != 0 ||
        !reader.text(tag.name, maxIdentityTextBytes) || tag.name.empty())
        return false;
    if (parts & partFlags::container)
        return readContainer(reader, tag.container);
    return true;
}

// The fields after the tag and id of a socket frame.
Expected<void, std::string> readSocketFields(FrameReader& reader, PortInfo& port,
                                             SocketFrameContext* context)
{
    std::uint8_t protocol = 0;
    std::uint8_t state = 0;
    std::uint16_t flags = 0;
    if (!reader.u16(port.port) || !reader.u8(protocol) || !reader.u8(state) || !reader.u16(flags) ||
        !reader.u64(port.inode))
        return unexpected(std::string("truncated socket"));
    if ((flags & ~socketFlags::all) != 0)
        return unexpected(std::string("socket with unknown fields"));
    if (port.port == 0)
        return unexpected(std::string("socket without a port"));
    if (protocol >= wireProtocols.size())
        return unexpected(std::string("socket with an unknown protocol"));
    port.transportProtocol = wireProtocols[protocol];
    if (state >= wireStates.size())
        return unexpected(std::string("socket with an unknown state"));
    port.state = wireStates[state];
    if (!readAddress(reader, port.localAddress))
        return unexpected(std::string("socket with a bad local address"));
    if (flags & socketFlags::remote) {
        std::uint16_t remotePort = 0;
        if (!readAddress(reader, port.remoteAddress.emplace()) || !reader.u16(remotePort))
            return unexpected(std::string("socket with a bad remote end"));
        port.remotePort = remotePort;
    }
    if (flags & socketFlags::uid) {
        std::uint32_t uid = 0;
        if (!reader.u32(uid))
            return unexpected(std::string("truncated socket"));
        port.uid = uid;
    }
    if ((flags & socketFlags::user) && !reader.text(port.user.emplace(), maxTextBytes))
        return unexpected(std::string("socket with a bad user"));
    if (flags & socketFlags::bytesSent) {
        std::uint64_t value = 0;
        if (!reader.u64(value))
            return unexpected(std::string("truncated socket"));
        port.bytesSent = value;
    }
    if (flags & socketFlags::bytesReceived) {
        std::uint64_t value = 0;
        if (!reader.u64(value))
            return unexpected(std::string("truncated socket"));
        port.bytesReceived = value;
    }
    if (flags & socketFlags::rtt) {
        std::uint32_t value = 0;
        if (!reader.u32(value))
            return unexpected(std::string("truncated socket"));
        port.rttMicroseconds = value;
    }
    if ((flags & socketFlags::path) && !(flags & socketFlags::process))
        return unexpected(std::string("socket with a path but no process"));
    if (flags & socketFlags::process) {
        std::uint32_t pid = 0;
        PortProcess& process = port.process.emplace();
        if (!reader.u32(pid) || !reader.text(process.name, maxTextBytes))
            return unexpected(std::string("truncated socket"));
        if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
            return unexpected(std::string("socket with a bad process"));
        process.id = static_cast<std::int32_t>(pid);
        if ((flags & socketFlags::path) && !reader.text(process.path.emplace(), maxTextBytes))
            return unexpected(std::string("socket with a bad path"));
    }
    const auto both = [flags](std::uint16_t a, std::uint16_t b) {
        return (flags & a) && (flags & b);
    };
    if (both(socketFlags::identity, socketFlags::previousIdentity) ||
        both(socketFlags::netns, socketFlags::previousNetns))
        return unexpected(std::string("socket with two identities"));
    if ((flags & (socketFlags::identity | socketFlags::previousIdentity)) &&
        !(flags & socketFlags::process))
        return unexpected(std::string("socket with an identity but no process"));
    if (flags & socketFlags::identity) {
        ProcessIdentity identity;
        if (!readIdentity(reader, identity))
            return unexpected(std::string("socket with a bad identity"));
        port.process->identity = std::move(identity);
        if (context)
            context->identity = port.process->identity;
    } else if (flags & socketFlags::previousIdentity) {
        if (!context || !context->identity)
            return unexpected(std::string("socket with the identity of none before"));
        port.process->identity = context->identity;
    }
    if (flags & socketFlags::forward) {
        PortForward forward;
        if (!readForward(reader, forward))
            return unexpected(std::string("socket with a bad forward"));
        port.forward = std::move(forward);
    }
    if (flags & socketFlags::netns) {
        NetworkNamespaceTag tag;
        if (!readNetns(reader, tag))
            return unexpected(std::string("socket with a bad namespace"));
        port.netns = std::move(tag);
        if (context)
            context->netns = port.netns;
    } else if (flags & socketFlags::previousNetns) {
        if (!context || !context->netns)
            return unexpected(std::string("socket with the namespace of none before"));
        port.netns = context->netns;
    }
    if (!reader.atEnd())
        return unexpected(std::string("socket with bytes left over"));
    return {};
}

} // namespace

void appendSocket(std::string& out, std::uint64_t id, const PortInfo& port,
                  SocketFrameContext* context)
{
    const bool hasRemote = port.remoteAddress && port.remotePort;
    const bool hasProcess = port.process.has_value();
    const ProcessIdentity* identity = hasProcess ? port.process->identity.get() : nullptr;
    // Compared by value: equal identities read separately still go across once.
    const bool sameIdentity =
        identity && context && context->identity && context->identity == port.process->identity;
    const bool sameNetns = port.netns && context && context->netns && context->netns == port.netns;
    std::uint16_t flags = 0;
    flags |= hasRemote ? socketFlags::remote : 0;
    flags |= port.uid ? socketFlags::uid : 0;
    flags |= port.user ? socketFlags::user : 0;
    flags |= port.bytesSent ? socketFlags::bytesSent : 0;
    flags |= port.bytesReceived ? socketFlags::bytesReceived : 0;
    flags |= port.rttMicroseconds ? socketFlags::rtt : 0;
    flags |= hasProcess ? socketFlags::process : 0;
    flags |= hasProcess && port.process->path ? socketFlags::path : 0;
    if (identity)
        flags |= sameIdentity ? socketFlags::previousIdentity : socketFlags::identity;
    flags |= port.forward ? socketFlags::forward : 0;
    if (port.netns)
        flags |= sameNetns ? socketFlags::previousNetns : socketFlags::netns;

    // The integers, with room to spare, and every string that may follow.
    std::size_t bound = 64 + FrameWriter::textBytes(port.localAddress, maxAddressBytes);
    if (hasRemote)
        bound += FrameWriter::textBytes(*port.remoteAddress, maxAddressBytes);
    if (port.user)
        bound += FrameWriter::textBytes(*port.user, maxTextBytes);
    if (hasProcess) {
        bound += FrameWriter::textBytes(port.process->name, maxTextBytes);
        if (port.process->path)
            bound += FrameWriter::textBytes(*port.process->path, maxTextBytes);
    }
    if (identity && !sameIdentity)
        bound += identityBytes(*identity);
    if (port.forward)
        bound += forwardBytes(*port.forward);
    if (port.netns && !sameNetns)
        bound += netnsBytes(*port.netns);
    FrameWriter frame(out, AnswerTag::socket, id, bound);
    frame.u16(port.port);
    frame.u8(wireCode(wireProtocols, port.transportProtocol));
    frame.u8(wireCode(wireStates, port.state));
    frame.u16(flags);
    frame.u64(port.inode);
    frame.text(port.localAddress, maxAddressBytes);
    if (hasRemote) {
        frame.text(*port.remoteAddress, maxAddressBytes);
        frame.u16(*port.remotePort);
    }
    if (port.uid)
        frame.u32(*port.uid);
    if (port.user)
        frame.text(*port.user, maxTextBytes);
    if (port.bytesSent)
        frame.u64(*port.bytesSent);
    if (port.bytesReceived)
        frame.u64(*port.bytesReceived);
    if (port.rttMicroseconds)
        frame.u32(*port.rttMicroseconds);
    if (hasProcess) {
        frame.u32(static_cast<std::uint32_t>(port.process->id));
        frame.text(port.process->name, maxTextBytes);
        if (port.process->path)
            frame.text(*port.process->path, maxTextBytes);
    }
    if (identity && !sameIdentity) {
        writeIdentity(frame, *identity);
        if (context)
            context->identity = port.process->identity;
    }
    if (port.forward)
        writeForward(frame, *port.forward);
    if (port.netns && !sameNetns) {
        writeNetns(frame, *port.netns);
        if (context)
            context->netns = port.netns;
    }
}

void appendListEnd(std::string& out, std::uint64_t id, std::uint64_t count)
{
    FrameWriter(out, AnswerTag::listEnd, id, 8).u64(count);
}

void appendListFailure(std::string& out, std::uint64_t id, std::string_view message)
{
    FrameWriter(out, AnswerTag::listFailure, id, FrameWriter::textBytes(message, maxTextBytes))
        .text(message, maxTextBytes);
}

void appendQuitResult(std::string& out, std::uint64_t id, ProcessKillResult result)
{
    FrameWriter(out, AnswerTag::quit, id, 1).u8(wireCode(killResults, result));
}

void appendCloseResult(std::string& out, std::uint64_t id, ConnectionCloseResult result)
{
    FrameWriter(out, AnswerTag::closed, id, 1).u8(wireCode(closeResults, result));
}

void appendRefusal(std::string& out, const Refusal& refusal)
{
    FrameWriter frame(out, AnswerTag::refused, refusal.id.value_or(0),
                      1 + FrameWriter::textBytes(refusal.message, maxTextBytes));
    frame.u8(wireCode(wireRefusals, refusal.code));
    frame.text(refusal.message, maxTextBytes);
}

std::optional<FrameHead> frameHead(std::string_view frame)
{
    FrameReader reader(frame);
    FrameHead head;
    if (!reader.u8(head.tag) || !reader.u64(head.id))
        return std::nullopt;
    return head;
}

Expected<void, std::string> readSocketFrame(std::string_view frame, PortInfo& port,
                                            SocketFrameContext* context)
{
    FrameReader reader(frame);
    std::uint8_t tag = 0;
    std::uint64_t id = 0;
    if (!reader.u8(tag) || !reader.u64(id))
        return unexpected(std::string("truncated frame"));
    if (tag != static_cast<std::uint8_t>(AnswerTag::socket))
        return unexpected(std::string("not a socket"));
    return readSocketFields(reader, port, context);
}

Expected<Answer, std::string> parseAnswer(std::string_view frame)
{
    FrameReader reader(frame);
    std::uint8_t tag = 0;
    Answer answer;
    if (!reader.u8(tag) || !reader.u64(answer.id))
        return unexpected(std::string("truncated frame"));
    // Each known tag reads its fields; then the frame must be used up exactly.
    bool read = false;
    switch (static_cast<AnswerTag>(tag)) {
    case AnswerTag::socket: {
        auto& record = answer.body.emplace<SocketRecord>();
        if (auto fields = readSocketFields(reader, record.port, nullptr); !fields)
            return unexpected(fields.error());
        return answer;
    }
    case AnswerTag::listEnd:
        read = reader.u64(answer.body.emplace<ListEnd>().count);
        break;
    case AnswerTag::listFailure:
        read = reader.text(answer.body.emplace<ListFailure>().message, maxTextBytes);
        break;
    case AnswerTag::quit: {
        std::uint8_t code = 0;
        if (!reader.u8(code) || code >= killResults.size())
            return unexpected(std::string("quit without a known result"));
        answer.body.emplace<QuitResult>(QuitResult{killResults[code]});
        read = true;
        break;
    }
    case AnswerTag::closed: {
        std::uint8_t code = 0;
        if (!reader.u8(code) || code >= closeResults.size())
            return unexpected(std::string("close without a known result"));
        answer.body.emplace<CloseResult>(CloseResult{closeResults[code]});
        read = true;
        break;
    }
    case AnswerTag::refused: {
        std::uint8_t code = 0;
        if (!reader.u8(code) || code >= wireRefusals.size())
            return unexpected(std::string("refusal without a known code"));
        auto& refusal = answer.body.emplace<Refusal>();
        refusal.id = answer.id == 0 ? std::nullopt : std::optional(answer.id);
        refusal.code = wireRefusals[code];
        read = reader.text(refusal.message, maxTextBytes);
        break;
    }
    default:
        return unexpected(std::string("unknown answer"));
    }
    if (!read)
        return unexpected(std::string("truncated frame"));
    if (!reader.atEnd())
        return unexpected(std::string("frame with bytes left over"));
    return answer;
}

} // namespace wharvel::helper
