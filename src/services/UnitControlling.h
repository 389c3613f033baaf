// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "models/ProcessIdentity.h"

namespace wharvel {

// How asking systemd to stop a unit ended: the result of its stop job as systemd reports it
// ("done", "canceled", "timeout", "failed", "dependency", "skipped"), or why no job ran.
enum class UnitStopResult
{
    done,
    canceled,
    timeout,
    failed,
    dependency,
    skipped,
    accessDenied,   // systemd (its polkit rule) refused the caller
    noSuchUnit,     // the manager does not know the unit
    busUnavailable, // the manager's bus could not be reached
    error,          // any other D-Bus error; `detail` holds its name and message
};

struct UnitStopOutcome
{
    UnitStopResult result = UnitStopResult::error;
    std::string detail;
};

// Talks to systemd's manager over D-Bus (the system bus, or the user's own bus for user
// units). Synchronous; callers on a GUI thread move the call to a worker.
class UnitControlling
{
public:
    virtual ~UnitControlling() = default;
    // StopUnit(unit, "replace") with interactive authorisation allowed, then waits for the
    // job's JobRemoved signal.
    virtual UnitStopOutcome stopUnit(const std::string& unit, UnitScope scope) = 0;
    // The service's Restart= setting ("no", "on-failure", "always", ...), when readable.
    virtual std::optional<std::string> restartSetting(const std::string& unit, UnitScope scope) = 0;
};

} // namespace wharvel
