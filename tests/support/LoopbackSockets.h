// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "services/linux/UniqueFd.h"

namespace wharvel::test {

// Small blocking socket helpers for tests inside a network namespace. Each returns an invalid
// descriptor (or 0 for a port) on failure.
detail::UniqueFd listenOn(const std::string& address, int type = 1 /* SOCK_STREAM */);
std::uint16_t localPortOf(int fd);
detail::UniqueFd connectTo(const std::string& address, std::uint16_t port);
detail::UniqueFd acceptFrom(int listener);
bool sendAll(int fd, std::size_t bytes, char fill = 'x');
// Reads exactly `bytes`; false on an error or an early end.
bool receiveAll(int fd, std::size_t bytes);

} // namespace wharvel::test
