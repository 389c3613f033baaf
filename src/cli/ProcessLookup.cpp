#include "cli/ProcessLookup.h"

#include "services/linux/ProcFs.h"

namespace wharvel::cli {

std::optional<PortProcess> lookUpProcess(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const detail::ScanFd procRoot = detail::openProcRoot("/proc");
    if (!procRoot)
        return std::nullopt;
    return detail::readProcess(procRoot.get(), pid);
}

} // namespace wharvel::cli
