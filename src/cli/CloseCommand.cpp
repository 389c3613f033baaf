// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CloseCommand.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>
#include <arpa/inet.h>
#include <unistd.h>

#include "cli/Commands.h"
#include "cli/TerminalText.h"
#include "models/ConnectionClosability.h"
#include "models/ConnectionSide.h"
#include "models/Endpoint.h"
#include "services/ConnectionCloser.h"
#include "services/PortScanner.h"

namespace wharvel::cli {

namespace {

constexpr std::string_view footer =
    "LOCAL and REMOTE are the two ends of a TCP connection as `wharvel-cli list` shows them: "
    "ADDRESS:PORT, with an IPv6 address in brackets (127.0.0.1:5432, [::1]:22). Exactly that "
    "socket is destroyed (SOCK_DESTROY, as `ss -K` does): the process holding it sees the "
    "connection aborted, the peer receives a reset, and both processes keep running. Closing "
    "needs the CAP_NET_ADMIN capability (root). Listening and UDP sockets have no connection "
    "to close and are refused.\n"
    "\n"
    "Exit codes:\n"
    "  0  the connection is closed (also when it was gone already; --dry-run: it may be "
    "closed)\n"
    "  1  no TCP connection has these ends, or the kernel's socket table cannot be read\n"
    "  2  usage error, a listening or UDP socket, or confirmation needed but standard input "
    "is not a terminal\n"
    "  3  permission denied: closing a connection needs CAP_NET_ADMIN\n"
    "  4  the connection is still open (you declined, or the kernel cannot close sockets)";

bool sameAddress(const std::string& a, const std::string& b)
{
    // Through inet_pton, so "::ffff:127.0.0.1", "::FFFF:127.0.0.1" and "127.0.0.1" are alike.
    const auto mapped = [](const std::string& text, in6_addr& out) {
        in_addr v4{};
        if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
            out = in6_addr{};
            out.s6_addr[10] = 0xFF;
            out.s6_addr[11] = 0xFF;
            std::memcpy(&out.s6_addr[12], &v4, 4);
            return true;
        }
        return inet_pton(AF_INET6, text.c_str(), &out) == 1;
    };
    in6_addr left{};
    in6_addr right{};
    return mapped(a, left) && mapped(b, right) && std::memcmp(&left, &right, sizeof left) == 0;
}

// The record of the connection with these ends, if the scan listed one: closable by the same
// rule as in the window.
const PortInfo* findRecord(const std::vector<PortInfo>& records, const CloseEndpoint& local,
                           const CloseEndpoint& remote)
{
    for (const PortInfo& record : records) {
        if (isClosableConnection(record) && record.port == local.port &&
            record.remotePort == remote.port && record.remoteAddress &&
            sameAddress(record.localAddress, local.address) &&
            sameAddress(*record.remoteAddress, remote.address))
            return &record;
    }
    return nullptr;
}

// Who keeps running once the connection is closed: "nginx (pid 812)", "a process of user
// postgres", or nothing for a socket no process holds.
std::string holderText(const PortInfo* record)
{
    if (!record)
        return {};
    if (record->process)
        return escapeForTerminal(terminalProcessName(record->process->name)) + " (pid " +
               std::to_string(record->process->id) + ")";
    if (record->inode == 0)
        return {};
    if (record->user)
        return "the process of user " + escapeForTerminal(*record->user);
    return record->uid ? "the process of uid " + std::to_string(*record->uid) : std::string();
}

} // namespace

std::optional<CloseEndpoint> parseCloseEndpoint(std::string_view text)
{
    CloseEndpoint endpoint;
    std::string_view portText;
    if (text.starts_with('[')) {
        const std::size_t close = text.find("]:");
        if (close == std::string_view::npos)
            return std::nullopt;
        endpoint.address = std::string(text.substr(1, close - 1));
        portText = text.substr(close + 2);
        in6_addr address{};
        if (inet_pton(AF_INET6, endpoint.address.c_str(), &address) != 1)
            return std::nullopt;
    } else {
        const std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        endpoint.address = std::string(text.substr(0, colon));
        portText = text.substr(colon + 1);
        // An unbracketed IPv6 address would leave its last group to be read as the port.
        in_addr address{};
        if (inet_pton(AF_INET, endpoint.address.c_str(), &address) != 1)
            return std::nullopt;
    }
    if (portText.empty() || portText.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] =
        std::from_chars(portText.data(), portText.data() + portText.size(), value);
    if (ec != std::errc() || end != portText.data() + portText.size() || value > 65535)
        return std::nullopt;
    endpoint.port = static_cast<std::uint16_t>(value);
    return endpoint;
}

