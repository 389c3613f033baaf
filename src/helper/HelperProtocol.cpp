#include "helper/HelperProtocol.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <utility>
#include <vector>

#include "models/JsonString.h"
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

void appendHead(std::string& out, std::uint64_t id, std::string_view answer)
{
    out += "{\"id\":";
    appendNumber(out, id);
    out += ",\"answer\":\"";
    out += answer;
    out += '"';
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

template <typename Body> Expected<Answer, std::string> makeAnswer(std::uint64_t id, Body body)
{
    Answer answer;
    answer.id = id;
    answer.body.template emplace<Body>(std::move(body));
    return answer;
}

Refusal refusal(std::optional<std::uint64_t> id, RefusalCode code, std::string message)
{
    return Refusal{id, code, std::move(message)};
}

// Takes the strings out of `object`: ten thousand records a refresh need not be copied.
Expected<Answer, std::string> parseSocket(std::uint64_t id, FlatObject& object)
{
    PortInfo port;
    const auto number = naturalField(object, "port");
    if (!number || *number > 65535)
        return unexpected(std::string("socket without a port"));
    port.port = static_cast<std::uint16_t>(*number);
    const std::string* protocol = textField(object, "protocol");
    const auto transport =
        protocol ? transportProtocolFromRawValue(*protocol) : std::optional<TransportProtocol>();
    if (!transport)
        return unexpected(std::string("socket without a protocol"));
    port.transportProtocol = *transport;
    const std::string* stateText = textField(object, "state");
    const auto state =
        stateText ? socketStateFromRawValue(*stateText) : std::optional<SocketState>();
    if (!state)
        return unexpected(std::string("socket without a state"));
    port.state = *state;
    std::string* local = textField(object, "local");
    if (!local)
        return unexpected(std::string("socket without a local address"));
    port.localAddress = std::move(*local);
    std::string* remote = textField(object, "remote");
    const auto remotePort = naturalField(object, "remotePort");
    if ((remote != nullptr) != remotePort.has_value() || (remotePort && *remotePort > 65535))
        return unexpected(std::string("socket with half a peer"));
    if (remote) {
        port.remoteAddress = std::move(*remote);
        port.remotePort = static_cast<std::uint16_t>(*remotePort);
    }
    if (find(object, "uid")) {
        const auto uid = naturalField(object, "uid");
        if (!uid || *uid > std::numeric_limits<std::uint32_t>::max())
            return unexpected(std::string("socket with a bad uid"));
        port.uid = static_cast<std::uint32_t>(*uid);
    }
    if (std::string* user = textField(object, "user"))
        port.user = std::move(*user);
    if (const auto inode = naturalField(object, "inode"))
        port.inode = *inode;
    // A connection's traffic, as root's scan read it: absent or a whole number, nothing else.
    for (const auto& [key, field] : {std::pair{"bytesSent", &port.bytesSent},
                                     std::pair{"bytesReceived", &port.bytesReceived}}) {
        if (!find(object, key))
            continue;
        const auto value = naturalField(object, key);
        if (!value)
            return unexpected(std::string("socket with bad traffic figures"));
        *field = *value;
    }
    if (find(object, "rttUs")) {
        const auto rtt = naturalField(object, "rttUs");
        if (!rtt || *rtt > std::numeric_limits<std::uint32_t>::max())
            return unexpected(std::string("socket with a bad round-trip time"));
        port.rttMicroseconds = static_cast<std::uint32_t>(*rtt);
    }
    if (find(object, "pid")) {
        const auto pid = naturalField(object, "pid");
        std::string* name = textField(object, "name");
        if (!pid || *pid == 0 ||
            *pid > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) || !name)
            return unexpected(std::string("socket with a bad process"));
        PortProcess process;
        process.id = static_cast<std::int32_t>(*pid);
        process.name = std::move(*name);
        if (std::string* path = textField(object, "path"))
            process.path = std::move(*path);
        port.process = std::move(process);
    }
    return makeAnswer(id, SocketRecord{std::move(port)});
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
        return unexpected(refusal(id, RefusalCode::unsupportedVersion, "this helper speaks 1"));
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
    appendHead(out, 0, "hello");
    appendKey(out, "protocol");
    appendJsonString(out, protocolName);
    appendKey(out, "version");
    appendNumber(out, protocolVersion);
    out += "}\n";
}

