// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/PortRanges.h"

#include <bitset>
#include <charconv>

namespace wharvel::cli {

namespace {

std::string_view trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A decimal port number, digits only: no sign, no spaces, no hexadecimal.
Expected<std::uint16_t, std::string> parsePort(std::string_view text, std::string_view item)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on "..." + string.
        std::string message(1, '"');
        message.append(item).append("\" is not a port or a range such as 1-1024");
        return unexpected(std::move(message));
    }
    unsigned long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > 65535)
        return unexpected(std::string("port ").append(text).append(" is outside 0-65535"));
    return static_cast<std::uint16_t>(value);
}

} // namespace

Expected<std::vector<std::uint16_t>, std::string> parsePortRanges(std::string_view text)
{
    std::vector<std::uint16_t> ports;
    std::bitset<65536> seen;
    if (trim(text).empty())
        return unexpected(std::string("the port list is empty"));
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item =
            trim(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
        if (item.empty())
            return unexpected(std::string("the port list has an empty item"));
        const std::size_t dash = item.find('-');
        const auto first = parsePort(trim(item.substr(0, dash)), item);
        if (!first)
            return unexpected(first.error());
        std::uint16_t last = *first;
        if (dash != std::string_view::npos) {
            const auto end = parsePort(trim(item.substr(dash + 1)), item);
            if (!end)
                return unexpected(end.error());
            if (*end < *first)
                return unexpected(
                    std::string("range ").append(item).append(" ends before it starts"));
            last = *end;
        }
        for (std::uint32_t port = *first; port <= last; ++port) {
            if (!seen.test(port)) {
                seen.set(port);
                ports.push_back(static_cast<std::uint16_t>(port));
            }
        }
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return ports;
}

} // namespace wharvel::cli
