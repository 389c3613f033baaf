// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace wharvel {

// Decodes one code point at text[pos] and advances pos. Malformed or truncated
// sequences, overlong forms and surrogates decode as U+FFFD and advance one byte.
char32_t decodeUtf8(std::string_view text, std::size_t& pos);

void appendUtf8(std::string& out, char32_t codePoint);

// The text with every invalid sequence replaced by U+FFFD.
std::string toValidUtf8(std::string_view text);

} // namespace wharvel
