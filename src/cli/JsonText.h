#pragma once

#include <string>
#include <string_view>

namespace wharvel::cli {

// Appends text as a JSON string literal (quotes included). The result is always valid UTF-8:
// invalid sequences become U+FFFD, and every control character (C0, DEL, C1) as well as
// U+2028 and U+2029 is written as an escape, so the output is safe to print and to embed.
void appendJsonString(std::string& out, std::string_view text);

} // namespace wharvel::cli
