// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/PortInfo.h"

namespace wharvel {

// A port as users of fuser and ss write it: ":3000" (TCP and UDP), "3000/tcp" or "3000/udp".
struct PortTarget
{
    std::uint16_t port = 0;
    std::optional<TransportProtocol> protocol; // absent: both

    bool operator==(const PortTarget&) const = default;
};

enum class BareNumber
{
    rejected, // "3000" is no port target (kill reads it as a pid)
    port,     // "3000" is port 3000 over both transports
};

// Nothing for any other text; the port must be 1-65535 in plain decimal digits, and the
// transport name may be in any case.
std::optional<PortTarget> parsePortTarget(std::string_view text,
                                          BareNumber bare = BareNumber::rejected);

bool matchesPortTarget(const PortInfo& port, const PortTarget& target);

// The sockets to show, as the options of ss and lsof choose them. Every part that is set must
// match (they combine with "and"); within the transports, the families and the ports any one
// that is set matches.
struct PortSelection
{
    // TCP listeners and UDP sockets without a peer (ss counts those as listening too).
    bool listening = false;
    bool tcp = false; // neither tcp nor udp: both
    bool udp = false;
    bool ipv4 = false; // neither: both; an IPv4-mapped IPv6 address is IPv6
    bool ipv6 = false;
    std::vector<PortTarget> ports;
    std::optional<std::int32_t> pid; // a socket without a visible process never matches
    // A user name, or a uid in decimal: the socket's owner must have that name or that uid.
    std::optional<std::string> user;

    bool operator==(const PortSelection&) const = default;
};

bool matchesSelection(const PortInfo& port, const PortSelection& selection);

// The records the selection keeps and the search text matches. A search text that reads as a
// port target (":8000", "8000/tcp") selects that port exactly, in list order; any other text
// is a search as filterPorts() does it (sorted by port). An empty text searches nothing.
std::vector<PortInfo> queryPorts(const std::vector<PortInfo>& ports, const PortSelection& selection,
                                 std::string_view searchText = {});

} // namespace wharvel
