// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ScanCommand.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/Commands.h"
#include "cli/PortRanges.h"
#include "cli/TerminalText.h"
#include "formats/JsonText.h"
#include "models/CommonPorts.h"
#include "services/RemoteScanner.h"

namespace wharvel::cli {

namespace {

constexpr int scanFailed = 1;
constexpr int usageError = 2;
constexpr int interrupted = 130;
// Long enough for any real network; short enough that the conversion to nanoseconds
// cannot overflow.
constexpr double maxTimeoutSeconds = 3600.0;
// No handshake completes faster, even on loopback; a shorter time-out would report every
// port closed without giving it a chance.
constexpr double minTimeoutSeconds = 0.001;

struct ScanOptions
{
    std::string host;
    std::string ports;
    bool portsGiven = false;
    bool common = false;
    std::string timeout = "2.0";
    std::string concurrency = "100";
    bool json = false;
    bool ipv4 = false;
    bool ipv6 = false;
};

int usage(const std::string& message)
{
    std::fprintf(stderr, "wharvel-cli: scan: %s\n", message.c_str());
    return usageError;
}

std::string trimmed(const std::string& text)
{
    const char* space = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The whole text must be the number: "2s", "1e", " 3" are refused.
template <typename Number> bool parseNumber(const std::string& text, Number& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && stop == end;
}

// A one-line bar on stderr, redrawn at most ten times a second and at the end.
class ProgressBar
{
public:
    ProgressBar() : m_enabled(::isatty(STDERR_FILENO) == 1) {}

    void update(std::int64_t completed, std::int64_t total)
    {
        if (!m_enabled)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (completed != total && now - m_lastDraw < std::chrono::milliseconds(100))
            return;
        m_lastDraw = now;
        const std::string counts =
            " " + std::to_string(completed) + "/" + std::to_string(total) + " ports";
        // Stay on one line, or "\r" could no longer take the cursor back to its start.
        const int columns = terminalColumns();
        const int width = std::clamp(columns - static_cast<int>(counts.size()) - 3, 0, 40);
        const auto filled = total > 0 ? static_cast<int>(completed * width / total) : width;
        std::string line = "\r[";
        line.append(static_cast<std::size_t>(filled), '#');
        line.append(static_cast<std::size_t>(width - filled), '.');
        line += ']';
        line += counts;
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        m_drawn = true;
    }

    void clear()
    {
        if (m_drawn) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            m_drawn = false;
        }
    }

private:
    static int terminalColumns()
    {
        winsize size{};
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
            return size.ws_col;
        return 80;
    }

    bool m_enabled;
    bool m_drawn = false;
    std::chrono::steady_clock::time_point m_lastDraw{};
};

// Turns Ctrl-C (and SIGTERM) into a cancel of the scan, so that the terminal is left
// tidy and partial results can still be shown. The signals are blocked in every thread
// and taken by one watcher with sigwait(), so nothing runs in a signal handler.
class InterruptWatcher
{
public:
    explicit InterruptWatcher(RemoteScanner& scanner)
    {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGINT);
        sigaddset(&m_signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &m_signals, &m_previous);
        m_thread = std::thread([this, &scanner] {
            for (;;) {
                int signal = 0;
                if (sigwait(&m_signals, &signal) != 0 || m_stopping.load())
                    return;
                m_interrupted = true;
                scanner.cancel();
            }
        });
    }

    ~InterruptWatcher()
    {
        m_stopping = true;
        pthread_kill(m_thread.native_handle(), SIGINT);
        m_thread.join();
        // A signal that arrived meanwhile is still pending; it is ours, not the shell's.
        timespec none{};
        while (sigtimedwait(&m_signals, nullptr, &none) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }

    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    bool interrupted() const { return m_interrupted.load(); }

private:
    sigset_t m_signals{};
    sigset_t m_previous{};
    std::atomic<bool> m_stopping = false;
    std::atomic<bool> m_interrupted = false;
    std::thread m_thread;
};

// The addresses scanned, in the resolver's order: every port has a result per address, in
// that order.
std::vector<std::string> scannedAddresses(const std::vector<ScanResult>& results)
{
    std::vector<std::string> addresses;
    for (const auto& r : results) {
        if (r.port != results.front().port)
            break;
        addresses.push_back(r.address);
    }
    return addresses;
}

void printText(const std::vector<ScanResult>& open, const std::string& host,
               const std::vector<std::string>& addresses)
{
    const std::string none = glyphs("—");
    if (!open.empty()) {
        std::size_t addressWidth = std::string_view("ADDRESS").size();
        std::size_t serviceWidth = std::string_view("SERVICE").size();
        for (const auto& r : open) {
            addressWidth = std::max(addressWidth, displayWidth(escapeForTerminal(r.address)));
            serviceWidth = std::max(serviceWidth, displayWidth(r.serviceName.value_or(none)));
        }
        const auto pad = [](std::string text, std::size_t width) {
            text.append(width - displayWidth(text), ' ');
            return text;
        };
        std::printf("%-7s %s %s %s\n", "PORT", pad("ADDRESS", addressWidth).c_str(),
                    pad("SERVICE", serviceWidth).c_str(), "LATENCY");
        for (const auto& r : open) {
            std::printf("%-7u %s %s %s\n", static_cast<unsigned>(r.port),
                        pad(escapeForTerminal(r.address), addressWidth).c_str(),
                        pad(r.serviceName.value_or(none), serviceWidth).c_str(),
                        r.formattedLatency().value_or(none).c_str());
        }
    }
    std::string scanned;
    for (const std::string& address : addresses) {
        // A literal address scanned as itself needs no repeating.
        if (addresses.size() == 1 && address == host)
            break;
        scanned += scanned.empty() ? " (" : ", ";
        scanned += escapeForTerminal(address);
    }
    if (!scanned.empty())
        scanned += ')';
    std::printf("%zu open ports found on %s%s\n", open.size(), escapeForTerminal(host).c_str(),
                scanned.c_str());
}

int runScan(const ScanOptions& options)
{
    const std::string host = trimmed(options.host);
    if (host.empty())
        return usage("Enter a valid hostname or IP address");

    std::vector<std::uint16_t> ports = commonPorts();
    if (options.portsGiven) {
        const auto parsed = parsePortRanges(options.ports);
        if (!parsed)
            return usage("invalid --ports: " + escapeForTerminal(parsed.error()));
        ports = *parsed;
    }
    // Port 0 is no port a connection can reach: connect() would fail or pick one itself.
    if (std::find(ports.begin(), ports.end(), std::uint16_t{0}) != ports.end())
        return usage("invalid --ports: port 0 cannot be scanned; ports are 1-65535");

    double seconds = 0;
    if (!parseNumber(options.timeout, seconds) || !std::isfinite(seconds) ||
        seconds < minTimeoutSeconds || seconds > maxTimeoutSeconds)
        return usage("--timeout must be a number of seconds from 0.001 to 3600, not \"" +
                     escapeForTerminal(options.timeout) + "\"");

    std::int64_t concurrency = 0;
    if (!parseNumber(options.concurrency, concurrency) || concurrency < 1)
        return usage("--concurrency must be a whole number of at least 1, not \"" +
                     escapeForTerminal(options.concurrency) + "\"");

    ScanConfiguration configuration;
    configuration.host = host;
    configuration.ports = std::move(ports);
    configuration.timeout = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(seconds));
    configuration.maxConcurrent = concurrency;
    configuration.family = options.ipv4 == options.ipv6 ? AddressFamily::any
                           : options.ipv4               ? AddressFamily::ipv4
                                                        : AddressFamily::ipv6;
    configuration.eachAddress = true;

