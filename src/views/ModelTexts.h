// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <string_view>

#include "models/SocketState.h"

namespace wharvel {

// The models are plain C++ and name states and services in English; the window shows them in
// the user's language through these.

// "Listen", "Established"... as the window shows them.
QString socketStateText(SocketState state);

// A service name from the well-known ports table. Most are names of protocols and products
// ("SSH", "PostgreSQL"), the same in every language; the few that hold words ("DHCP Server",
// "HTTP Alt") have translations.
QString serviceText(std::string_view name);

} // namespace wharvel
