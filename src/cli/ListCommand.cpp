// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ListCommand.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>
#include <unistd.h>

#include "cli/Commands.h"
#include "cli/Controls.h"
#include "cli/TerminalColor.h"
#include "cli/TerminalText.h"
#include "formats/PortListFormats.h"
#include "models/Endpoint.h"
#include "models/PortSelection.h"
#include "models/RecordIdentity.h"
#include "services/PortScanner.h"

namespace wharvel::cli {

namespace {

constexpr std::string_view absent = "\u2014"; // em dash; "-" on an ASCII terminal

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
    writePortsJson(ports, [out](std::string_view chunk) { write(out, chunk); });
}

enum class Align
{
    left,
    right
};

constexpr std::size_t columnCount = 8;
constexpr std::array<std::string_view, columnCount> headers = {
    "PORT", "PROTO", "STATE", "LOCAL", "REMOTE", "USER", "PID", "PROCESS"};
constexpr std::array<Align, columnCount> alignment = {Align::right, Align::left, Align::left,
                                                      Align::left,  Align::left, Align::left,
                                                      Align::right, Align::left};
// With --traffic, before PROCESS (which stays last: it is the one column left unpadded).
constexpr std::size_t trafficColumnCount = 3;
constexpr std::array<std::string_view, trafficColumnCount> trafficHeaders = {"SENT", "RECV",
                                                                             "RTT(ms)"};
// With --wide, after the traffic columns, before PROCESS.
constexpr std::string_view serviceHeader = "SERVICE";

// With --all-namespaces, NETNS right before PROCESS: the `ip netns` name or net:[INODE] of a
// socket of another network namespace, "-" for the caller's own.
constexpr std::string_view netnsHeader = "NETNS";

constexpr std::size_t maxColumnCount = columnCount + trafficColumnCount + 2;

using Row = std::array<std::string, maxColumnCount>;

std::size_t columnsOf(const ListOptions& options)
{
    return columnCount + (options.traffic ? trafficColumnCount : 0) + (options.wide ? 1 : 0) +
           (options.allNamespaces ? 1 : 0);
}

// The container's name, the sandboxed app or the systemd unit behind the socket.
std::string serviceCell(const PortInfo& p)
{
    const std::optional<std::string> label = serviceLabel(p);
    return label ? escapeForTerminal(*label) : std::string("-");
}

Row cells(const PortInfo& p, const ListOptions& options)
{
    Row row{number(p.port),
            std::string(rawValue(p.transportProtocol)),
            std::string(rawValue(p.state)),
            escapeForTerminal(p.localAddress),
            p.remoteAddress && p.remotePort
                ? escapeForTerminal(endpointText(*p.remoteAddress, *p.remotePort))
            : p.remoteAddress ? escapeForTerminal(*p.remoteAddress)
                              : glyphs(absent),
            p.user  ? escapeForTerminal(*p.user)
            : p.uid ? number(*p.uid)
                    : std::string("-"),
            p.process ? number(p.process->id) : std::string("-")};
    std::size_t c = columnCount - 1;
    if (options.traffic) {
        row[c++] = p.bytesSent ? number(static_cast<long long>(*p.bytesSent)) : std::string("-");
        row[c++] =
            p.bytesReceived ? number(static_cast<long long>(*p.bytesReceived)) : std::string("-");
        row[c++] = p.rttMicroseconds ? millisecondsText(*p.rttMicroseconds) : std::string("-");
    }
    if (options.wide)
        row[c++] = serviceCell(p);
    if (options.allNamespaces)
        row[c++] = p.netns ? escapeForTerminal(p.netns->name) : std::string("-");
    row[c] = !p.process                ? std::string("-")
             : p.process->name.empty() ? glyphs(absent)
                                       : escapeForTerminal(p.process->name);
    return row;
}

Row headerRow(const ListOptions& options)
{
    Row row;
    std::size_t c = 0;
    for (; c + 1 < columnCount; ++c)
        row[c] = headers[c];
    if (options.traffic) {
        for (const std::string_view header : trafficHeaders)
            row[c++] = header;
    }
    if (options.wide)
        row[c++] = serviceHeader;
    if (options.allNamespaces)
        row[c++] = netnsHeader;
    row[c] = headers.back();
    return row;
}

// The script dialect: the values as they are, but escaped for the terminal as in the table,
// since the output goes to one as often as to a pipe.
void writeCsv(const std::vector<PortInfo>& ports, bool header, std::FILE* out)
{
    PortsCsvOptions options;
    options.dialect = CsvDialect::script;
    options.header = header;
    options.text = [](std::string_view text) { return escapeForTerminal(text); };
    writePortsCsv(ports, options, [out](std::string_view row) { write(out, row); });
}

// Sockets that a descriptor holds but whose process this user may not read; sudo shows them.
// Sockets no descriptor holds (TIME_WAIT, orphans) have no process for anyone.
std::size_t hiddenProcessCount(const std::vector<PortInfo>& ports)
{
    return static_cast<std::size_t>(std::count_if(
        ports.begin(), ports.end(), [](const PortInfo& p) { return !p.process && p.inode != 0; }));
}

// Lower-case ASCII, so that "Xorg" sorts beside "xdg-portal".
bool lessIgnoringCase(std::string_view a, std::string_view b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) < lower(y);
    });
}

} // namespace

