// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewmodels/SocketOwner.h"

#include <unistd.h>

namespace wharvel {

std::uint32_t SocketOwner::viewerUid()
{
    return static_cast<std::uint32_t>(::geteuid());
}

SocketOwner::Kind SocketOwner::kind(std::uint32_t viewer) const
{
    if (!uid)
        return Kind::nobody;
    return *uid == viewer ? Kind::viewer : Kind::otherUser;
}

} // namespace wharvel