void appendSocket(std::string& out, std::uint64_t id, const PortInfo& port)
{
    appendHead(out, id, "socket");
    appendKey(out, "port");
    appendNumber(out, port.port);
    appendKey(out, "protocol");
    appendJsonString(out, rawValue(port.transportProtocol));
    appendKey(out, "state");
    appendJsonString(out, rawValue(port.state));
    appendKey(out, "local");
    appendJsonString(out, port.localAddress);
    if (port.remoteAddress && port.remotePort) {
        appendKey(out, "remote");
        appendJsonString(out, *port.remoteAddress);
        appendKey(out, "remotePort");
        appendNumber(out, *port.remotePort);
    }
    if (port.uid) {
        appendKey(out, "uid");
        appendNumber(out, *port.uid);
    }
    if (port.user) {
        appendKey(out, "user");
        appendJsonString(out, *port.user);
    }
    appendKey(out, "inode");
    appendNumber(out, port.inode);
    if (port.bytesSent) {
        appendKey(out, "bytesSent");
        appendNumber(out, *port.bytesSent);
    }
    if (port.bytesReceived) {
        appendKey(out, "bytesReceived");
        appendNumber(out, *port.bytesReceived);
    }
    if (port.rttMicroseconds) {
        appendKey(out, "rttUs");
        appendNumber(out, *port.rttMicroseconds);
    }
    if (port.process) {
        appendKey(out, "pid");
        appendSignedNumber(out, port.process->id);
        appendKey(out, "name");
        appendJsonString(out, port.process->name);
        if (port.process->path) {
            appendKey(out, "path");
            appendJsonString(out, *port.process->path);
        }
    }
    out += "}\n";
}

void appendListEnd(std::string& out, std::uint64_t id, std::uint64_t count)
{
    appendHead(out, id, "end");
    appendKey(out, "count");
    appendNumber(out, count);
    out += "}\n";
}

void appendListFailure(std::string& out, std::uint64_t id, std::string_view message)
{
    appendHead(out, id, "failed");
    appendKey(out, "message");
    appendJsonString(out, message);
    out += "}\n";
}

void appendQuitResult(std::string& out, std::uint64_t id, ProcessKillResult result)
{
    appendHead(out, id, "quit");
    appendKey(out, "result");
    appendJsonString(out, rawValue(result));
    out += "}\n";
}

void appendCloseResult(std::string& out, std::uint64_t id, ConnectionCloseResult result)
{
    appendHead(out, id, "closed");
    appendKey(out, "result");
    appendJsonString(out, rawValue(result));
    out += "}\n";
}

void appendRefusal(std::string& out, const Refusal& refusal)
{
    appendHead(out, refusal.id.value_or(0), "refused");
    appendKey(out, "code");
    appendJsonString(out, rawValue(refusal.code));
    appendKey(out, "message");
    appendJsonString(out, refusal.message);
    out += "}\n";
}

Expected<Answer, std::string> parseAnswer(std::string_view line)
{
    if (line.size() >= maxAnswerBytes)
        return unexpected(std::string("answer too long"));
    auto object = parseFlatObject(line);
    if (!object)
        return unexpected(std::move(object.error()));
    const auto id = naturalField(*object, "id");
    const std::string* answer = textField(*object, "answer");
    if (!id || !answer)
        return unexpected(std::string("answer without \"id\" and \"answer\""));
    if (*answer == "socket")
        return parseSocket(*id, *object);
    if (*answer == "end") {
        const auto count = naturalField(*object, "count");
        if (!count)
            return unexpected(std::string("list end without a count"));
        return makeAnswer(*id, ListEnd{*count});
    }
    if (*answer == "quit") {
        const std::string* result = textField(*object, "result");
        for (const ProcessKillResult known : killResults) {
            if (result && *result == rawValue(known))
                return makeAnswer(*id, QuitResult{known});
        }
        return unexpected(std::string("quit without a known result"));
    }
    if (*answer == "closed") {
        const std::string* result = textField(*object, "result");
        for (const ConnectionCloseResult known : closeResults) {
            if (result && *result == rawValue(known))
                return makeAnswer(*id, CloseResult{known});
        }
        return unexpected(std::string("close without a known result"));
    }
    if (*answer == "failed") {
        const std::string* message = textField(*object, "message");
        return makeAnswer(*id, ListFailure{message ? *message : std::string()});
    }
    if (*answer == "refused") {
        const std::string* code = textField(*object, "code");
        const auto known = code ? refusalCodeFromRawValue(*code) : std::optional<RefusalCode>();
        if (!known)
            return unexpected(std::string("refusal without a known code"));
        const std::string* message = textField(*object, "message");
        return makeAnswer(*id, Refusal{*id == 0 ? std::nullopt : std::optional(*id), *known,
                                       message ? *message : std::string()});
    }
    if (*answer == "hello") {
        const std::string* name = textField(*object, "protocol");
        const auto version = naturalField(*object, "version");
        if (!name || *name != protocolName || !version || *version > 1'000'000)
            return unexpected(std::string("not this helper's greeting"));
        return makeAnswer(*id, Greeting{static_cast<int>(*version)});
    }
    return unexpected(std::string("unknown answer"));
}

} // namespace wharvel::helper