bool sortsBefore(const PortInfo& a, const PortInfo& b, ListSort key)
{
    // Absent values last, whatever the key.
    const auto byOptional = [](const auto& x, const auto& y, const auto& less) {
        if (!x || !y)
            return x.has_value() && !y.has_value();
        return less(*x, *y);
    };
    switch (key) {
    case ListSort::port:
        return a.port < b.port;
    case ListSort::pid:
        return byOptional(a.process, b.process,
                          [](const PortProcess& x, const PortProcess& y) { return x.id < y.id; });
    case ListSort::process:
        return byOptional(a.process, b.process, [](const PortProcess& x, const PortProcess& y) {
            return lessIgnoringCase(x.name, y.name) ||
                   (!lessIgnoringCase(y.name, x.name) && x.id < y.id);
        });
    case ListSort::state:
        return a.state < b.state;
    case ListSort::user:
        // By name where there is one; a uid without a name after every name, by number.
        if (a.user.has_value() != b.user.has_value())
            return a.user.has_value();
        if (a.user && b.user)
            return lessIgnoringCase(*a.user, *b.user);
        return byOptional(a.uid, b.uid, std::less<std::uint32_t>());
    }
    return false;
}

void sortPorts(std::vector<PortInfo>& ports, ListSort key)
{
    std::stable_sort(ports.begin(), ports.end(), [key](const PortInfo& a, const PortInfo& b) {
        return sortsBefore(a, b, key);
    });
}

// Columns as wide as their widest cell, two spaces apart, like ss. Every text from another
// program is escaped, so no cell can hold a control character, and colours are added around
// cells only after their widths are known.
std::vector<std::string> tableLines(const std::vector<PortInfo>& ports,
                                    const std::vector<RowMark>* marks, const ListOptions& options)
{
    const std::size_t count = columnsOf(options);
    const std::size_t trafficEnd = columnCount - 1 + (options.traffic ? trafficColumnCount : 0);
    // The counters and PID are numbers, right-aligned; every other column is text.
    const auto alignOf = [&](std::size_t c) {
        if (c + 1 < columnCount)
            return alignment[c];
        return c < trafficEnd ? Align::right : Align::left;
    };
    const Row header = headerRow(options);
    std::vector<Row> rows;
    rows.reserve(ports.size());
    for (const PortInfo& p : ports)
        rows.push_back(cells(p, options));

    std::array<std::size_t, maxColumnCount> widths{};
    for (std::size_t c = 0; c < count; ++c)
        widths[c] = options.header ? header[c].size() : 0;
    for (const auto& row : rows) {
        for (std::size_t c = 0; c + 1 < count; ++c)
            widths[c] = std::max(widths[c], displayWidth(row[c]));
    }

    std::vector<std::string> lines;
    lines.reserve(rows.size() + 1);
    std::string line;
    const auto emit = [&](const auto& row, RowMark mark, std::string_view stateSgr,
                          std::string_view rowSgr) {
        line.clear();
        if (marks) {
            const char* text = mark == RowMark::added ? "+" : mark == RowMark::removed ? "-" : " ";
            if (options.color && mark != RowMark::none) {
                line += mark == RowMark::added ? colorAdded : colorRemoved;
                line += text;
                line += colorReset;
            } else {
                line += text;
            }
            line += ' ';
        }
        if (options.color && !rowSgr.empty())
            line += rowSgr;
        for (std::size_t c = 0; c < count; ++c) {
            const std::string_view cell = row[c];
            const bool coloured = options.color && c == 2 && !stateSgr.empty();
            const std::string padding(c + 1 == count ? 0 : widths[c] - displayWidth(cell), ' ');
            if (alignOf(c) == Align::right)
                line += padding;
            if (coloured)
                line += stateSgr;
            line += cell;
            if (coloured)
                line += colorReset;
            if (c + 1 == count)
                break;
            if (alignOf(c) == Align::left)
                line += padding;
            line += "  ";
        }
        // Trailing blanks would wrap a line that just fits the terminal.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (options.color && !rowSgr.empty())
            line += colorReset;
        line += '\n';
        lines.push_back(line);
    };
    if (options.header)
        emit(header, RowMark::none, {}, colorBold);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RowMark mark = marks ? (*marks)[i] : RowMark::none;
        // A vanished row is faint as a whole; its state keeps no colour of its own.
        if (mark == RowMark::removed)
            emit(rows[i], mark, {}, colorFaint);
        else
            emit(rows[i], mark, stateColor(ports[i].state), {});
    }
    return lines;
}

