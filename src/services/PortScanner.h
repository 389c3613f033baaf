// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

#include "services/PortScanning.h"

namespace wharvel {

class ContainerDirectory;
class ProcessIdentityCache;

// Where a scan takes the kernel's socket table from.
enum class SocketTableSource
{
    automatic, // netlink sock_diag, and /proc/net/{tcp,tcp6,udp,udp6} for any part it refuses
    netlink,   // netlink only; a refused part contributes nothing
    procNet,   // /proc/net only
};

struct PortScannerOptions
{
    std::string procRoot = "/proc";
    SocketTableSource socketTable = SocketTableSource::automatic;
    unsigned threads = 0; // per-process readers; 0 means one per core, at most 4
    // Whether TCP records carry their byte counters and RTT. Only netlink gives them; the
    // /proc/net fallback never does.
    bool traffic = true;
    // Whether the sockets of every network namespace a process holds are listed too, not only
    // those of the caller's own: containers' and `ip netns` namespaces' own sockets. Each
    // namespace costs one more table read (one sock_diag dump per table part), on a thread
    // that enters it with setns; only root may enter them, and one that cannot be entered is
    // left out. Such records carry PortInfo::netns.
    bool allNamespaces = false;
    // Whether processes carry their identity (unit, container, sandboxed application, role) and
    // forwarders' sockets the container they publish for. Off, a scan reads nothing more
    // than names and paths.
    bool identity = true;
    // Where the names of containers and the ports they publish come from; none when null.
    std::shared_ptr<ContainerDirectory> containers{};
};

// Enumerates the sockets of every process through /proc and the kernel's socket table.
// Every call is a fresh scan of the sockets, and calls may run at the same time. The one thing
// kept between calls is the identity of each process (read once per pid and start time), which
// copies of a scanner share.
class PortScanner final : public PortScanning
{
public:
    PortScanner();
    explicit PortScanner(PortScannerOptions options);

    PortScanOutcome scanLocalPorts() override;

private:
    PortScannerOptions m_options;
    std::shared_ptr<ProcessIdentityCache> m_identities; // null when identities are off
};

} // namespace wharvel
