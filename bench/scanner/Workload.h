// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <vector>

#include <sys/types.h>

namespace wharvel::bench {

// Holds about `sockets` TCP and UDP sockets spread over `processes` child processes:
// listeners on IPv4 and IPv6 loopback, established loopback pairs (both ends), UDP sockets
// bound and UDP sockets connected. Children die with their parent (PR_SET_PDEATHSIG) and are
// killed and reaped when the workload is destroyed.
class Workload
{
public:
    Workload(std::size_t sockets, std::size_t processes);
    ~Workload();
    Workload(const Workload&) = delete;
    Workload& operator=(const Workload&) = delete;

    const std::vector<pid_t>& pids() const { return m_pids; }

private:
    void stop();

    std::vector<pid_t> m_pids;
};

} // namespace wharvel::bench
