// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "services/ProcessReading.h"

namespace wharvel {

// Reads processes from /proc. Holds only the root folder's path: any number of instances may
// be used from any number of threads.
class ProcessReader final : public ProcessReading
{
public:
    // `procRoot` is where /proc is read; tests point it at a folder laid out like /proc.
    explicit ProcessReader(std::string procRoot = "/proc");

    // Name and path as the scanner reads them, the real uid and thread group from
    // /proc/<pid>/status, and the start time and kernel-thread flag from /proc/<pid>/stat.
    std::optional<RunningProcess> readProcess(pid_t pid) const override;

    // From the systemd scope in /proc/<pid>/cgroup.
    std::optional<std::string> sandboxAppId(pid_t pid) const override;
    std::optional<ProcessIdentity> identity(pid_t pid) const override;

    // Opens /proc/<pid>/fd.
    bool socketsReadable(pid_t pid) const override;

private:
    std::string m_procRoot;
};

} // namespace wharvel
