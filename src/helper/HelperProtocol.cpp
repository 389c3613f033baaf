// SPDX-License-Identifier: GPL-3.0-or-later
#include "helper/HelperProtocol.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <utility>

#include "formats/JsonString.h"
#include "helper/FlatJsonObject.h"
#include "models/Utf8.h"

namespace wharvel::helper {

namespace {

using Value = FlatJsonObject::Value;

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

Refusal refusal(std::optional<std::uint64_t> id, RefusalCode code, std::string message)
{
    return Refusal{id, code, std::move(message)};
}

} // namespace

// The closer parses a close request's addresses again; this only keeps anything else from
// reaching it.
bool isPlausibleAddress(std::string_view text)
{
    if (text.empty() || text.size() > maxAddressBytes)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
               c == ':' || c == '.';
    });
}

Expected<Request, Refusal> parseRequest(std::string_view line)
{
    if (line.size() >= maxRequestBytes)
        return unexpected(refusal(std::nullopt, RefusalCode::oversized, "request too long"));
    auto object = FlatJsonObject::parse(line);
    if (!object)
        return unexpected(refusal(std::nullopt, RefusalCode::malformed, object.error()));
    const auto id = object->natural("id");
    if (!id || *id == 0 || *id > maxId)
        return unexpected(
            refusal(std::nullopt, RefusalCode::invalidRequest, "missing or bad \"id\""));
    const auto version = object->natural("v");
    if (version != std::uint64_t{protocolVersion})
        return unexpected(refusal(id, RefusalCode::unsupportedVersion,
                                  "this helper speaks " + std::to_string(protocolVersion)));
    const std::string* name = object->text("request");
    if (!name)
        return unexpected(refusal(id, RefusalCode::invalidRequest, "missing \"request\""));

    Request request;
    request.id = *id;
    if (*name == "list") {
        if (!object->hasOnlyKeys({"v", "id", "request", "allNamespaces"}))
            return unexpected(refusal(id, RefusalCode::invalidRequest, "unexpected field"));
        if (object->find("allNamespaces")) {
            const auto all = object->boolean("allNamespaces");
            if (!all)
                return unexpected(
                    refusal(id, RefusalCode::invalidRequest, "bad \"allNamespaces\""));
            request.allNamespaces = *all;
        }
        request.kind = RequestKind::list;
        return request;
    }
    if (*name == "closeConnection") {
        if (!object->hasOnlyKeys(
                {"v", "id", "request", "local", "localPort", "remote", "remotePort", "inode"}))
            return unexpected(refusal(id, RefusalCode::invalidRequest, "unexpected field"));
        const std::string* local = object->text("local");
        const std::string* remote = object->text("remote");
        const auto localPort = object->natural("localPort");
        const auto remotePort = object->natural("remotePort");
        // A connection has both ends, each with a port: a listener's half tuple is never one.
        if (!local || !remote || !localPort || !remotePort || !isPlausibleAddress(*local) ||
            !isPlausibleAddress(*remote) || *localPort == 0 || *localPort > 65535 ||
            *remotePort == 0 || *remotePort > 65535)
            return unexpected(
                refusal(id, RefusalCode::invalidRequest, "a close needs both addresses and ports"));
        std::uint64_t inode = 0;
        if (object->find("inode")) {
            const auto value = object->natural("inode");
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
    if (!object->hasOnlyKeys({"v", "id", "request", "pid", "startTime"}))
        return unexpected(refusal(id, RefusalCode::invalidRequest, "unexpected field"));
    const Value* pidValue = object->find("pid");
    const auto startTime = object->natural("startTime");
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
        out += "\"list\"";
        if (request.allNamespaces) {
            appendKey(out, "allNamespaces");
            out += "true";
        }
        out += "}\n";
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

Expected<int, std::string> parseGreeting(std::string_view line)
{
    if (line.size() >= maxGreetingBytes)
        return unexpected(std::string("greeting too long"));
    auto object = FlatJsonObject::parse(line);
    if (!object)
        return unexpected(std::move(object.error()));
    const auto id = object->natural("id");
    const std::string* answer = object->text("answer");
    const std::string* name = object->text("protocol");
    const auto version = object->natural("version");
    if (id != std::uint64_t{0} || !answer || *answer != "hello" || !name || *name != protocolName ||
        !version || *version > 1'000'000)
        return unexpected(std::string("not this helper's greeting"));
    return static_cast<int>(*version);
}

} // namespace wharvel::helper
