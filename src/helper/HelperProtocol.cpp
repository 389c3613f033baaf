// SPDX-License-Identifier: GPL-3.0-or-later
#include "helper/HelperProtocol.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "formats/JsonString.h"
#include "models/Utf8.h"

namespace wharvel::helper {

namespace {

// One value of a flat object. Integers keep their sign apart, so "-1" never reads as a
// large unsigned number.
struct Value
{
    enum class Type
    {
        null,
        boolean,
        negative,
        natural,
        fraction,
        text
    };
    Type type = Type::null;
    std::int64_t negative = 0;
    std::uint64_t natural = 0;
    std::string text;
};

using FlatObject = std::vector<std::pair<std::string, Value>>;

// Reads one JSON object whose members are all scalars, each key once, and nothing around it
// but whitespace (RFC 8259, strictly: no comments, no trailing commas, strings of valid
// UTF-8 without raw control characters). A nested object or array is refused where it
// opens, so no input costs more than one level. Written by hand rather than with a general
// JSON library: the window reads ten thousand of these lines per refresh, and a flat reader
// does it several times faster, without a DOM or a callback per token.
class FlatObjectParser final
{
public:
    FlatObjectParser(std::string_view text, FlatObject& out) : m_text(text), m_out(out) {}

    // Nothing on success, otherwise why not.
    const char* parse()
    {
        skipSpace();
        if (!take('{'))
            return "not an object";
        skipSpace();
        if (take('}'))
            return finish();
        for (;;) {
            skipSpace();
            std::string key;
            if (!readString(key))
                return m_failure;
            for (const auto& member : m_out) {
                if (member.first == key)
                    return "duplicate key";
            }
            skipSpace();
            if (!take(':'))
                return "not JSON";
            skipSpace();
            Value value;
            if (!readValue(value))
                return m_failure;
            m_out.emplace_back(std::move(key), std::move(value));
            skipSpace();
            if (take(','))
                continue;
            if (take('}'))
                return finish();
            return "not JSON";
        }
    }

private:
    const char* finish()
    {
        skipSpace();
        return m_pos == m_text.size() ? nullptr : "not JSON";
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return m_text[m_pos]; }
    bool take(char c)
    {
        if (atEnd() || peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_pos;
    }
    bool fail(const char* why)
    {
        m_failure = why;
        return false;
    }
    bool takeWord(std::string_view word)
    {
        if (m_text.substr(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }

    bool readValue(Value& value)
    {
        if (atEnd())
            return fail("not JSON");
        switch (peek()) {
        case '"':
            value.type = Value::Type::text;
            return readString(value.text);
        case '{':
            return fail("nested object");
        case '[':
            return fail("array");
        case 't':
            value.type = Value::Type::boolean;
            return takeWord("true") || fail("not JSON");
        case 'f':
            value.type = Value::Type::boolean;
            return takeWord("false") || fail("not JSON");
        case 'n':
            value.type = Value::Type::null;
            return takeWord("null") || fail("not JSON");
        default:
            return readNumber(value);
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool readNumber(Value& value)
    {
        const bool negative = take('-');
        if (atEnd() || !isDigit(peek()))
            return fail("not JSON");
        std::uint64_t magnitude = 0;
        bool overflow = false;
        if (take('0')) {
            if (!atEnd() && isDigit(peek()))
                return fail("not JSON"); // no leading zeros
        } else {
            while (!atEnd() && isDigit(peek())) {
                const auto digit = static_cast<std::uint64_t>(peek() - '0');
                if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                    overflow = true;
                else
                    magnitude = magnitude * 10 + digit;
                ++m_pos;
            }
        }
        bool fraction = overflow;
        if (take('.')) {
            if (atEnd() || !isDigit(peek()))
                return fail("not JSON");
            while (!atEnd() && isDigit(peek()))
                ++m_pos;
            fraction = true;
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            ++m_pos;
            if (!take('+'))
                take('-');
            if (atEnd() || !isDigit(peek()))
                return fail("not JSON");
            while (!atEnd() && isDigit(peek()))
                ++m_pos;
            fraction = true;
        }
        // Only whole numbers are read for their value; any other number is just a number,
        // which no field of the protocol accepts.
        constexpr std::uint64_t mostNegative = std::uint64_t{1} << 63;
        if (fraction || (negative && magnitude > mostNegative)) {
            value.type = Value::Type::fraction;
        } else if (negative && magnitude != 0) {
            value.type = Value::Type::negative;
            value.negative = magnitude == mostNegative ? std::numeric_limits<std::int64_t>::min()
                                                       : -static_cast<std::int64_t>(magnitude);
        } else {
            value.type = Value::Type::natural;
            value.natural = magnitude;
        }
        return true;
    }

    bool readHex4(char32_t& out)
    {
        if (m_text.size() - m_pos < 4)
            return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            out <<= 4;
            if (c >= '0' && c <= '9')
                out |= static_cast<char32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                out |= static_cast<char32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                out |= static_cast<char32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    bool readString(std::string& out)
    {
        if (!take('"'))
            return fail("not JSON");
        for (;;) {
            // Plain printable ASCII goes across in runs.
            const std::size_t runStart = m_pos;
            while (!atEnd()) {
                const auto byte = static_cast<unsigned char>(peek());
                if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\')
                    break;
                ++m_pos;
            }
            out.append(m_text.substr(runStart, m_pos - runStart));
            if (atEnd())
                return fail("not JSON");
            const auto byte = static_cast<unsigned char>(peek());
            if (byte == '"') {
                ++m_pos;
                return true;
            }
            if (byte < 0x20)
                return fail("not JSON"); // raw control characters are not allowed
            if (byte >= 0x80) {
                const std::size_t start = m_pos;
                const char32_t c = decodeUtf8(m_text, m_pos);
                // decodeUtf8 answers U+FFFD, one byte on, for anything malformed; a real
                // U+FFFD takes three bytes.
                if (c == 0xFFFD && m_pos - start != 3)
                    return fail("not UTF-8");
                out.append(m_text.substr(start, m_pos - start));
                continue;
            }
            ++m_pos; // the backslash
            if (atEnd())
                return fail("not JSON");
            const char escape = m_text[m_pos++];
            switch (escape) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                char32_t c = 0;
                if (!readHex4(c))
                    return fail("not JSON");
                if (c >= 0xDC00 && c <= 0xDFFF)
                    return fail("not UTF-8"); // a low surrogate alone
                if (c >= 0xD800 && c <= 0xDBFF) {
                    char32_t low = 0;
                    if (!takeWord("\\u") || !readHex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return fail("not UTF-8");
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, c);
                break;
            }
            default:
                return fail("not JSON");
            }
        }
    }

    std::string_view m_text;
    FlatObject& m_out;
    std::size_t m_pos = 0;
    const char* m_failure = "not JSON";
};

Expected<FlatObject, std::string> parseFlatObject(std::string_view line)
{
    FlatObject object;
    object.reserve(16);
    if (const char* failure = FlatObjectParser(line, object).parse())
        return unexpected(std::string(failure));
    return object;
}

const Value* find(const FlatObject& object, std::string_view key)
{
    for (const auto& [name, value] : object) {
        if (name == key)
            return &value;
    }
    return nullptr;
}

std::optional<std::uint64_t> naturalField(const FlatObject& object, std::string_view key)
{
    const Value* value = find(object, key);
    if (!value || value->type != Value::Type::natural)
        return std::nullopt;
    return value->natural;
}

const std::string* textField(const FlatObject& object, std::string_view key)
{
    const Value* value = find(object, key);
    if (!value || value->type != Value::Type::text)
        return nullptr;
    return &value->text;
}

std::string* textField(FlatObject& object, std::string_view key)
{
    return const_cast<std::string*>(textField(std::as_const(object), key));
}

bool onlyKeys(const FlatObject& object, std::initializer_list<std::string_view> allowed)
{
    return std::all_of(object.begin(), object.end(), [&](const auto& member) {
        return std::find(allowed.begin(), allowed.end(), member.first) != allowed.end();
    });
}

// Ids stay within what every JSON reader holds exactly.
constexpr std::uint64_t maxId = (std::uint64_t{1} << 53) - 1;

void appendNumber(std::string& out, std::uint64_t value)
{
    std::array<char, 24> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

void appendSignedNumber(std::string& out, std::int64_t value)
{
    std::array<char, 24> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

void appendKey(std::string& out, std::string_view key)
{
    out += ",\"";
    out += key;
    out += "\":";
}

constexpr std::array refusalNames{
    std::pair{RefusalCode::malformed, std::string_view("malformed")},
    std::pair{RefusalCode::oversized, std::string_view("oversized")},
    std::pair{RefusalCode::unsupportedVersion, std::string_view("unsupportedVersion")},
    std::pair{RefusalCode::unknownRequest, std::string_view("unknownRequest")},
    std::pair{RefusalCode::invalidRequest, std::string_view("invalidRequest")},
    std::pair{RefusalCode::replayed, std::string_view("replayed")},
    std::pair{RefusalCode::refused, std::string_view("refused")},
};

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

// An address as the list writes it: an IPv4 dotted quad or an IPv6 text form, nothing that
// could be a host name, a path or an option. The closer parses it again; this only keeps
// anything else from reaching it.
bool plausibleAddress(std::string_view text)
{
    if (text.empty() || text.size() > 45) // INET6_ADDRSTRLEN - 1
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
               c == ':' || c == '.';
    });
}

Refusal refusal(std::optional<std::uint64_t> id, RefusalCode code, std::string message)
{
    return Refusal{id, code, std::move(message)};
}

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

std::uint8_t wireCode(RefusalCode code)
{
    for (std::size_t i = 0; i < refusalNames.size(); ++i) {
        if (refusalNames[i].first == code)
            return static_cast<std::uint8_t>(i);
    }
    return 0;
}

// Which optional fields a socket frame carries, in the order they follow the fixed ones.
namespace socketFlags {
constexpr std::uint8_t remote = 0x01; // remote address and port
constexpr std::uint8_t uid = 0x02;
constexpr std::uint8_t user = 0x04;
constexpr std::uint8_t bytesSent = 0x08;
constexpr std::uint8_t bytesReceived = 0x10;
constexpr std::uint8_t rtt = 0x20;
constexpr std::uint8_t process = 0x40; // pid and name
constexpr std::uint8_t path = 0x80;    // only with a process
} // namespace socketFlags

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
    return reader.text(out, maxAddressBytes) && plausibleAddress(out);
}

// The fields after the tag and id of a socket frame.
Expected<void, std::string> readSocketFields(FrameReader& reader, PortInfo& port)
{
    std::uint8_t protocol = 0;
    std::uint8_t state = 0;
    std::uint8_t flags = 0;
    if (!reader.u16(port.port) || !reader.u8(protocol) || !reader.u8(state) || !reader.u8(flags) ||
        !reader.u64(port.inode))
        return unexpected(std::string("truncated socket"));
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
    if (!reader.atEnd())
        return unexpected(std::string("socket with bytes left over"));
    return {};
}

} // namespace

std::string_view rawValue(RefusalCode code)
{
    for (const auto& [value, name] : refusalNames) {
        if (value == code)
            return name;
    }
    return "malformed";
}

std::optional<RefusalCode> refusalCodeFromRawValue(std::string_view raw)
{
    for (const auto& [value, name] : refusalNames) {
        if (name == raw)
            return value;
    }
    return std::nullopt;
}

Expected<Request, Refusal> parseRequest(std::string_view line)
{
    if (line.size() >= maxRequestBytes)
        return unexpected(refusal(std::nullopt, RefusalCode::oversized, "request too long"));
    auto object = parseFlatObject(line);
    if (!object)
        return unexpected(refusal(std::nullopt, RefusalCode::malformed, object.error()));
    const auto id = naturalField(*object, "id");
    if (!id || *id == 0 || *id > maxId)
        return unexpected(
            refusal(std::nullopt, RefusalCode::invalidRequest, "missing or bad \"id\""));
    const auto version = naturalField(*object, "v");
    if (version != std::uint64_t{protocolVersion})
        return unexpected(refusal(id, RefusalCode::unsupportedVersion, "this helper speaks 2"));
    const std::string* name = textField(*object, "request");
    if (!name)
        return unexpected(refusal(id, RefusalCode::invalidRequest, "missing \"request\""));

    Request request;
    request.id = *id;
    if (*name == "list") {
        if (!onlyKeys(*object, {"v", "id", "request"}))
            return unexpected(refusal(id, RefusalCode::invalidRequest, "unexpected field"));
        request.kind = RequestKind::list;
        return request;
    }
    if (*name == "closeConnection") {
        if (!onlyKeys(*object, {"v", "id", "request", "local", "localPort", "remote", "remotePort",
                                "inode"}))
            return unexpected(refusal(id, RefusalCode::invalidRequest, "unexpected field"));
        const std::string* local = textField(*object, "local");
        const std::string* remote = textField(*object, "remote");
        const auto localPort = naturalField(*object, "localPort");
        const auto remotePort = naturalField(*object, "remotePort");
        // A connection has both ends, each with a port: a listener's half tuple is never one.
        if (!local || !remote || !localPort || !remotePort || !plausibleAddress(*local) ||
            !plausibleAddress(*remote) || *localPort == 0 || *localPort > 65535 ||
            *remotePort == 0 || *remotePort > 65535)
            return unexpected(
                refusal(id, RefusalCode::invalidRequest, "a close needs both addresses and ports"));
        std::uint64_t inode = 0;
        if (find(*object, "inode")) {
            const auto value = naturalField(*object, "inode");
            if (!value || *value == 0)
                return unexpected(refusal(id, RefusalCode::invalidRequest, "bad \"inode\""));
            inode = *value;
        }
        request.kind = RequestKind::closeConnection;
        request.ends = ConnectionEnds{*local, static_cast<std::uint16_t>(*localPort), *remote,
                                      static_cast<std::uint16_t>(*remotePort), inode};
        return request;
    }
    if (*name != "quit" && *name != "forceQuit")
        return unexpected(refusal(id, RefusalCode::unknownRequest, "unknown request"));
    request.kind = *name == "quit" ? RequestKind::quit : RequestKind::forceQuit;
    if (!onlyKeys(*object, {"v", "id", "request", "pid", "startTime"}))
        return unexpected(refusal(id, RefusalCode::invalidRequest, "unexpected field"));
    const Value* pidValue = find(*object, "pid");
    const auto startTime = naturalField(*object, "startTime");
    if (!pidValue || !startTime)
        return unexpected(
            refusal(id, RefusalCode::invalidRequest, "a quit needs \"pid\" and \"startTime\""));
    // Zero, negative pids and 1 would reach kill(2) as a process group, every process, or
    // init: refused here, before anything else looks at them.
    if (pidValue->type == Value::Type::negative ||
        (pidValue->type == Value::Type::natural && pidValue->natural <= 1))
        return unexpected(refusal(id, RefusalCode::refused, "pid 1 and below are never signalled"));
    if (pidValue->type != Value::Type::natural ||
        pidValue->natural > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return unexpected(refusal(id, RefusalCode::invalidRequest, "bad \"pid\""));
    request.pid = static_cast<pid_t>(pidValue->natural);
    request.startTime = ProcessStartTime{*startTime};
    return request;
}

std::string requestLine(const Request& request)
{
    std::string out = "{\"v\":";
    appendNumber(out, protocolVersion);
    appendKey(out, "id");
    appendNumber(out, request.id);
    appendKey(out, "request");
    switch (request.kind) {
    case RequestKind::list:
        out += "\"list\"}\n";
        return out;
    case RequestKind::quit:
        out += "\"quit\"";
        break;
    case RequestKind::forceQuit:
        out += "\"forceQuit\"";
        break;
    case RequestKind::closeConnection:
        out += "\"closeConnection\"";
        appendKey(out, "local");
        appendJsonString(out, request.ends.localAddress);
        appendKey(out, "localPort");
        appendNumber(out, request.ends.localPort);
        appendKey(out, "remote");
        appendJsonString(out, request.ends.remoteAddress);
        appendKey(out, "remotePort");
        appendNumber(out, request.ends.remotePort);
        if (request.ends.inode != 0) {
            appendKey(out, "inode");
            appendNumber(out, request.ends.inode);
        }
        out += "}\n";
        return out;
    }
    appendKey(out, "pid");
    appendSignedNumber(out, request.pid);
    appendKey(out, "startTime");
    appendNumber(out, request.startTime.ticks);
    out += "}\n";
    return out;
}

void appendGreeting(std::string& out)
{
    out += "{\"id\":0,\"answer\":\"hello\"";
    appendKey(out, "protocol");
    appendJsonString(out, protocolName);
    appendKey(out, "version");
    appendNumber(out, protocolVersion);
    out += "}\n";
}

void appendSocket(std::string& out, std::uint64_t id, const PortInfo& port)
{
    const bool hasRemote = port.remoteAddress && port.remotePort;
    const bool hasProcess = port.process.has_value();
    std::uint8_t flags = 0;
    flags |= hasRemote ? socketFlags::remote : 0;
    flags |= port.uid ? socketFlags::uid : 0;
    flags |= port.user ? socketFlags::user : 0;
    flags |= port.bytesSent ? socketFlags::bytesSent : 0;
    flags |= port.bytesReceived ? socketFlags::bytesReceived : 0;
    flags |= port.rttMicroseconds ? socketFlags::rtt : 0;
    flags |= hasProcess ? socketFlags::process : 0;
    flags |= hasProcess && port.process->path ? socketFlags::path : 0;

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
    FrameWriter frame(out, AnswerTag::socket, id, bound);
    frame.u16(port.port);
    frame.u8(wireCode(wireProtocols, port.transportProtocol));
    frame.u8(wireCode(wireStates, port.state));
    frame.u8(flags);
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
    frame.u8(wireCode(refusal.code));
    frame.text(refusal.message, maxTextBytes);
}

Expected<int, std::string> parseGreeting(std::string_view line)
{
    if (line.size() >= maxGreetingBytes)
        return unexpected(std::string("greeting too long"));
    auto object = parseFlatObject(line);
    if (!object)
        return unexpected(std::move(object.error()));
    const auto id = naturalField(*object, "id");
    const std::string* answer = textField(*object, "answer");
    const std::string* name = textField(*object, "protocol");
    const auto version = naturalField(*object, "version");
    if (id != std::uint64_t{0} || !answer || *answer != "hello" || !name || *name != protocolName ||
        !version || *version > 1'000'000)
        return unexpected(std::string("not this helper's greeting"));
    return static_cast<int>(*version);
}

std::optional<FrameHead> frameHead(std::string_view frame)
{
    FrameReader reader(frame);
    FrameHead head;
    if (!reader.u8(head.tag) || !reader.u64(head.id))
        return std::nullopt;
    return head;
}

Expected<void, std::string> readSocketFrame(std::string_view frame, PortInfo& port)
{
    FrameReader reader(frame);
    std::uint8_t tag = 0;
    std::uint64_t id = 0;
    if (!reader.u8(tag) || !reader.u64(id))
        return unexpected(std::string("truncated frame"));
    if (tag != static_cast<std::uint8_t>(AnswerTag::socket))
        return unexpected(std::string("not a socket"));
    return readSocketFields(reader, port);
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
        if (auto fields = readSocketFields(reader, record.port); !fields)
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
        if (!reader.u8(code) || code >= refusalNames.size())
            return unexpected(std::string("refusal without a known code"));
        auto& refusal = answer.body.emplace<Refusal>();
        refusal.id = answer.id == 0 ? std::nullopt : std::optional(answer.id);
        refusal.code = refusalNames[code].first;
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
