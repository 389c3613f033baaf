// SPDX-License-Identifier: GPL-3.0-or-later
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "support/CliRun.h"
#include "support/LoopbackPorts.h"
#include "support/Sanitizers.h"

using namespace std::chrono_literals;

namespace wharvel {
namespace {

// Waits until the process blocks SIGINT, which it does only while a scan runs.
void waitUntilScanning(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigBlk:", 0) == 0 &&
                (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGINT - 1))))
                return;
        }
        std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the scan never started";
}

TEST(ScanCommand, BadInputIsAUsageErrorWithAClearMessage)
{
    const struct
    {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"scan"}, "host is required"},
        {{"scan", ""}, "Enter a valid hostname or IP address"},
        {{"scan", " \t\n "}, "Enter a valid hostname or IP address"},
        {{"scan", "127.0.0.1", "--ports", "70000"}, "outside 0-65535"},
        {{"scan", "127.0.0.1", "--ports", "80,,81"}, "empty item"},
        {{"scan", "127.0.0.1", "--ports", "2000-1000"}, "ends before it starts"},
        {{"scan", "127.0.0.1", "--ports", ""}, "the port list is empty"},
        {{"scan", "127.0.0.1", "--ports", "22", "--common"}, "excludes"},
        {{"scan", "127.0.0.1", "--timeout", "0"}, "--timeout"},
        {{"scan", "127.0.0.1", "--timeout", "-2"}, "--timeout"},
        {{"scan", "127.0.0.1", "--timeout", "nan"}, "--timeout"},
        {{"scan", "127.0.0.1", "--timeout", "inf"}, "--timeout"},
        {{"scan", "127.0.0.1", "--timeout", "1e300"}, "--timeout"},
        {{"scan", "127.0.0.1", "--timeout", "2s"}, "--timeout"},
        // Below a millisecond no handshake completes: every port would read closed.
        {{"scan", "127.0.0.1", "--timeout", "1e-300"}, "from 0.001 to 3600"},
        {{"scan", "127.0.0.1", "--timeout", "0.0009"}, "from 0.001 to 3600"},
        {{"scan", "127.0.0.1", "--concurrency", "0"}, "--concurrency"},
        {{"scan", "127.0.0.1", "--concurrency", "-5"}, "--concurrency"},
        {{"scan", "127.0.0.1", "--concurrency", "ten"}, "--concurrency"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.arguments)
            joined += "[" + a + "] ";
        SCOPED_TRACE(joined);
        const test::CliRun run = test::runCli(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(ScanCommand, PrintsOpenPortsThenTheStatusLine)
{
    const test::Listener first, second;
    const test::RefusingPort refusing;
    const auto list = std::to_string(refusing.port) + "," + std::to_string(second.port) + "," +
                      std::to_string(first.port);
    const test::CliRun run = test::runCli(
        {"scan", " 127.0.0.1 ", "--ports", list, "--timeout", "5", "--concurrency", "1"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, ""); // no progress bar: stderr is not a terminal
    const auto low = std::min(first.port, second.port);
    const auto high = std::max(first.port, second.port);
    // Sorted by port, no name for ports outside the table, a latency such as "0.2 ms".
    // A literal address is scanned as itself: the status line does not repeat it.
    const std::string rows = "^PORT +ADDRESS +SERVICE +LATENCY\n" + std::to_string(low) +
                             " +127\\.0\\.0\\.1 +— +[0-9]+\\.[0-9] ms\n" + std::to_string(high) +
                             " +127\\.0\\.0\\.1 +— +[0-9]+\\.[0-9] ms\n"
                             "2 open ports found on 127\\.0\\.0\\.1\n$";
    EXPECT_TRUE(std::regex_search(run.out, std::regex(rows))) << run.out;
}

TEST(ScanCommand, StatusLineAloneWhenNothingIsOpen)
{
    const test::RefusingPort refusing;
    const test::CliRun run =
        test::runCli({"scan", "127.0.0.1", "--ports", std::to_string(refusing.port)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0 open ports found on 127.0.0.1\n");
}

// A host that does not resolve is a failure with its own message and exit code, never
// "0 open ports found". Run in a network namespace of its own, so no look-up leaves it.
TEST(ScanCommand, UnresolvableHostFailsWithItsOwnMessage)
{
    const bool ran = test::runInFreshNetworkNamespace([] {
        for (const char* host : {"nonexistent.invalid", "999.1.1.1"}) {
            SCOPED_TRACE(host);
            for (const bool json : {false, true}) {
                std::vector<std::string> arguments{"scan", host, "--ports", "22,80"};
                if (json)
                    arguments.push_back("--json");
                const test::CliRun run = test::runCli(arguments);
                EXPECT_EQ(run.exitCode, 1);
                EXPECT_EQ(run.out, "");
                EXPECT_EQ(run.err, "wharvel-cli: scan failed: Cannot resolve host " +
                                       std::string(host) + "\n");
            }
        }
    });
    if (!ran)
        GTEST_SKIP() << "needs root for a network namespace";
    const test::CliRun help = test::runCli({"scan", "--help"});
    EXPECT_NE(help.out.find("the host has no address"), std::string::npos) << help.out;
}

// Out of descriptors before the first probe: an error, not a list of closed ports.
TEST(ScanCommand, TooFewDescriptorsFailsTheScan)
{
    WHARVEL_SKIP_WITHOUT_SPARE_DESCRIPTORS();
    const test::Listener listener;
    const test::CliRun run = test::runCliWithOpenFileLimit(
        {"scan", "127.0.0.1", "--ports", std::to_string(listener.port) + ",1,2"}, 5);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(
        run.err,
        "wharvel-cli: scan failed: This computer ran out of file descriptors or local ports for "
        "new connections.\n");
}

// A name with an IPv4 and an IPv6 address is probed on both, each open port listed with the
// address that accepted it; -4 and -6 keep one family. The name's addresses come from a
// hosts file of the test's own, in a mount namespace.
TEST(ScanCommand, ProbesEveryAddressOfTheChosenFamilies)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a mount namespace";
    const test::Listener v6only("::1");
    const test::Listener v4only("127.0.0.1");
    const std::string hosts = "127.0.0.1 localhost dual.test\n::1 localhost dual.test\n";
    const std::string ports = std::to_string(v6only.port) + "," + std::to_string(v4only.port);
    const auto row = [&](const test::Listener& l, const char* address) {
        return std::to_string(l.port) + " +" + address + " +";
    };

    const test::CliRun both = test::runCliWithHosts({"scan", "dual.test", "--ports", ports}, hosts);
    ASSERT_EQ(both.exitCode, 0) << both.err;
    EXPECT_TRUE(std::regex_search(both.out, std::regex(row(v6only, "::1")))) << both.out;
    EXPECT_TRUE(std::regex_search(both.out, std::regex(row(v4only, "127\\.0\\.0\\.1"))))
        << both.out;
    // The addresses in the resolver's order, which prefers one family by its own rules.
    const std::regex summary("\n2 open ports found on dual\\.test "
                             "\\((127\\.0\\.0\\.1, ::1|::1, 127\\.0\\.0\\.1)\\)\n$");
    EXPECT_TRUE(std::regex_search(both.out, summary)) << both.out;

    const test::CliRun localhost =
        test::runCliWithHosts({"scan", "localhost", "--json", "--ports", ports}, hosts);
    ASSERT_EQ(localhost.exitCode, 0) << localhost.err;
    const auto json = nlohmann::json::parse(localhost.out, nullptr, false);
    ASSERT_TRUE(json.is_array()) << localhost.out;
    ASSERT_EQ(json.size(), 2u);
    for (const auto& entry : json) {
        const bool v6 = entry["port"] == v6only.port;
        EXPECT_EQ(entry["address"], v6 ? "::1" : "127.0.0.1") << entry;
    }

    const test::CliRun v4 =
        test::runCliWithHosts({"scan", "-4", "dual.test", "--ports", ports}, hosts);
    EXPECT_EQ(v4.exitCode, 0) << v4.err;
    EXPECT_TRUE(v4.out.ends_with("1 open ports found on dual.test (127.0.0.1)\n")) << v4.out;
    EXPECT_TRUE(std::regex_search(v4.out, std::regex(row(v4only, "127\\.0\\.0\\.1"))));

    const test::CliRun v6 =
        test::runCliWithHosts({"scan", "-6", "dual.test", "--ports", ports}, hosts);
    EXPECT_EQ(v6.exitCode, 0) << v6.err;
    EXPECT_TRUE(v6.out.ends_with("1 open ports found on dual.test (::1)\n")) << v6.out;
    EXPECT_TRUE(std::regex_search(v6.out, std::regex(row(v6only, "::1"))));

    const test::CliRun bothFlags =
        test::runCliWithHosts({"scan", "-4", "-6", "dual.test", "--ports", ports}, hosts);
    EXPECT_TRUE(std::regex_search(bothFlags.out, summary)) << bothFlags.out;

    const test::CliRun none = test::runCli({"scan", "-6", "127.0.0.1", "--ports", ports});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "wharvel-cli: scan failed: Cannot resolve host 127.0.0.1 to an IPv6 "
                        "address\n");
}

TEST(ScanCommand, PortZeroIsRefused)
{
    for (const char* ports : {"0", "0-10", "80,0", "22, 0 ,80"}) {
        const test::CliRun run = test::runCli({"scan", "127.0.0.1", "--ports", ports});
        EXPECT_EQ(run.exitCode, 2) << ports;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "wharvel-cli: scan: invalid --ports: port 0 cannot be scanned; ports "
                           "are 1-65535\n")
            << ports;
    }
}

TEST(ScanCommand, JsonListsTheOpenPorts)
{
    const test::Listener listener;
    const test::RefusingPort refusing;
    const test::CliRun run =
        test::runCli({"scan", "127.0.0.1", "--json", "--ports",
                      std::to_string(listener.port) + "," + std::to_string(refusing.port)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(json.is_array()) << run.out;
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0]["port"], listener.port);
    EXPECT_EQ(json[0]["address"], "127.0.0.1");
    EXPECT_TRUE(json[0]["serviceName"].is_null());
    ASSERT_TRUE(json[0]["latencyMs"].is_number());
    EXPECT_GE(json[0]["latencyMs"].get<double>(), 0.0);
    EXPECT_LT(json[0]["latencyMs"].get<double>(), 5000.0);
}

} // namespace
} // namespace wharvel

