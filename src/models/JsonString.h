// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace wharvel {

// The one JSON string escaping policy of the project: wharvel-cli's --json output and the
// privileged helper's answers both write their strings through it.
//
// Appends text as a JSON string literal (quotes included). The result is always valid UTF-8:
// invalid sequences become U+FFFD, and every control character (C0, DEL, C1) as well as
// U+2028 and U+2029 is written as an escape, so the output is safe to print and to embed.
void appendJsonString(std::string& out, std::string_view text);

} // namespace wharvel
