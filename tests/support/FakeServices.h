// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "models/PortInfo.h"
#include "services/ConnectionClosing.h"
#include "services/HostnameResolving.h"
#include "services/PortScanning.h"
#include "services/ProcessManaging.h"
#include "services/ProcessReading.h"
#include "services/RemoteScanning.h"

// GoogleMock stand-ins for the service interfaces. The view models call them on pool
// threads; GoogleMock's expectations are thread-safe.
namespace wharvel::test {

class MockPortScanner : public PortScanning
{
public:
    MOCK_METHOD(PortScanOutcome, scanLocalPorts, (), (override));
};

class MockProcessManager : public ProcessManaging, public ProcessStatsReading
{
public:
    MOCK_METHOD(ProcessKillResult, quit,
                (pid_t pid, ProcessStartTime startTime, std::stop_token stop), (override));
    MOCK_METHOD(ProcessKillResult, forceQuit,
                (pid_t pid, ProcessStartTime startTime, std::stop_token stop), (override));
    MOCK_METHOD(std::optional<ProcessKillResult>, checkQuit, (pid_t pid), (const, override));
    MOCK_METHOD(std::optional<ProcessStats>, stats, (pid_t pid), (const, override));
};

class MockProcessReader : public ProcessReading
{
public:
    MOCK_METHOD(std::optional<RunningProcess>, readProcess, (pid_t pid), (const, override));
    MOCK_METHOD(std::optional<std::string>, sandboxAppId, (pid_t pid), (const, override));
    MOCK_METHOD(bool, socketsReadable, (pid_t pid), (const, override));
};

// The start time a fake process with this pid started at: distinct per pid, never 0.
inline ProcessStartTime fakeStartTime(pid_t pid)
{
    return ProcessStartTime{1000 + static_cast<std::uint64_t>(pid)};
}

// A running process as a fake reader gives it: its own thread group, started at
// fakeStartTime(pid).
inline RunningProcess fakeRunningProcess(pid_t pid, std::string name)
{
    RunningProcess process;
    process.id = pid;
    process.name = std::move(name);
    process.uid = 1000;
    process.startTime = fakeStartTime(pid);
    process.threadGroupId = pid;
    return process;
}

class MockRemoteScanner : public RemoteScanning
{
public:
    MOCK_METHOD(RemoteScanOutcome, scan,
                (const ScanConfiguration& configuration, const ScanProgress& progress), (override));
    MOCK_METHOD(void, cancel, (), (override));
};

class MockConnectionCloser : public ConnectionClosing
{
public:
    MOCK_METHOD(bool, mayCloseConnections, (), (const, override));
    MOCK_METHOD(ConnectionCloseResult, checkClose, (const ConnectionEnds& ends), (const, override));
    MOCK_METHOD(ConnectionCloseResult, closeConnection, (const ConnectionEnds& ends), (override));
};

class MockHostnameResolver : public HostnameResolving
{
public:
    MOCK_METHOD(std::optional<std::string>, resolve, (const std::string& address), (override));
};

// A scanner that always finds the same: a list of records, or a failure.
class FixedScanner final : public PortScanning
{
public:
    explicit FixedScanner(PortScanOutcome outcome) : m_outcome(std::move(outcome)) {}
    PortScanOutcome scanLocalPorts() override { return m_outcome; }

private:
    PortScanOutcome m_outcome;
};

// A socket record with the fields tests usually care about.
inline PortInfo makePort(std::int32_t pid, std::string name, std::uint16_t port,
                         std::string localAddress = "0.0.0.0",
                         std::optional<std::string> remoteAddress = std::nullopt,
                         TransportProtocol protocol = TransportProtocol::tcp,
                         SocketState state = SocketState::listen)
{
    PortInfo info;
    info.port = port;
    info.transportProtocol = protocol;
    info.state = remoteAddress ? SocketState::established : state;
    info.localAddress = std::move(localAddress);
    info.remoteAddress = std::move(remoteAddress);
    info.process = PortProcess{pid, name, "/usr/bin/" + name, std::nullopt};
    return info;
}

// A socket whose process cannot be seen: held by `uid` (none: by no user, as a closing
// connection is), told apart by its inode. Connected when a peer is given.
inline PortInfo makeHiddenPort(std::uint64_t inode, std::optional<std::uint32_t> uid,
                               std::optional<std::string> user, std::uint16_t port,
                               std::string localAddress = "0.0.0.0",
                               std::optional<std::string> remoteAddress = std::nullopt,
                               std::optional<std::uint16_t> remotePort = std::nullopt)
{
    PortInfo info;
    info.port = port;
    info.state = remoteAddress ? SocketState::established : SocketState::listen;
    info.localAddress = std::move(localAddress);
    info.remoteAddress = std::move(remoteAddress);
    info.remotePort = remotePort;
    info.uid = uid;
    info.user = std::move(user);
    info.inode = inode;
    return info;
}

} // namespace wharvel::test
