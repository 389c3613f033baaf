// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/PortListFormats.h"

#include <charconv>

#include "formats/JsonText.h"
#include "models/Utf8.h"

namespace wharvel {

namespace {

std::string number(long long value)
{
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return std::string(buffer, end);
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

void appendCsvCell(std::string& out, std::string_view text)
{
    std::string cell = toValidUtf8(text);
    if (!cell.empty() && (cell.front() == '=' || cell.front() == '+' || cell.front() == '-' ||
                          cell.front() == '@' || cell.front() == '\t' || cell.front() == '\r'))
        cell.insert(cell.begin(), '\'');
    const bool quote = cell.find_first_of(",\"\r\n") != std::string::npos ||
                       (!cell.empty() && (cell.front() == ' ' || cell.back() == ' '));
    if (!quote) {
        out += cell;
        return;
    }
    out += '"';
    for (char c : cell) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

std::string portsCsv(const std::vector<PortInfo>& ports)
{
    std::string out = "id,port,protocol,state,localAddress,remoteAddress,remotePort,pid,"
                      "processName,processPath,uid,user,bytesSent,bytesReceived,rttMs\r\n";
    std::string id;
    for (const PortInfo& p : ports) {
        id.clear();
        p.appendId(id);
        appendCsvCell(out, id);
        out += ',';
        out += number(p.port);
        out += ',';
        out += rawValue(p.transportProtocol);
        out += ',';
        out += rawValue(p.state);
        out += ',';
        appendCsvCell(out, p.localAddress);
        out += ',';
        if (p.remoteAddress)
            appendCsvCell(out, *p.remoteAddress);
        out += ',';
        if (p.remotePort)
            out += number(*p.remotePort);
        out += ',';
        if (p.process)
            out += number(p.process->id);
        out += ',';
        if (p.process)
            appendCsvCell(out, p.process->name);
        out += ',';
        if (p.process && p.process->path)
            appendCsvCell(out, *p.process->path);
        out += ',';
        if (p.uid)
            out += number(*p.uid);
        out += ',';
        if (p.user)
            appendCsvCell(out, *p.user);
        out += ',';
        if (p.bytesSent)
            out += number(static_cast<long long>(*p.bytesSent));
        out += ',';
        if (p.bytesReceived)
            out += number(static_cast<long long>(*p.bytesReceived));
        out += ',';
        if (p.rttMicroseconds)
            out += millisecondsText(*p.rttMicroseconds);
        out += "\r\n";
    }
    return out;
}

} // namespace wharvel
