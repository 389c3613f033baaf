// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>
#include <vector>

#include "models/Expected.h"
#include "models/PortInfo.h"

namespace wharvel {

// Why a local scan gave no list.
enum class PortScanError
{
    failedToListPIDs, // /proc cannot be listed
    // A descriptor table, process or socket table could not be opened for want of file
    // descriptors (EMFILE, ENFILE): the list would have been missing what could not be read.
    outOfDescriptors,
};

// "Unable to read process information", and what kept it from being read.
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
    // when the process list cannot be read, or when this process or the system runs out of
    // file descriptors during the scan.
    virtual PortScanOutcome scanLocalPorts() = 0;
};

} // namespace wharvel