int runClose(const CloseOptions& options, PortScanning& scanner, ConnectionClosing& closer,
             Console& console)
{
    const std::optional<CloseEndpoint> local = parseCloseEndpoint(options.local);
    const std::optional<CloseEndpoint> remote = parseCloseEndpoint(options.remote);
    for (const auto& [endpoint, text] :
         {std::pair{&local, &options.local}, {&remote, &options.remote}}) {
        if (!*endpoint) {
            console.err << "wharvel-cli: close: invalid end \"" << escapeForTerminal(*text)
                        << "\": expected ADDRESS:PORT, such as 127.0.0.1:5432 or [::1]:22\n";
            return closeUsage;
        }
    }
    if (local->port == 0) {
        console.err << "wharvel-cli: close: the local end needs a port above 0\n";
        return closeUsage;
    }

    // The list names the process behind the socket; the inode it gives pins the close to
    // that very socket, should another take over its ends while the user decides.
    const PortScanOutcome scan = scanner.scanLocalPorts();
    static const std::vector<PortInfo> noRecords;
    const std::vector<PortInfo>& records = scan ? scan.value() : noRecords;
    const PortInfo* record = remote->port != 0 ? findRecord(records, *local, *remote) : nullptr;

    ConnectionEnds ends{local->address, local->port, remote->address, remote->port,
                        record ? record->inode : 0};
    const std::string localText = escapeForTerminal(endpointText(local->address, local->port));
    const std::string remoteText = escapeForTerminal(endpointText(remote->address, remote->port));
    const std::string connection =
        "the connection " + (record ? escapeForTerminal(connectionFromTo(*record, records))
                                    : "from " + localText + " to " + remoteText);
    const std::string holder = holderText(record);
    const std::string keepsRunning =
        holder.empty() ? std::string() : " " + holder + " keeps running.";
    const std::string sudo = "`sudo wharvel-cli close " + localText + " " + remoteText + "`";

    const auto report = [&](ConnectionCloseResult result, bool afterClose) {
        switch (result) {
        case ConnectionCloseResult::closed:
            return closeClosed;
        case ConnectionCloseResult::notFound:
            if (afterClose) {
                console.out << "The connection " << localText << " to " << remoteText
                            << " was already closed\n";
                return closeClosed;
            }
            console.err << "wharvel-cli: no TCP connection from " << localText << " to "
                        << remoteText;
            if (std::any_of(records.begin(), records.end(), [&](const PortInfo& p) {
                    return p.transportProtocol == TransportProtocol::tcp &&
                           p.state == SocketState::listen && p.port == local->port;
                }))
                console.err << " (port " << local->port
                            << " is listening; `wharvel-cli list --port " << local->port
                            << "/tcp` shows its connections)";
            console.err << "\n";
            return closeNothingMatched;
        case ConnectionCloseResult::listening:
            console.err << "wharvel-cli: " << localText
                        << " is a listening socket, not a connection: it has no peer to "
                           "disconnect. To stop the server, quit its process with `wharvel-cli "
                           "kill "
                        << local->port << "/tcp`\n";
            return closeUsage;
        case ConnectionCloseResult::udp:
            console.err << "wharvel-cli: " << localText
                        << " is a UDP socket: UDP has no connection to close, only TCP does\n";
            return closeUsage;
        case ConnectionCloseResult::permissionDenied:
            console.err << "wharvel-cli: closing " << connection
                        << " needs the CAP_NET_ADMIN capability, which only root has: run " << sudo
                        << "\n";
            return closePermissionDenied;
        case ConnectionCloseResult::unsupported:
            console.err
                << "wharvel-cli: this kernel cannot close single connections: it was built without "
                   "CONFIG_INET_DIAG_DESTROY. "
                << (afterClose ? "The connection is still open.\n" : "\n");
            return closeStillOpen;
        case ConnectionCloseResult::failed:
            break;
        }
        console.err << "wharvel-cli: close: cannot read the kernel's socket table"
                    << (afterClose ? "; the connection is still open\n" : "\n");
        return afterClose ? closeStillOpen : closeNothingMatched;
    };

    // Refusals come before any question: there is nothing to confirm.
    const ConnectionCloseResult check = closer.checkClose(ends);
    if (check != ConnectionCloseResult::closed)
        return report(check, false);

    if (options.dryRun) {
        console.out << "Would close " << connection << "." << keepsRunning << "\n";
        return closeClosed;
    }
    if (options.yes) {
        console.out << "Closing " << connection << "." << keepsRunning << "\n";
    } else if (!console.interactive) {
        console.err << "wharvel-cli: close: standard input is not a terminal, so nothing can be "
                       "confirmed; pass --yes to close without asking\n";
        return closeUsage;
    } else if (!ask(console, "Close " + connection + "?" + keepsRunning)) {
        console.out << "Left " << connection << " open\n";
        return closeStillOpen;
    }
    const ConnectionCloseResult result = closer.closeConnection(ends);
    if (result == ConnectionCloseResult::closed) {
        console.out << "Closed " << connection << "\n";
        return closeClosed;
    }
    return report(result, true);
}

void addCloseCommand(CLI::App& app, CommandAction& run)
{
    auto options = std::make_shared<CloseOptions>();
    CLI::App* command =
        app.add_subcommand("close", "Close one TCP connection, leaving its process running");
    command->add_option("LOCAL", options->local, "This machine's end, ADDRESS:PORT")->required();
    command->add_option("REMOTE", options->remote, "The peer's end, ADDRESS:PORT")->required();
    command->add_flag("-y,--yes", options->yes, "Do not ask for confirmation");
    command->add_flag("-n,--dry-run", options->dryRun,
                      "Only show what would be closed, and whether it may be");
    command->footer(std::string(footer));
    command->callback([options, &run] {
        run = [options] {
            PortScanner scanner;
            ConnectionCloser closer;
            Console console{std::cin, std::cout, std::cerr, ::isatty(STDIN_FILENO) == 1};
            return runClose(*options, scanner, closer, console);
        };
    });
}

} // namespace wharvel::cli