namespace wharvel {
namespace {

// Ctrl-C cancels the scan: while ports remain to be started the scan fails; once all are
// started the partial results are printed. Either way the exit code says "interrupted".
TEST(ScanCommand, InterruptCancelsTheScan)
{
    const test::SilentPort silent, silent2, silent3;
    const test::Listener listener;
    const auto silentPort = std::to_string(silent.port);
    // Once a probe waits on a silent port, every port before it has been started.
    const auto silentProbeWaits = [&] {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (silent.unansweredAttempts().empty() && silent2.unansweredAttempts().empty() &&
               silent3.unansweredAttempts().empty()) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "no probe ever waited on a silent port";
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
    };
    const auto interruptOnceStarted = [&](pid_t pid) {
        waitUntilScanning(pid);
        silentProbeWaits();
        kill(pid, SIGINT);
    };
    const auto interruptOnceBothStarted = [&](pid_t pid) {
        waitUntilScanning(pid);
        // A probe closes its connection before its outcome is counted: once the listener
        // reads the end of it, the listener's probe is done.
        listener.acceptAndRead();
        silentProbeWaits();
        kill(pid, SIGINT);
    };
    const auto started = std::chrono::steady_clock::now();
    const test::CliRun launching =
        test::runCli({"scan", "127.0.0.1", "--ports",
                      std::to_string(listener.port) + "," + silentPort + "," +
                          std::to_string(silent2.port) + "," + std::to_string(silent3.port),
                      "--timeout", "60", "--concurrency", "2"},
                     interruptOnceStarted);
    EXPECT_EQ(launching.exitCode, 130);
    EXPECT_EQ(launching.out, "");
    EXPECT_NE(launching.err.find("wharvel-cli: scan failed: The scan was cancelled."),
              std::string::npos)
        << launching.err;
    // The first scan's probe of the listener, if it got that far, is over with its program.
    while (listener.hasPendingConnection())
        listener.acceptAndRead();

    const test::CliRun draining = test::runCli({"scan", "127.0.0.1", "--ports",
                                                std::to_string(listener.port) + "," + silentPort,
                                                "--timeout", "60", "--concurrency", "10"},
                                               interruptOnceBothStarted);
    EXPECT_EQ(draining.exitCode, 130);
    EXPECT_NE(draining.out.find(std::to_string(listener.port) + " "), std::string::npos)
        << draining.out;
    EXPECT_NE(draining.out.find("1 open ports found on 127.0.0.1"), std::string::npos);
    EXPECT_NE(draining.err.find(
                  "wharvel-cli: scan cancelled — showing partial results (2 of 2 ports checked)"),
              std::string::npos)
        << draining.err;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 50s);
}

} // namespace
} // namespace wharvel
