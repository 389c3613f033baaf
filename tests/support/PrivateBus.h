// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/ForkedChild.h"

namespace wharvel::test {

// A D-Bus daemon of the test's own (dbus-daemon, a child of the test), listening on a socket in
// a temporary folder and letting any client own any name: it stands in for the system bus or
// a user's session bus. Killed, and its folder removed, when the object goes.
class PrivateBus
{
public:
    // Throws std::runtime_error when the daemon does not start.
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // "unix:path=...": what DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS take.
    const std::string& address() const { return m_address; }

    // An address in the same folder where nothing listens.
    std::string deadAddress() const;

    // Kills the daemon now: every connection to it breaks.
    void stop();

private:
    std::filesystem::path m_folder;
    std::unique_ptr<ForkedChild> m_daemon;
    std::string m_address;
};

// The next line a child writes to its report pipe, without the newline; `pending` keeps what
// was read past it. Nothing when the child exits or `bound` passes first.
std::optional<std::string> receiveLine(ForkedChild& child, std::string& pending,
                                       std::chrono::milliseconds bound = std::chrono::seconds(20));

} // namespace wharvel::test
