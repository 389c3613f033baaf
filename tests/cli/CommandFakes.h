// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "models/PortInfo.h"
#include "services/HostnameResolving.h"
#include "services/PortScanning.h"
#include "services/ProcessManaging.h"
#include "services/ProcessReading.h"

// Stand-ins for the services the commands are given, shared by the command tests of this
// folder: they say what a command was asked, and answer what a test needs.
namespace wharvel::test {

// Finds `records`, or fails as a scan without /proc would when `fail` is set.
class FakeScanner final : public PortScanning
{
public:
    std::vector<PortInfo> records;
    bool fail = false;

    PortScanOutcome scanLocalPorts() override
    {
        if (fail)
            return unexpected(PortScanError::failedToListPIDs);
        return records;
    }
};

// Quits nothing; every pid it is asked about is a process, named as `names` says, that started
// at a tick of its own (1000 + pid). The calls note the start time they were given.
class FakeManager final : public ProcessManaging, public ProcessReading
{
public:
    std::map<pid_t, std::string> names;
    // What stands behind a process named by its pid alone.
    std::map<pid_t, ProcessIdentity> identities;

    ProcessKillResult quitResult = ProcessKillResult::terminated;
    ProcessKillResult forceQuitResult = ProcessKillResult::terminated;
    std::optional<ProcessKillResult> checkResult;
    bool readable = true;
    mutable std::vector<std::string> calls;

    static ProcessStartTime startOf(pid_t pid) { return {1000 + static_cast<std::uint64_t>(pid)}; }

    ProcessKillResult quit(pid_t pid, ProcessStartTime start, std::stop_token) override
    {
        calls.push_back("quit " + std::to_string(pid) + checked(pid, start));
        return quitResult;
    }
    ProcessKillResult forceQuit(pid_t pid, ProcessStartTime start, std::stop_token) override
    {
        calls.push_back("forceQuit " + std::to_string(pid) + checked(pid, start));
        return forceQuitResult;
    }
    std::optional<RunningProcess> readProcess(pid_t pid) const override
    {
        RunningProcess process;
        process.id = pid;
        if (const auto name = names.find(pid); name != names.end())
            process.name = name->second;
        process.uid = 1000;
        process.startDate = 1'700'000'000;
        process.startTime = startOf(pid);
        process.threadGroupId = pid;
        return process;
    }
    std::optional<ProcessKillResult> checkQuit(pid_t pid) const override
    {
        calls.push_back("checkQuit " + std::to_string(pid));
        return checkResult;
    }
    std::optional<std::string> sandboxAppId(pid_t) const override { return std::nullopt; }
    std::optional<ProcessIdentity> identity(pid_t pid) const override
    {
        const auto found = identities.find(pid);
        return found != identities.end() ? std::optional(found->second) : std::nullopt;
    }
    bool socketsReadable(pid_t) const override { return readable; }

private:
    static std::string checked(pid_t pid, ProcessStartTime start)
    {
        return start == startOf(pid) ? "" : " with a wrong start time";
    }
};

class FakeResolver final : public HostnameResolving
{
public:
    std::optional<std::string> resolve(const std::string& address) override
    {
        if (address == "192.0.2.10")
            return "db.example";
        return std::nullopt;
    }
};

inline PortInfo record(pid_t pid, std::uint16_t port, std::string name,
                       TransportProtocol protocol = TransportProtocol::tcp,
                       std::optional<std::string> remote = std::nullopt)
{
    return PortInfo{port,
                    protocol,
                    remote ? SocketState::established : SocketState::listen,
                    "127.0.0.1",
                    std::move(remote),
                    PortProcess{pid, std::move(name), "/usr/bin/thing", std::nullopt}};
}

} // namespace wharvel::test
