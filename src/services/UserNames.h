// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace wharvel {

// The login name of a uid from the user database (getpwuid_r, so any thread may call it);
// nothing when the uid has no entry. Each call asks the database afresh: callers that need
// many names look each uid up once.
std::optional<std::string> userName(std::uint32_t uid);

} // namespace wharvel
