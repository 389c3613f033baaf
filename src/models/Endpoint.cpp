// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/Endpoint.h"

namespace wharvel {

std::string endpointText(std::string_view address, std::uint16_t port)
{
    std::string text;
    text.reserve(address.size() + 8);
    const bool bracketed = address.find(':') != std::string_view::npos;
    if (bracketed)
        text += '[';
    text += address;
    if (bracketed)
        text += ']';
    text += ':';
    text += std::to_string(port);
    return text;
}

} // namespace wharvel
