// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include "models/SocketState.h"

namespace wharvel::cli {

enum class ColorChoice
{
    automatic,
    always,
    never,
};

// Whether to write colours. `always` and `never` are obeyed; `automatic` colours only a
// terminal, and not when NO_COLOR is set to a non-empty value or TERM is "dumb".
bool wantColor(ColorChoice choice, bool isTerminal, const char* noColor, const char* term);

// Select Graphic Rendition sequences: the colour of a state, and the reset after it.
std::string_view stateColor(SocketState state);
inline constexpr std::string_view colorBold = "\033[1m";
inline constexpr std::string_view colorAdded = "\033[1;32m";
inline constexpr std::string_view colorRemoved = "\033[1;31m";
inline constexpr std::string_view colorFaint = "\033[2m";
inline constexpr std::string_view colorReset = "\033[0m";

} // namespace wharvel::cli
