#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "models/Expected.h"
#include "models/ScanConfiguration.h"
#include "models/ScanResult.h"

namespace wharvel {

// The only error a remote scan produces itself: it was cancelled while probes were
// still being started.
enum class RemoteScanError { cancelled };

std::string_view description(RemoteScanError error);

using RemoteScanOutcome = Expected<std::vector<ScanResult>, RemoteScanError>;

// (completed, total), once per finished probe, on the scanning thread.
using ScanProgress = std::function<void(std::int64_t completed, std::int64_t total)>;

// TCP connect scans of a host.
class RemoteScanning
{
public:
    virtual ~RemoteScanning() = default;

    // Blocks until the scan ends; run it off the GUI thread. Starting a scan cancels the
    // one running. Returns one result per port, sorted by port.
    virtual RemoteScanOutcome scan(const ScanConfiguration& configuration,
                                   const ScanProgress& progress) = 0;

    // Cancels the running scan, if any. Thread-safe, returns at once.
    virtual void cancel() = 0;
};

} // namespace wharvel
