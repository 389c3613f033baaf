#pragma once

#include <string>
#include <string_view>

namespace wharvel::cli {

// Makes text from other programs safe to print on a terminal: control characters
// (C0, DEL, C1) become "\xHH", bidirectional overrides "\u202e", a backslash "\\",
// invalid UTF-8 U+FFFD. A hostile name can then neither move the cursor nor forge rows.
std::string escapeForTerminal(std::string_view text);

// Number of terminal columns the (escaped) text takes; one per code point.
std::size_t displayWidth(std::string_view text);

} // namespace wharvel::cli
