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

// Takes one snapshot of every TCP and UDP socket of the machine, each with its owner and,
// where the user may read it, the process holding it.
// Synchronous and thread-safe: callers on a GUI thread must move the call to a worker.
class PortScanning
{
public:
    virtual ~PortScanning() = default;

    // First the sockets of the processes whose descriptors could be read: in process-id
    // order, then descriptor order within a process, one record per process holding a
    // socket, duplicate ids removed (the first occurrence wins). Then every other socket of
    // the kernel's table, once, without a process, in the order the kernel lists them. Fails
    // only when the process list cannot be read.
    virtual PortScanOutcome scanLocalPorts() = 0;
};

} // namespace wharvel
