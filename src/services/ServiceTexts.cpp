#include "services/PortScanning.h"
#include "services/ProcessManaging.h"
#include "services/RemoteScanning.h"

namespace wharvel {

std::string_view description(PortScanError)
{
    return "Unable to read process information";
}

std::string_view description(RemoteScanError)
{
    return "The scan was cancelled.";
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

} // namespace wharvel
