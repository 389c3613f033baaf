// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/ProcessReader.h"

#include "services/ProcessIdentityCache.h"
#include "services/linux/Cgroups.h"
#include "services/linux/ProcFs.h"

namespace wharvel {

ProcessReader::ProcessReader(std::string procRoot) : m_procRoot(std::move(procRoot)) {}

std::optional<RunningProcess> ProcessReader::readProcess(pid_t pid) const
{
    if (pid <= 0)
        return std::nullopt;
    const detail::UniqueFd root = procfs::openRoot(m_procRoot);
    if (!root)
        return std::nullopt;
    std::optional<PortProcess> process = procfs::readProcess(root.get(), pid);
    if (!process)
        return std::nullopt;
    const std::optional<procfs::TaskIdentity> identity = procfs::readIdentity(root.get(), pid);
    if (!identity || procfs::isExitedState(identity->stat.state))
        return std::nullopt;

    RunningProcess running;
    running.id = process->id;
    running.name = std::move(process->name);
    running.path = std::move(process->path);
    running.uid = identity->uid;
    running.startDate = procfs::startDate(identity->stat.startTicks);
    running.startTime = ProcessStartTime{identity->stat.startTicks};
    running.threadGroupId = identity->threadGroupId;
    running.isKernelThread = procfs::isKernelThread(identity->stat);
    return running;
}

std::optional<std::string> ProcessReader::sandboxAppId(pid_t pid) const
{
    const detail::UniqueFd root = procfs::openRoot(m_procRoot);
    if (!root)
        return std::nullopt;
    const std::optional<std::string> cgroups = procfs::readProcessFile(root.get(), pid, "cgroup");
    return cgroups ? cgroups::parse(*cgroups).sandboxApp : std::nullopt;
}

std::optional<ProcessIdentity> ProcessReader::identity(pid_t pid) const
{
    if (pid <= 0)
        return std::nullopt;
    const detail::UniqueFd root = procfs::openRoot(m_procRoot);
    if (!root)
        return std::nullopt;
    procfs::StatFields stat;
    const std::optional<PortProcess> process = procfs::readProcess(root.get(), pid, nullptr, &stat);
    if (!process)
        return std::nullopt;
    // The same reading a scan makes, through a cache that lives for this one look-up.
    ProcessIdentityCache cache;
    const ProcessIdentityCache::Scan scan(&cache);
    const std::optional<ProcessIdentityCache::Entry> entry =
        scan.lookUp(root.get(), *process, stat, std::nullopt);
    if (!entry || !entry->identity)
        return std::nullopt;
    return *entry->identity;
}

bool ProcessReader::socketsReadable(pid_t pid) const
{
    const detail::UniqueFd root = procfs::openRoot(m_procRoot);
    if (!root)
        return true;
    return procfs::descriptorsReadable(root.get(), pid);
}

} // namespace wharvel
