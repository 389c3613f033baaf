// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/ConnectionClosing.h"
#include "services/PortScanning.h"
#include "services/ProcessManaging.h"
#include "services/RemoteScanning.h"

namespace wharvel {

std::string_view description(PortScanError error)
{
    switch (error) {
    case PortScanError::failedToListPIDs:
        break;
    case PortScanError::outOfDescriptors:
        return "Unable to read process information: too many open files";
    }
    return "Unable to read process information";
}

std::string_view description(RemoteScanError error)
{
    switch (error) {
    case RemoteScanError::cancelled:
        break;
    case RemoteScanError::cannotResolveHost:
        return "Cannot resolve the host.";
    case RemoteScanError::outOfResources:
        return "This computer ran out of file descriptors or local ports for new connections.";
    }
    return "The scan was cancelled.";
}

std::string description(RemoteScanError error, std::string_view host)
{
    if (error == RemoteScanError::cannotResolveHost)
        return "Cannot resolve host " + std::string(host);
    return std::string(description(error));
}

std::string_view rawValue(ProcessKillResult result)
{
    switch (result) {
    case ProcessKillResult::terminated:
        return "terminated";
    case ProcessKillResult::requiresForceQuit:
        return "requiresForceQuit";
    case ProcessKillResult::permissionDenied:
        return "permissionDenied";
    case ProcessKillResult::notFound:
        break;
    case ProcessKillResult::pidReused:
        return "pidReused";
    case ProcessKillResult::threadId:
        return "threadId";
    case ProcessKillResult::kernelThread:
        return "kernelThread";
    }
    return "notFound";
}

std::string_view rawValue(ConnectionCloseResult result)
{
    switch (result) {
    case ConnectionCloseResult::closed:
        return "closed";
    case ConnectionCloseResult::notFound:
        break;
    case ConnectionCloseResult::listening:
        return "listening";
    case ConnectionCloseResult::udp:
        return "udp";
    case ConnectionCloseResult::permissionDenied:
        return "permissionDenied";
    case ConnectionCloseResult::unsupported:
        return "unsupported";
    case ConnectionCloseResult::failed:
        return "failed";
    }
    return "notFound";
}

} // namespace wharvel