namespace {

void writeTable(const std::vector<PortInfo>& ports, const ListOptions& options, std::FILE* out)
{
    for (const std::string& line : tableLines(ports, nullptr, options))
        write(out, line);
}

} // namespace

PortScanOutcome listedPorts(PortScanning& scanner, const ListOptions& options)
{
    PortScanOutcome outcome = scanner.scanLocalPorts();
    if (!outcome)
        return outcome;
    // Only a query pays for a copy of the list.
    if (options.filter || options.selection != PortSelection{})
        outcome.value() =
            queryPorts(outcome.value(), options.selection, options.filter.value_or(std::string()));
    if (options.sort)
        sortPorts(outcome.value(), *options.sort);
    return outcome;
}

int runList(PortScanning& scanner, const ListOptions& options, std::FILE* out, std::FILE* err)
{
    PortScanOutcome outcome = listedPorts(scanner, options);
    if (!outcome) {
        const std::string_view text = description(outcome.error());
        std::fprintf(err, "wharvel-cli: %.*s\n", static_cast<int>(text.size()), text.data());
        return 1;
    }
    const std::vector<PortInfo>& ports = outcome.value();
    if (options.json)
        writeJson(ports, out);
    else if (options.csv)
        writeCsv(ports, options.header, out);
    else
        writeTable(ports, options, out);

    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "wharvel-cli: cannot write the list: %s\n", std::strerror(errno));
        return 1;
    }
    if (const std::size_t hidden = hiddenProcessCount(ports); hidden > 0 && !options.callerIsRoot) {
        std::fprintf(err,
                     hidden == 1 ? "wharvel-cli: %zu socket is listed without its process: "
                                   "only root may read other users' processes; `sudo "
                                   "wharvel-cli list` shows it\n"
                                 : "wharvel-cli: %zu sockets are listed without their process: "
                                   "only root may read other users' processes; `sudo "
                                   "wharvel-cli list` shows them\n",
                     hidden);
    }
    return 0;
}

namespace {

// --port, --pid and --user are checked while the command line is parsed, so a bad value is a
// usage error (exit 2) like any other.
void addSelectionOptions(CLI::App& list, const std::shared_ptr<ListOptions>& options)
{
    PortSelection& selection = options->selection;
    list.add_flag("-l,--listening", selection.listening,
                  "Only listening sockets: TCP in LISTEN, and UDP sockets without a peer");
    list.add_flag("-t,--tcp", selection.tcp, "Only TCP sockets (with -u: both)");
    list.add_flag("-u,--udp", selection.udp, "Only UDP sockets (with -t: both)");
    list.add_flag("-4", selection.ipv4, "Only IPv4 sockets (with -6: both)");
    list.add_flag("-6", selection.ipv6,
                  "Only IPv6 sockets, IPv4-mapped addresses included (with -4: both)");
    list.add_option_function<std::vector<std::string>>(
            "--port",
            [options](const std::vector<std::string>& texts) {
                for (const std::string& text : texts) {
                    const auto target = parsePortTarget(text, BareNumber::port);
                    if (!target)
                        throw CLI::ValidationError("--port",
                                                   "\"" + escapeForTerminal(text) +
                                                       "\" is not a port: expected 1-65535, :PORT, "
                                                       "PORT/tcp or PORT/udp");
                    options->selection.ports.push_back(*target);
                }
            },
            "Only sockets on this local port, exactly: N or :N (TCP and UDP), N/tcp or N/udp; "
            "repeat it for several ports")
        ->type_name("PORT");
    list.add_option_function<std::string>(
            "--pid",
            [options](const std::string& text) {
                std::int32_t pid = 0;
                const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
                if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
                    pid <= 0)
                    throw CLI::ValidationError("--pid", "\"" + escapeForTerminal(text) +
                                                            "\" is not a process id above 0");
                options->selection.pid = pid;
            },
            "Only sockets of this process")
        ->type_name("PID");
    list.add_option_function<std::string>(
            "--user", [options](const std::string& text) { options->selection.user = text; },
            "Only sockets owned by this user (a name or a uid)")
        ->type_name("NAME|UID");
}

} // namespace

