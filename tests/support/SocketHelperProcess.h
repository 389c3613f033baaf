// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

#include "services/linux/UniqueFd.h"

namespace wharvel::test {

// The built socket helper (see SocketHelper.cpp), as an absolute path.
std::string socketHelperPath();

// One running socket helper. Starting it waits for its "ready" line; destroying it kills it
// (and, through PR_SET_PDEATHSIG, any child it forked) and reaps it.
class HelperProcess
{
public:
    // Runs `executable` with argv[0] = argv0 (the executable when empty) and the steps.
    explicit HelperProcess(const std::vector<std::string>& steps,
                           const std::string& executable = socketHelperPath(),
                           const std::string& argv0 = {});
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // The numbers printed by the first line of the given step, e.g. ports("tcp-pair").
    std::vector<std::uint16_t> ports(const std::string& step) const;
    // The first number printed by the step (a pid for "fork").
    int value(const std::string& step) const;

private:
    void stop();

    pid_t m_pid = -1;
    detail::UniqueFd m_stdin; // closing it tells the helper to exit
    std::vector<std::vector<std::string>> m_lines;
};

} // namespace wharvel::test
