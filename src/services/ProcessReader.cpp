#include "services/ProcessReader.h"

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
    const std::optional<procfs::StatFields> stat = procfs::readStat(root.get(), pid);
    if (!stat || procfs::isExitedState(stat->state))
        return std::nullopt;
    const std::optional<std::uint32_t> uid = procfs::readUid(root.get(), pid);
    if (!uid)
        return std::nullopt;

    RunningProcess running;
    running.id = process->id;
    running.name = std::move(process->name);
    running.path = std::move(process->path);
    running.uid = *uid;
    running.startDate = procfs::startDate(stat->startTicks);
    return running;
}

std::optional<std::string> ProcessReader::sandboxAppId(pid_t pid) const
{
    const detail::UniqueFd root = procfs::openRoot(m_procRoot);
    if (!root)
        return std::nullopt;
    return procfs::readSandboxAppId(root.get(), pid);
}

bool ProcessReader::socketsReadable(pid_t pid) const
{
    const detail::UniqueFd root = procfs::openRoot(m_procRoot);
    if (!root)
        return true;
    return procfs::descriptorsReadable(root.get(), pid);
}

} // namespace wharvel
