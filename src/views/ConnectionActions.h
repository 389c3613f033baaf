// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "models/PortInfo.h"

class QWidget;

namespace wharvel {

// Closing one connection, as the screen's view model offers it.
struct ConnectionActions
{
    // Why this record's connection cannot be closed; nothing when it can.
    std::function<std::optional<QString>(const PortInfo&)> blocker;
    // The confirmation's question, naming both ends.
    std::function<QString(const PortInfo&)> question;
    std::function<void(const PortInfo&)> close;
};

// Asks (window-modal, without blocking) whether to close the connection, and closes it on
// "Close Connection". Connected TCP sockets only; the caller checked the blocker.
void confirmCloseConnection(QWidget* parent, const PortInfo& port,
                            const ConnectionActions& actions);

} // namespace wharvel
