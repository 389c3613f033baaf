#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "models/JsonString.h"

// The one JSON escaping policy of wharvel-cli: every --json output writes its strings through
// appendJsonString, whether it streams them (list) or builds a document first (inspect, scan).
namespace wharvel::cli {

using wharvel::appendJsonString;

// The document as indented text (two spaces per level, "key": value), its strings and keys
// written by appendJsonString. No trailing newline.
std::string jsonText(const nlohmann::ordered_json& document);

} // namespace wharvel::cli
