// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "models/Expected.h"
#include "models/ScanConfiguration.h"
#include "models/ScanResult.h"

namespace wharvel {

// Why a remote scan gave no results.
enum class RemoteScanError
{
    cancelled,         // cancelled while probes were still being started
    cannotResolveHost, // the name (or address text) gives no address to probe
    // This machine ran out of descriptors, local ports or memory while nothing of the scan's
    // own was in flight to free any: waiting could not help, and every later port would have
    // been reported closed without being probed.
    outOfResources,
};

std::string_view description(RemoteScanError error);
// The same, naming the host where that helps: "Cannot resolve host example.invalid: ...".
// The host is inserted as given; callers escape it for where they show it.
std::string description(RemoteScanError error, std::string_view host);

using RemoteScanOutcome = Expected<std::vector<ScanResult>, RemoteScanError>;

// (completed, total), once per finished probe, on the scanning thread.
using ScanProgress = std::function<void(std::int64_t completed, std::int64_t total)>;

// TCP connect scans of a host.
class RemoteScanning
{
public:
    virtual ~RemoteScanning() = default;

    // Blocks until the scan ends; run it off the GUI thread. Starting a scan cancels the
    // one running. Returns one result per port (per port and address when the configuration
    // asks for each address), sorted by port, or an error: a host that does not resolve to
    // an address of the chosen family, a cancel, or a local shortage that could not be
    // waited out.
    virtual RemoteScanOutcome scan(const ScanConfiguration& configuration,
                                   const ScanProgress& progress) = 0;

    // Cancels the running scan, if any. Thread-safe, returns at once.
    virtual void cancel() = 0;
};

} // namespace wharvel
