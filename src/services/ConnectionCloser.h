// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "services/ConnectionClosing.h"

namespace wharvel {

// Closes connections through sock_diag's SOCK_DESTROY, as `ss -K` does. Stateless.
class ConnectionCloser final : public ConnectionClosing
{
public:
    bool mayCloseConnections() const override;
    ConnectionCloseResult checkClose(const ConnectionEnds& ends) const override;
    ConnectionCloseResult closeConnection(const ConnectionEnds& ends) override;
};

} // namespace wharvel
