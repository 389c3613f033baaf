// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <sys/types.h>

#include "models/ProcessIdentity.h"
#include "models/SharedValue.h"

namespace wharvel {

// The process that owns a socket.
struct PortProcess
{
    std::int32_t id = 0;             // the pid
    std::string name;                // short name; may be empty
    std::optional<std::string> path; // executable path, when the system gives one
    std::optional<std::string> user; // never filled by the scanner
    // The unit, container and application behind the process, when the scanner read them.
    SharedValue<ProcessIdentity> identity{};

    bool operator==(const PortProcess&) const = default;
};

} // namespace wharvel

template <> struct std::hash<wharvel::PortProcess>
{
    std::size_t operator()(const wharvel::PortProcess& p) const noexcept;
};
