#include "cli/ListCommand.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/Commands.h"
#include "cli/JsonText.h"
#include "cli/TerminalText.h"
#include "models/PortFiltering.h"
#include "services/PortScanner.h"

namespace wharvel::cli {

namespace {

constexpr std::string_view absent = "\u2014"; // em dash

std::string number(long long value)
{
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return std::string(buffer, end);
}

void write(std::FILE* out, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), out);
}

void writeJson(const std::vector<PortInfo>& ports, std::FILE* out)
{
    std::string line;
    write(out, "[");
    bool first = true;
    for (const PortInfo& p : ports) {
        line.clear();
        line += first ? "\n  {\"id\":" : ",\n  {\"id\":";
        first = false;
        appendJsonString(line, p.id());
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
        line += '}';
        write(out, line);
    }
    write(out, ports.empty() ? "]\n" : "\n]\n");
}

enum class Align
{
    left,
    right
};

constexpr std::size_t columnCount = 7;
constexpr std::array<std::string_view, columnCount> headers = {"PORT",   "PROTO", "STATE",  "LOCAL",
                                                               "REMOTE", "PID",   "PROCESS"};
constexpr std::array<Align, columnCount> alignment = {
    Align::right, Align::left, Align::left, Align::left, Align::left, Align::right, Align::left};

std::array<std::string, columnCount> cells(const PortInfo& p)
{
    return {number(p.port),
            std::string(rawValue(p.transportProtocol)),
            std::string(rawValue(p.state)),
            escapeForTerminal(p.localAddress),
            p.remoteAddress ? escapeForTerminal(*p.remoteAddress) : std::string(absent),
            p.process ? number(p.process->id) : std::string("-"),
            !p.process                ? std::string("-")
            : p.process->name.empty() ? std::string(absent)
                                      : escapeForTerminal(p.process->name)};
}

// Columns as wide as their widest cell, two spaces apart, like ss. Every text from another
// program is escaped, so no cell can hold a control character.
void writeTable(const std::vector<PortInfo>& ports, std::FILE* out)
{
    std::array<std::size_t, columnCount> widths{};
    for (std::size_t c = 0; c < columnCount; ++c)
        widths[c] = headers[c].size();
    for (const PortInfo& p : ports) {
        const auto row = cells(p);
        for (std::size_t c = 0; c + 1 < columnCount; ++c)
            widths[c] = std::max(widths[c], displayWidth(row[c]));
    }

    std::string line;
    const auto emit = [&](const auto& row) {
        line.clear();
        for (std::size_t c = 0; c < columnCount; ++c) {
            const std::string_view cell = row[c];
            if (c + 1 == columnCount) {
                line += cell;
                break;
            }
            const std::string padding(widths[c] - displayWidth(cell), ' ');
            if (alignment[c] == Align::right)
                line += padding;
            line += cell;
            if (alignment[c] == Align::left)
                line += padding;
            line += "  ";
        }
        line += '\n';
        write(out, line);
    };
    emit(headers);
    for (const PortInfo& p : ports)
        emit(cells(p));
}

} // namespace

int runList(PortScanning& scanner, const ListOptions& options, std::FILE* out, std::FILE* err)
{
    PortScanOutcome outcome = scanner.scanLocalPorts();
    if (!outcome) {
        const std::string_view text = description(outcome.error());
        std::fprintf(err, "wharvel-cli: %.*s\n", static_cast<int>(text.size()), text.data());
        return 1;
    }
    std::vector<PortInfo> ports = std::move(outcome.value());
    if (options.filter)
        ports = filterPorts(ports, *options.filter);

    if (options.json)
        writeJson(ports, out);
    else
        writeTable(ports, out);

    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "wharvel-cli: cannot write the list: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

void addListCommand(CLI::App& app, CommandAction& run)
{
    CLI::App* list =
        app.add_subcommand("list", "List every open TCP and UDP socket with its owning process");
    auto options = std::make_shared<ListOptions>();
    list->add_flag(
        "--json", options->json,
        "Print one JSON array, one object per socket with the keys id, port, protocol "
        "(\"TCP\" or \"UDP\"), state (LISTEN, ESTABLISHED, CLOSE_WAIT, TIME_WAIT, SYN_SENT or "
        "OTHER; UDP is always OTHER), localAddress, remoteAddress (null "
        "when there is no peer), pid, processName and processPath (null when unknown)");
    list->add_option_function<std::string>(
        "--filter", [options](const std::string& text) { options->filter = text; },
        "Keep the sockets whose process name contains TEXT (ignoring case), whose port starts "
        "with TEXT, or whose local or remote address contains TEXT; sorted by port");
    list->footer("Without --json the sockets are printed as a table (PORT, PROTO, STATE, LOCAL, "
                 "REMOTE, PID, PROCESS) in process-id order, then descriptor order. Sockets of "
                 "processes you may not inspect are not shown; run as root to see them all.\n"
                 "Exit status: 0 on success, 1 when the process information cannot be read or the "
                 "output cannot be written, 2 on a usage error.");
    list->callback([&run, options] {
        run = [options] {
            PortScanner scanner;
            // Full buffering: the table or JSON goes out in large writes.
            static char buffer[1 << 16];
            std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
            return runList(scanner, *options, stdout, stderr);
        };
    });
}

} // namespace wharvel::cli
