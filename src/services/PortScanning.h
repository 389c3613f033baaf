#pragma once

#include <string_view>
#include <vector>

#include "models/Expected.h"
#include "models/PortInfo.h"

namespace wharvel {

// The local scanner's only error.
enum class PortScanError { failedToListPIDs };

// "Unable to read process information"
std::string_view description(PortScanError error);

using PortScanOutcome = Expected<std::vector<PortInfo>, PortScanError>;

// Takes one snapshot of every TCP and UDP socket of the processes the user may inspect.
// Synchronous and thread-safe: callers on a GUI thread must move the call to a worker.
class PortScanning
{
public:
    virtual ~PortScanning() = default;

    // Records in process-id order, then descriptor order within a process; duplicate ids
    // removed (the first occurrence wins). Fails only when the process list cannot be read.
    virtual PortScanOutcome scanLocalPorts() = 0;
};

} // namespace wharvel