    RemoteScanner scanner;
    ProgressBar bar;
    std::int64_t checked = 0;
    RemoteScanOutcome outcome = std::vector<ScanResult>{};
    bool wasInterrupted = false;
    {
        InterruptWatcher watcher(scanner);
        outcome = scanner.scan(configuration, [&](std::int64_t completed, std::int64_t total) {
            checked = completed;
            bar.update(completed, total);
        });
        wasInterrupted = watcher.interrupted();
    }
    bar.clear();

    if (!outcome) {
        std::string text = description(outcome.error(), host);
        if (outcome.error() == RemoteScanError::cannotResolveHost &&
            configuration.family != AddressFamily::any)
            text += configuration.family == AddressFamily::ipv4 ? " to an IPv4 address"
                                                                : " to an IPv6 address";
        std::fprintf(stderr, "wharvel-cli: scan failed: %s\n", escapeForTerminal(text).c_str());
        return wasInterrupted ? interrupted : scanFailed;
    }
    const std::vector<std::string> addresses = scannedAddresses(*outcome);
    std::vector<ScanResult> open;
    for (auto& r : *outcome) {
        if (r.isOpen)
            open.push_back(std::move(r));
    }
    if (options.json)
        std::printf("%s\n", scanResultsJson(open).c_str());
    else
        printText(open, host, addresses);
    if (wasInterrupted) {
        std::fprintf(stderr, "%s",
                     glyphs("wharvel-cli: scan cancelled — showing partial results (" +
                            std::to_string(checked) + " of " +
                            std::to_string(configuration.ports.size()) + " ports checked)\n")
                         .c_str());
        return interrupted;
    }
    return 0;
}

} // namespace

void addScanCommand(CLI::App& app, CommandAction& run)
{
    auto options = std::make_shared<ScanOptions>();
    CLI::App* scan = app.add_subcommand(
        "scan", "Probe the TCP ports of a host with connection attempts (nothing is sent)");
    scan->add_option("host", options->host, "Host name or IP address")
        ->required()
        ->type_name("HOST");
    auto* ports = scan->add_option("--ports", options->ports,
                                   "Ports to probe: a list and/or ranges, e.g. 22,80,8000-8100")
                      ->type_name("LIST|RANGE");
    auto* common =
        scan->add_flag("--common", options->common, "Probe the 50 common ports (default)");
    ports->excludes(common);
    scan->add_option("--timeout", options->timeout, "Seconds to wait for each port (default 2.0)")
        ->type_name("SECONDS");
    scan->add_option("--concurrency", options->concurrency,
                     "Connection attempts in flight at once (default 100)")
        ->type_name("N");
    scan->add_flag("-4", options->ipv4, "Probe only the host's IPv4 addresses (with -6: both)");
    scan->add_flag("-6", options->ipv6, "Probe only the host's IPv6 addresses (with -4: both)");
    scan->add_flag("--json", options->json,
                   "Print the open ports as JSON: one object per open port and address, with "
                   "the keys address, latencyMs, port and serviceName");
    scan->footer("A host name is looked up once, and every address it has (of the family "
                 "that -4 or -6 chooses) is probed: localhost is often both 127.0.0.1 and ::1. "
                 "Each open port is listed with the address that accepted it, by port.\n"
                 "Exit codes:\n"
                 "  0    the scan ran (whether or not a port was open)\n"
                 "  1    the scan failed: the host has no address (of the chosen family), or\n"
                 "       this computer ran out of file descriptors or local ports; nothing is\n"
                 "       printed on stdout\n"
                 "  2    usage error\n"
                 "  130  interrupted (Ctrl-C); once every port was tried, the results so far\n"
                 "       are printed");
    scan->callback([options, ports, &run] {
        options->portsGiven = ports->count() > 0;
        run = [options] { return runScan(*options); };
    });
}

} // namespace wharvel::cli