void addListCommand(CLI::App& app, CommandAction& run)
{
    CLI::App* list =
        app.add_subcommand("list", "List every open TCP and UDP socket with its owning process");
    auto options = std::make_shared<ListOptions>();
    auto* json = list->add_flag(
        "--json", options->json,
        "Print one JSON array, one object per socket with the keys id, port, protocol "
        "(\"TCP\" or \"UDP\"), state (LISTEN, ESTABLISHED, CLOSE_WAIT, TIME_WAIT, SYN_SENT or "
        "OTHER; UDP is always OTHER), localAddress, remoteAddress and remotePort (null when "
        "there is no peer), pid, processName and processPath (null when the process is not "
        "known; processPath also when its executable cannot be read), uid and user (the "
        "socket's owner; null for sockets the kernel keeps for no user, user also for a uid "
        "without a name), bytesSent (acknowledged by the peer) and bytesReceived (null for UDP, "
        "listeners and sockets the kernel gives no figures for) and rttMs (the smoothed "
        "round-trip time in milliseconds; null also before the first measurement), then what "
        "stands behind the socket: unit and unitScope (\"system\" or \"user\") of the "
        "process's systemd unit, container ({\"engine\", \"id\", \"name\"}: for a port a "
        "container engine forwards, the container it publishes the port for; id and name null "
        "when unknown), sandboxApp (Flatpak id or Snap name), netns (the socket's network "
        "namespace; null for this one) and forwardsTo (where a forwarder hands the traffic on, "
        "\"172.17.0.2:80\"), each null when unknown");
    auto* csv = list->add_flag(
        "--csv", options->csv,
        "Print comma-separated values for scripts (RFC 4180 quoting, every value as it is, "
        "no spreadsheet formula guard) with the columns port, protocol, state, localAddress, "
        "remoteAddress, remotePort, user, uid, pid, process; an absent value is an empty "
        "field, and texts are escaped as in the table. For a file to open in a spreadsheet, "
        "use the window's File > Export, which makes cells starting with = + - @ inert");
    csv->excludes(json);
    list->add_flag_callback(
        "--no-header", [options] { options->header = false; },
        "Leave out the table's or the CSV's first line, the column names");
    list->add_option_function<std::string>(
            "--sort",
            [options](const std::string& key) {
                static constexpr std::pair<std::string_view, ListSort> keys[] = {
                    {"port", ListSort::port},
                    {"pid", ListSort::pid},
                    {"process", ListSort::process},
                    {"state", ListSort::state},
                    {"user", ListSort::user}};
                for (const auto& [name, value] : keys) {
                    if (key == name)
                        options->sort = value;
                }
            },
            "Order the sockets by local port, process id, process name, state (LISTEN first) "
            "or user; sockets without that value last, ties in the usual order")
        ->check(CLI::IsMember({"port", "pid", "process", "state", "user"}))
        ->type_name("KEY");
    auto color = std::make_shared<ColorChoice>(ColorChoice::automatic);
    list->add_option_function<std::string>(
            "--color",
            [color](const std::string& when) {
                *color = when == "always"  ? ColorChoice::always
                         : when == "never" ? ColorChoice::never
                                           : ColorChoice::automatic;
            },
            "Colour the states in the table: auto (the default) colours only a terminal, and "
            "not when the environment variable NO_COLOR is set and not empty")
        ->check(CLI::IsMember({"auto", "always", "never"}))
        ->type_name("WHEN");
    auto watchText = std::make_shared<std::string>();
    auto* watch =
        list->add_option("--watch", *watchText,
                         "Scan again every SECONDS (default 2, at least 0.1) until Ctrl-C. On a "
                         "terminal the table is redrawn in place; sockets new since the last "
                         "scan are marked \"+\", sockets gone are shown once more marked "
                         "\"-\". Elsewhere each snapshot is written after the last, headed by "
                         "a line with the time and separated by an empty line")
            ->expected(0, 1)
            ->type_name("[SECONDS]");
    watch->excludes(json);
    watch->excludes(csv);
    list->add_flag(
        "--traffic", options->traffic,
        "Add the columns SENT and RECV (bytes, acknowledged by the peer and received) "
        "and RTT(ms) (the smoothed round-trip time) of each TCP connection to the table");
    list->add_flag(
        "--wide", options->wide,
        "Add the column SERVICE to the table, before PROCESS: what stands behind the socket, "
        "the name of its container (for a port a container engine forwards: the container it "
        "publishes the port for), else the sandboxed app (Flatpak or Snap), else the systemd "
        "unit; \"-\" when none is known");
    list->add_option_function<std::string>(
        "--filter", [options](const std::string& text) { options->filter = text; },
        "Keep the sockets whose process name, user name, systemd unit, container name or id, "
        "sandboxed app or network namespace contains TEXT (ignoring case), whose port starts "
        "with TEXT, or whose local or remote address contains TEXT; sorted by port. A port "
        "written :N, N/tcp or N/udp selects exactly that port instead");
    list->add_flag("--all-namespaces", options->allNamespaces,
                   "Also list the sockets of every other network namespace a process holds "
                   "(containers, `ip netns`), each tagged with its namespace: its `ip netns` "
                   "name, else net:[INODE], in the table's NETNS column (before PROCESS; \"-\" "
                   "for this machine's own) and the JSON's netns. Needs root; every namespace "
                   "costs one more read of the kernel's socket table");
    addSelectionOptions(*list, options);
    list->footer(
        "Without --json the sockets are printed as a table (PORT, PROTO, STATE, LOCAL, REMOTE, "
        "USER, PID, PROCESS; with --traffic SENT, RECV and RTT(ms) before PROCESS, with --wide "
        "SERVICE after them, and with --all-namespaces NETNS last before PROCESS): first those of "
        "the processes you may read, in process-id order, "
        "then descriptor order; then every other socket with PID and PROCESS \"-\": sockets of "
        "other users' processes (sudo shows their processes), and sockets no process holds "
        "(TIME_WAIT, pending connections, closed sockets still sending), with USER \"-\" when "
        "the kernel keeps them for no user. The selection options combine: a socket must match "
        "each one given.\n"
        "Colours and non-ASCII characters: states are coloured only on a terminal (see "
        "--color); in a locale whose character set is not UTF-8 (LANG=C) the output is plain "
        "ASCII, other programs' names included, with each byte outside ASCII written \\xHH.\n"
        "Exit status: 0 on success, also when no socket is open or none matches (an empty "
        "list is not an error), and when --watch is ended by Ctrl-C (SIGINT), SIGTERM or "
        "SIGHUP; 1 when the process information cannot be read or the output cannot be "
        "written; 2 on a usage error, and for --all-namespaces without root.");
    list->callback([&run, options, watch, watchText, color] {
        options->callerIsRoot = ::geteuid() == 0;
        const bool terminal = ::isatty(STDOUT_FILENO) == 1;
        options->color = wantColor(*color, terminal, std::getenv("NO_COLOR"), std::getenv("TERM"));
        if (watch->count() > 0) {
            double seconds = 2.0;
            const std::string& text = *watchText;
            if (!text.empty()) {
                const auto [end, ec] =
                    std::from_chars(text.data(), text.data() + text.size(), seconds);
                if (ec != std::errc() || end != text.data() + text.size() ||
                    !std::isfinite(seconds) || seconds < 0.1 || seconds > 86400)
                    throw CLI::ValidationError("--watch", "\"" + escapeForTerminal(text) +
                                                              "\" is not a number of seconds "
                                                              "from 0.1 to 86400");
            }
            options->watch = std::chrono::milliseconds(std::lround(seconds * 1000));
        }
        // Entering another namespace takes CAP_SYS_ADMIN, and a list quietly missing them
        // would read as "nothing there": refused, like a usage error.
        if (options->allNamespaces && !options->callerIsRoot) {
            run = [] {
                std::fputs("wharvel-cli: --all-namespaces needs root: "
                           "sudo wharvel-cli list --all-namespaces\n",
                           stderr);
                return 2;
            };
            return;
        }
        run = [options, terminal] {
            PortScannerOptions scannerOptions;
            scannerOptions.allNamespaces = options->allNamespaces;
            scannerOptions.containers = makeContainerDirectory();
            PortScanner scanner(std::move(scannerOptions));
            if (options->watch)
                return runListWatch(scanner, *options, stdout, stderr, terminal);
            // Full buffering: the table or JSON goes out in large writes.
            static char buffer[1 << 16];
            std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
            return runList(scanner, *options, stdout, stderr);
        };
    });
}

} // namespace wharvel::cli
