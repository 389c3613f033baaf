// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "models/PortInfo.h"

namespace wharvel {

// Whether a socket record has a connection that "Close Connection" (`wharvel-cli close`, the
// window's menus and inspector) can close. Only a TCP socket with a peer has one: closing
// resets it and leaves the process running. A listener, or a TCP socket with no peer yet or
// any more, has nobody to disconnect; UDP has no connection at all.
enum class Closability
{
    closable,
    noPeer, // TCP, but listening or without a remote end
    udp,
};

// The one rule every surface asks, so that what the window offers and what the terminal tool
// looks up for closing cannot drift apart.
Closability connectionClosability(const PortInfo& record);

inline bool isClosableConnection(const PortInfo& record)
{
    return connectionClosability(record) == Closability::closable;
}

} // namespace wharvel
