// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/PortSelection.h"

#include <algorithm>
#include <charconv>

#include "models/PortFiltering.h"

namespace wharvel {

namespace {

// Plain decimal digits only: no sign, no blanks, no leading "+".
template <typename Int> std::optional<Int> parseDecimal(std::string_view text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    Int value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::uint16_t> parsePort(std::string_view text)
{
    const auto port = parseDecimal<std::uint16_t>(text);
    if (!port || *port == 0)
        return std::nullopt;
    return port;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

bool isIpv6(const PortInfo& port)
{
    return port.localAddress.find(':') != std::string::npos;
}

} // namespace

std::optional<PortTarget> parsePortTarget(std::string_view text, BareNumber bare)
{
    if (text.starts_with(':')) {
        if (const auto port = parsePort(text.substr(1)))
            return PortTarget{*port, std::nullopt};
        return std::nullopt;
    }
    if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
        const auto port = parsePort(text.substr(0, slash));
        const std::string_view protocol = text.substr(slash + 1);
        if (!port)
            return std::nullopt;
        if (equalsIgnoringAsciiCase(protocol, "tcp"))
            return PortTarget{*port, TransportProtocol::tcp};
        if (equalsIgnoringAsciiCase(protocol, "udp"))
            return PortTarget{*port, TransportProtocol::udp};
        return std::nullopt;
    }
    if (bare == BareNumber::port) {
        if (const auto port = parsePort(text))
            return PortTarget{*port, std::nullopt};
    }
    return std::nullopt;
}

bool matchesPortTarget(const PortInfo& port, const PortTarget& target)
{
    return port.port == target.port &&
           (!target.protocol || port.transportProtocol == *target.protocol);
}

bool matchesSelection(const PortInfo& port, const PortSelection& selection)
{
    if (selection.listening) {
        const bool listening = port.transportProtocol == TransportProtocol::tcp
                                   ? port.state == SocketState::listen
                                   : !port.remoteAddress;
        if (!listening)
            return false;
    }
    if (selection.tcp != selection.udp &&
        (port.transportProtocol == TransportProtocol::tcp) != selection.tcp)
        return false;
    if (selection.ipv4 != selection.ipv6 && isIpv6(port) != selection.ipv6)
        return false;
    if (!selection.ports.empty() &&
        std::none_of(selection.ports.begin(), selection.ports.end(),
                     [&](const PortTarget& target) { return matchesPortTarget(port, target); }))
        return false;
    if (selection.pid && (!port.process || port.process->id != *selection.pid))
        return false;
    if (selection.user) {
        const bool byName = port.user && *port.user == *selection.user;
        const auto uid = parseDecimal<std::uint32_t>(*selection.user);
        const bool byUid = uid && port.uid && *port.uid == *uid;
        if (!byName && !byUid)
            return false;
    }
    return true;
}

std::vector<PortInfo> queryPorts(const std::vector<PortInfo>& ports, const PortSelection& selection,
                                 std::string_view searchText)
{
    const std::optional<PortTarget> target = parsePortTarget(searchText);
    if (selection == PortSelection{} && !target)
        return filterPorts(ports, searchText);
    std::vector<PortInfo> kept;
    for (const PortInfo& p : ports) {
        if (matchesSelection(p, selection) && (!target || matchesPortTarget(p, *target)))
            kept.push_back(p);
    }
    if (target || searchText.empty())
        return kept;
    return filterPorts(kept, searchText);
}

} // namespace wharvel
