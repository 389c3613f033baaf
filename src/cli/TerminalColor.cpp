// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TerminalColor.h"

#include <cstring>

namespace wharvel::cli {

bool wantColor(ColorChoice choice, bool isTerminal, const char* noColor, const char* term)
{
    switch (choice) {
    case ColorChoice::always:
        return true;
    case ColorChoice::never:
        return false;
    case ColorChoice::automatic:
        break;
    }
    // NO_COLOR asks for no colour whatever its value, but an empty value counts as unset.
    if (noColor && *noColor)
        return false;
    if (term && std::strcmp(term, "dumb") == 0)
        return false;
    return isTerminal;
}

std::string_view stateColor(SocketState state)
{
    // The window's status colours, in the terminal's own palette.
    switch (statusColor(state)) {
    case StatusColor::green:
        return "\033[32m";
    case StatusColor::orange:
        return "\033[33m";
    case StatusColor::gray:
        break;
    }
    return colorFaint;
}

} // namespace wharvel::cli
