// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/ForkedChild.h"

namespace wharvel::test {

// The stand-in for systemd's manager (programs/FakeSystemd.py, under /usr/bin/python3 with
// python3-dbus) on a bus the test runs: it owns org.freedesktop.systemd1, answers StopUnit
// with a job and ends the job as told, and serves units' Restart=. It records every call it
// gets. Killed when the object goes.
class FakeSystemd
{
public:
    struct Unit
    {
        explicit Unit(std::string unitName, std::string stopBehaviour = "done")
            : name(std::move(unitName)), behaviour(std::move(stopBehaviour))
        {}
        Unit& withRestart(std::string setting)
        {
            restart = std::move(setting);
            return *this;
        }
        Unit& notLoaded()
        {
            loaded = false;
            return *this;
        }

        std::string name;
        // How StopUnit goes for it: a job result ("done", "failed", ...), "silent" (the job
        // never ends), "access-denied", "interactive-required" or "masked"; a result may
        // carry "+early", "+decoy" or "+forged" (the script says what each does).
        std::string behaviour;
        std::optional<std::string> restart; // its Restart=; without one it is no service
        bool loaded = true;                 // false: GetUnit does not know it, LoadUnit does
    };

    // Throws std::runtime_error when the stand-in does not come up on the bus.
    FakeSystemd(const std::string& busAddress, const std::vector<Unit>& units);

    // Every call received so far, oldest first, one line each: "StopUnit <unit> <mode>
    // interactive=<0|1>", "GetUnit <unit>", "LoadUnit <unit>", "Get <unit> <interface>
    // <property>". The stand-in writes a call's line before it answers, so a call that has
    // returned is here.
    std::vector<std::string> calls();

    // Waits until it has received `count` calls in all; false when it exits or `bound`
    // passes first (a hang guard, not a timing claim).
    bool waitForCalls(std::size_t count,
                      std::chrono::milliseconds bound = std::chrono::seconds(20));

private:
    ForkedChild m_process;
    std::string m_pending;
    std::vector<std::string> m_calls;
};

} // namespace wharvel::test
