#include "helper/HelperProtocol.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/JsonString.h"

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

// A SAX consumer that accepts one object of scalar members, each key once, and stops the
// parser at the first thing that is not: a nested object or array is refused as it opens, so
// no input, however deep, costs more than one level. No DOM is built.
class FlatObjectReader final
{
public:
    using json = nlohmann::json;

    explicit FlatObjectReader(FlatObject& out) : m_out(out) {}

    bool null() { return scalar(Value{}); }
    bool boolean(bool) { return scalar(Value{Value::Type::boolean, 0, 0, {}}); }
    bool number_integer(json::number_integer_t value)
    {
        if (value >= 0)
            return scalar(Value{Value::Type::natural, 0, static_cast<std::uint64_t>(value), {}});
        return scalar(Value{Value::Type::negative, value, 0, {}});
    }
    bool number_unsigned(json::number_unsigned_t value)
    {
        return scalar(Value{Value::Type::natural, 0, value, {}});
    }
    bool number_float(json::number_float_t, const json::string_t&)
    {
        return scalar(Value{Value::Type::fraction, 0, 0, {}});
    }
    bool string(json::string_t& value)
    {
        return scalar(Value{Value::Type::text, 0, 0, std::move(value)});
    }
    bool binary(json::binary_t&) { return fail("binary value"); }
    bool start_object(std::size_t)
    {
        if (m_depth != 0)
            return fail("nested object");
        ++m_depth;
        return true;
    }
    bool end_object()
    {
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) { return fail("array"); }
    bool end_array() { return fail("array"); }
    bool key(json::string_t& key)
    {
        const bool seen = std::any_of(m_out.begin(), m_out.end(),
                                      [&](const auto& member) { return member.first == key; });
        if (seen)
            return fail("duplicate key");
        m_key = std::move(key);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
    {
        return fail("not JSON");
    }

    const char* failure() const { return m_failure; }

private:
    bool scalar(Value value)
    {
        // A bare scalar at the top is valid JSON but not an object.
        if (m_depth == 0)
            return fail("not an object");
        m_out.emplace_back(std::move(m_key), std::move(value));
        return true;
    }
    bool fail(const char* why)
    {
        m_failure = why;
        return false;
    }

    FlatObject& m_out;
    std::string m_key;
    int m_depth = 0;
    const char* m_failure = nullptr;
};

Expected<FlatObject, std::string> parseFlatObject(std::string_view line)
{
    FlatObject object;
    FlatObjectReader reader(object);
    const bool parsed = nlohmann::json::sax_parse(line.begin(), line.end(), &reader,
                                                  nlohmann::json::input_format_t::json, true);
    if (!parsed)
        return unexpected(std::string(reader.failure() ? reader.failure() : "not JSON"));
    // sax_parse accepts a lone scalar or an empty input only through parse_error, and any
    // object reaches start_object; an empty object has no members but is still an object.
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

Expected<Answer, std::string> parseSocket(std::uint64_t id, const FlatObject& object)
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
    const std::string* local = textField(object, "local");
    if (!local)
        return unexpected(std::string("socket without a local address"));
    port.localAddress = *local;
    const std::string* remote = textField(object, "remote");
    const auto remotePort = naturalField(object, "remotePort");
    if ((remote != nullptr) != remotePort.has_value() || (remotePort && *remotePort > 65535))
        return unexpected(std::string("socket with half a peer"));
    if (remote) {
        port.remoteAddress = *remote;
        port.remotePort = static_cast<std::uint16_t>(*remotePort);
    }
    if (find(object, "uid")) {
        const auto uid = naturalField(object, "uid");
        if (!uid || *uid > std::numeric_limits<std::uint32_t>::max())
            return unexpected(std::string("socket with a bad uid"));
        port.uid = static_cast<std::uint32_t>(*uid);
    }
    if (const std::string* user = textField(object, "user"))
        port.user = *user;
    if (const auto inode = naturalField(object, "inode"))
        port.inode = *inode;
    if (find(object, "pid")) {
        const auto pid = naturalField(object, "pid");
        const std::string* name = textField(object, "name");
        if (!pid || *pid == 0 ||
            *pid > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) || !name)
            return unexpected(std::string("socket with a bad process"));
        PortProcess process;
        process.id = static_cast<std::int32_t>(*pid);
        process.name = *name;
        if (const std::string* path = textField(object, "path"))
            process.path = *path;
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
