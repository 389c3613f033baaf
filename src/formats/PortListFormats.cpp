// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/PortListFormats.h"

#include <charconv>

#include "formats/JsonText.h"
#include "models/RecordIdentity.h"

namespace wharvel {

namespace {

std::string number(long long value)
{
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return std::string(buffer, end);
}

void appendJsonOptional(std::string& line, const std::optional<std::string>& value)
{
    if (value)
        appendJsonString(line, *value);
    else
        line += "null";
}

// An id or a name the engine did not give is null rather than "".
void appendJsonNonEmpty(std::string& line, const std::string& value)
{
    if (value.empty())
        line += "null";
    else
        appendJsonString(line, value);
}

// What stands behind the socket: the keys after the socket's own, in the same order as the
// spreadsheet's last columns.
void appendIdentityJson(std::string& line, const PortInfo& p)
{
    line += ",\"unit\":";
    appendJsonOptional(line, unitOf(p));
    line += ",\"unitScope\":";
    if (const std::optional<UnitScope> scope = unitScopeOf(p))
        appendJsonString(line, rawValue(*scope));
    else
        line += "null";
    line += ",\"container\":";
    if (const ContainerRef* container = containerOf(p)) {
        line += "{\"engine\":";
        appendJsonString(line, rawValue(container->engine));
        line += ",\"id\":";
        appendJsonNonEmpty(line, container->id);
        line += ",\"name\":";
        appendJsonNonEmpty(line, container->name);
        line += '}';
    } else {
        line += "null";
    }
    line += ",\"sandboxApp\":";
    appendJsonOptional(line, sandboxAppOf(p));
    line += ",\"netns\":";
    if (p.netns)
        appendJsonString(line, p.netns->name);
    else
        line += "null";
    line += ",\"forwardsTo\":";
    appendJsonOptional(line, p.forward ? p.forward->forwardsTo : std::nullopt);
}

} // namespace

std::string millisecondsText(std::uint32_t microseconds)
{
    std::string text = number(microseconds / 1000);
    const std::string fraction = number(1000 + microseconds % 1000);
    text += '.';
    text.append(fraction, 1, 3);
    return text;
}

void writePortsJson(const std::vector<PortInfo>& ports,
                    const std::function<void(std::string_view)>& write)
{
    std::string line;
    std::string id;
    write("[");
    bool first = true;
    for (const PortInfo& p : ports) {
        line.clear();
        line += first ? "\n  {\"id\":" : ",\n  {\"id\":";
        first = false;
        id.clear();
        p.appendId(id);
        appendJsonString(line, id);
        line += ",\"port\":";
        line += number(p.port);
        line += ",\"protocol\":";
        appendJsonString(line, rawValue(p.transportProtocol));
        line += ",\"state\":";
        appendJsonString(line, rawValue(p.state));
        line += ",\"localAddress\":";
        appendJsonString(line, p.localAddress);
        line += ",\"remoteAddress\":";
        if (p.remoteAddress)
            appendJsonString(line, *p.remoteAddress);
        else
            line += "null";
        line += ",\"remotePort\":";
        line += p.remotePort ? number(*p.remotePort) : std::string("null");
        line += ",\"pid\":";
        if (p.process)
            line += number(p.process->id);
        else
            line += "null";
        line += ",\"processName\":";
        if (p.process)
            appendJsonString(line, p.process->name);
        else
            line += "null";
        line += ",\"processPath\":";
        if (p.process && p.process->path)
            appendJsonString(line, *p.process->path);
        else
            line += "null";
        line += ",\"uid\":";
        line += p.uid ? number(*p.uid) : std::string("null");
        line += ",\"user\":";
        if (p.user)
            appendJsonString(line, *p.user);
        else
            line += "null";
        line += ",\"bytesSent\":";
        line += p.bytesSent ? number(static_cast<long long>(*p.bytesSent)) : std::string("null");
        line += ",\"bytesReceived\":";
        line += p.bytesReceived ? number(static_cast<long long>(*p.bytesReceived))
                                : std::string("null");
        line += ",\"rttMs\":";
        line += p.rttMicroseconds ? millisecondsText(*p.rttMicroseconds) : std::string("null");
        appendIdentityJson(line, p);
        line += '}';
        write(line);
    }
    write(ports.empty() ? "]\n" : "\n]\n");
}

std::string portsJson(const std::vector<PortInfo>& ports)
{
    std::string out;
    writePortsJson(ports, [&out](std::string_view chunk) { out += chunk; });
    return out;
}

void writePortsCsv(const std::vector<PortInfo>& ports, const PortsCsvOptions& options,
                   const std::function<void(std::string_view)>& write)
{
    const bool script = options.dialect == CsvDialect::script;
    const std::string_view lineEnd = script ? "\n" : "\r\n";
    std::string line;
    const auto text = [&](std::string_view value) {
        if (options.text)
            appendCsvCell(line, options.text(value), options.dialect);
        else
            appendCsvCell(line, value, options.dialect);
    };
    const auto optionalText = [&](const std::optional<std::string>& value) {
        if (value)
            text(*value);
    };
    const auto optionalNumber = [&](const auto& value) {
        if (value)
            line += number(static_cast<long long>(*value));
    };
    if (options.header) {
        write(script ? "port,protocol,state,localAddress,remoteAddress,remotePort,user,uid,pid,"
                       "process\n"
                     : "id,port,protocol,state,localAddress,remoteAddress,remotePort,pid,"
                       "processName,processPath,uid,user,bytesSent,bytesReceived,rttMs,unit,"
                       "unitScope,containerEngine,containerId,containerName,sandboxApp,netns,"
                       "forwardsTo\r\n");
    }
    // The columns both dialects share, in the same order.
    const auto endpoints = [&](const PortInfo& p) {
        line += number(p.port);
        line += ',';
        line += rawValue(p.transportProtocol);
        line += ',';
        line += rawValue(p.state);
        line += ',';
        text(p.localAddress);
        line += ',';
        optionalText(p.remoteAddress);
        line += ',';
        optionalNumber(p.remotePort);
    };
    const auto pidAndName = [&](const PortInfo& p) {
        if (p.process)
            line += number(p.process->id);
        line += ',';
        if (p.process)
            text(p.process->name);
    };
    std::string id;
    for (const PortInfo& p : ports) {
        line.clear();
        if (script) {
            endpoints(p);
            line += ',';
            optionalText(p.user);
            line += ',';
            optionalNumber(p.uid);
            line += ',';
            pidAndName(p);
        } else {
            id.clear();
            p.appendId(id);
            text(id);
            line += ',';
            endpoints(p);
            line += ',';
            pidAndName(p);
            line += ',';
            if (p.process)
                optionalText(p.process->path);
            line += ',';
            optionalNumber(p.uid);
            line += ',';
            optionalText(p.user);
            line += ',';
            optionalNumber(p.bytesSent);
            line += ',';
            optionalNumber(p.bytesReceived);
            line += ',';
            if (p.rttMicroseconds)
                line += millisecondsText(*p.rttMicroseconds);
            // What stands behind the socket comes last: the columns before keep their places
            // for the spreadsheets built on earlier exports.
            line += ',';
            optionalText(unitOf(p));
            line += ',';
            if (const std::optional<UnitScope> scope = unitScopeOf(p))
                line += rawValue(*scope);
            const ContainerRef* container = containerOf(p);
            line += ',';
            if (container)
                line += rawValue(container->engine);
            line += ',';
            if (container)
                text(container->id);
            line += ',';
            if (container)
                text(container->name);
            line += ',';
            optionalText(sandboxAppOf(p));
            line += ',';
            if (p.netns)
                text(p.netns->name);
            line += ',';
            if (p.forward)
                optionalText(p.forward->forwardsTo);
        }
        line += lineEnd;
        write(line);
    }
}

std::string portsCsv(const std::vector<PortInfo>& ports)
{
    std::string out;
    writePortsCsv(ports, PortsCsvOptions{}, [&out](std::string_view chunk) { out.append(chunk); });
    return out;
}

} // namespace wharvel
