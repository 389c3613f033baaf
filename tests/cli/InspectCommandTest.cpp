// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/InspectCommand.h"

#include <chrono>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/CommandFakes.h"
#include "services/ProcessManager.h"
#include "services/ProcessReader.h"
#include "support/ChildProcess.h"

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;
using namespace wharvel;
using namespace wharvel::cli;
using wharvel::test::ChildProcess;
using wharvel::test::FakeManager;
using wharvel::test::FakeResolver;
using wharvel::test::FakeScanner;
using wharvel::test::record;

namespace {

TEST(InspectCommand, ProcessWhoseSocketsCannotBeReadSaysSo)
{
    ChildProcess child;
    FakeScanner scanner;
    FakeManager processes;
    processes.readable = false;
    const ProcessManager stats;
    FakeResolver resolver;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runInspect(InspectOptions{child.pid(), false, 10ms}, scanner, stats, processes,
                         resolver, out, err),
              3);
    EXPECT_EQ(out.str(), "");
    EXPECT_THAT(err.str(), HasSubstr("cannot read the sockets of Unknown Process (pid " +
                                     std::to_string(child.pid()) + ", user "));
    EXPECT_THAT(err.str(), HasSubstr("): permission denied"));

    // Sockets that were read are shown, whatever the check would say.
    scanner.records = {record(child.pid(), 5432, "postgres")};
    out.str("");
    EXPECT_EQ(runInspect(InspectOptions{child.pid(), false, 10ms}, scanner, stats, processes,
                         resolver, out, err),
              0);
    EXPECT_THAT(out.str(), HasSubstr("Connections (1)\n"));
}

struct InspectRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

InspectRun inspect(pid_t pid, bool json, PortScanning& scanner)
{
    const ProcessManager manager;
    FakeResolver resolver;
    std::ostringstream out;
    std::ostringstream err;
    InspectRun run;
    run.exitCode = runInspect(InspectOptions{pid, json, 50ms}, scanner, manager, ProcessReader(),
                              resolver, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

TEST(InspectCommand, ShowsFiguresSocketsServicesAndPeerNames)
{
    ChildProcess child;
    FakeScanner scanner;
    scanner.records = {
        record(child.pid(), 5432, "postgres"),
        record(child.pid(), 5432, "postgres", TransportProtocol::tcp, "192.0.2.10"),
        record(child.pid(), 40000, "postgres", TransportProtocol::udp, "192.0.2.11"),
        record(child.pid() + 1, 22, "someone else"),
    };
    const InspectRun text = inspect(child.pid(), false, scanner);
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_THAT(text.out, HasSubstr("Name      postgres\n"));
    EXPECT_THAT(text.out, HasSubstr("PID       " + std::to_string(child.pid()) + "\n"));
    EXPECT_THAT(text.out, HasSubstr("Uptime    0m\n"));
    EXPECT_THAT(text.out, testing::ContainsRegex("Memory    [0-9.]+ (KB|MB)\n"));
    EXPECT_THAT(text.out, testing::ContainsRegex("CPU       [0-9]+\\.[0-9]%\n"));
    EXPECT_THAT(text.out, HasSubstr("Connections (3)\n"));
    EXPECT_THAT(text.out, testing::ContainsRegex(":5432 +TCP +PostgreSQL +Listen\n"));
    EXPECT_THAT(text.out, testing::ContainsRegex(
                              ":5432 +TCP +PostgreSQL +Established +192.0.2.10  db.example\n"));
    EXPECT_THAT(text.out, testing::ContainsRegex(":40000 +UDP +Established +192.0.2.11\n"));
    EXPECT_THAT(text.out, Not(HasSubstr("SSH")));

    const InspectRun json = inspect(child.pid(), true, scanner);
    ASSERT_EQ(json.exitCode, 0);
    const auto document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["pid"], child.pid());
    EXPECT_EQ(document["name"], "postgres");
    EXPECT_GT(document["memoryBytes"].get<std::uint64_t>(), 0u);
    EXPECT_GE(document["cpuPercent"].get<double>(), 0.0);
    EXPECT_LE(document["cpuPercent"].get<double>(), 100.0);
    ASSERT_EQ(document["connections"].size(), 3u);
    EXPECT_EQ(document["connections"][1]["hostname"], "db.example");
    EXPECT_EQ(document["connections"][1]["service"], "PostgreSQL");
    EXPECT_TRUE(document["connections"][2]["hostname"].is_null());
}

TEST(InspectCommand, ProcessWithoutSocketsAndMissingProcess)
{
    FakeScanner scanner;
    {
        ChildProcess child;
        const InspectRun run = inspect(child.pid(), false, scanner);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_THAT(run.out, HasSubstr("Connections (0)\n  No open connections\n"));
    }
    pid_t gone;
    {
        ChildProcess child(ChildProcess::OnTerm::exit, ChildProcess::Then::exitAtOnce);
        gone = child.pid();
        child.wait();
    }
    const InspectRun missing = inspect(gone, false, scanner);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.err, HasSubstr("wharvel-cli: no process with pid"));
}

} // namespace
