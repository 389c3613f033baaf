// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace wharvel {

// The one JSON string escaping policy of the project. Every JSON text we write puts its
// strings through it: wharvel-cli's --json output, the window's exports, and the lines of the
// privileged helper's protocol (the window's requests, the helper's greeting), so a hostile
// process name reads the same, and safely, everywhere.
//
// Appends text as a JSON string literal (quotes included). The result is always valid UTF-8:
// invalid sequences become U+FFFD, and every control character (C0, DEL, C1) as well as
// U+2028 and U+2029 is written as an escape, so the output is safe to print and to embed.
void appendJsonString(std::string& out, std::string_view text);

} // namespace wharvel
