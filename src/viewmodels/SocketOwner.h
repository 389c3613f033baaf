// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/PortInfo.h"

namespace wharvel {

// Who holds a socket whose process cannot be seen, as the user running the program sees it.
struct SocketOwner
{
    enum class Kind
    {
        otherUser, // another user's process: only an administrator may read it
        viewer,    // one of the viewer's own processes that does not let itself be read
        nobody,    // no process at all: a closing connection or a pending connection request
    };

    std::optional<std::uint32_t> uid;
    std::optional<std::string> user;

    static SocketOwner of(const PortInfo& port) { return {port.uid, port.user}; }
    // The effective uid of this process: what decides which descriptor tables it may read.
    static std::uint32_t viewerUid();

    Kind kind(std::uint32_t viewer) const;

    bool operator==(const SocketOwner&) const = default;
};

} // namespace wharvel
