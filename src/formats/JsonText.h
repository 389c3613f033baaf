#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// The one JSON escaping policy: every JSON output (wharvel-cli's --json, the window's exports)
// writes its strings through appendJsonString, whether it streams them (the socket list) or
// builds a document first (inspect, scan).
namespace wharvel {

// Appends text as a JSON string literal (quotes included). The result is always valid UTF-8:
// invalid sequences become U+FFFD, and every control character (C0, DEL, C1) as well as
// U+2028 and U+2029 is written as an escape, so the output is safe to print and to embed.
void appendJsonString(std::string& out, std::string_view text);

// The document as indented text (two spaces per level, "key": value), its strings and keys
// written by appendJsonString. No trailing newline.
std::string jsonText(const nlohmann::ordered_json& document);

} // namespace wharvel
