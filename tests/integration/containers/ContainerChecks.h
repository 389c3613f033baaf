// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

namespace wharvel::test {

// Whether the Docker engine says the container runs; nothing when it does not answer or
// knows no such container. Asked through the engine's API, as Wharvel asks it.
std::optional<bool> containerRunning(const std::string& id);

} // namespace wharvel::test
