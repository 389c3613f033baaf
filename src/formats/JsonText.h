// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "formats/JsonString.h"

// JSON documents as the project prints them: wharvel-cli's --json and the window's exports
// write them through jsonText, their strings through appendJsonString.
namespace wharvel {

// The document as indented text (two spaces per level, "key": value), its strings and keys
// written by appendJsonString. No trailing newline.
std::string jsonText(const nlohmann::ordered_json& document);

} // namespace wharvel
