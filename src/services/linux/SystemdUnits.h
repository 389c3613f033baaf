// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "services/UnitControlling.h"

namespace wharvel {

// Asks systemd's manager over D-Bus (sd-bus) to stop units and reads their settings: the
// system bus for system units (DBUS_SYSTEM_BUS_ADDRESS when set), the user's own bus for user
// units (DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus). Every call opens a connection
// of its own and closes it, so one instance serves any number of threads.
//
// It never signals a process: stopping a unit is systemd's job (it runs the unit's ExecStop=,
// kills its whole control group and does not start it again), and whether the caller may is
// polkit's decision, which may ask the user through an authentication agent.
class SystemdUnits final : public UnitControlling
{
public:
    struct Options
    {
        // How long a stop may take in all: polkit's prompt, the call and the stop job. Units
        // get 90 s to stop by default (DefaultTimeoutStopSec=) before systemd kills them, so
        // the bound leaves room for that and for someone typing a password.
        std::chrono::milliseconds stopBound = std::chrono::seconds(120);
    };

    SystemdUnits();
    explicit SystemdUnits(Options options);

    // StopUnit(unit, "replace") with interactive authorisation allowed; waits for the stop
    // job's JobRemoved signal (subscribed to before the call, so an early one is not missed)
    // and answers its result. A unit name systemd would refuse is refused before any bus is
    // opened.
    UnitStopOutcome stopUnit(const std::string& unit, UnitScope scope) override;

    // The service's Restart= setting, from the Service interface of the unit's object
    // (GetUnit, or LoadUnit for a unit the manager has not loaded). Nothing for names other
    // than services', or when the bus, the unit or the property cannot be read.
    std::optional<std::string> restartSetting(const std::string& unit, UnitScope scope) override;

    // A name systemd accepts for a unit it can run: "nginx.service", "getty@tty1.service",
    // "session-2.scope"; not a template ("getty@.service"), not an unknown suffix, no
    // characters outside systemd's set, fewer than 256 bytes.
    static bool isValidUnitName(std::string_view name);

private:
    Options m_options;
};

} // namespace wharvel
