// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

namespace wharvel {

// Reverse-DNS names of numeric addresses.
class HostnameResolving
{
public:
    virtual ~HostnameResolving() = default;

    // The host name of a numeric IPv4/IPv6 address, or nothing. May block on a DNS
    // look-up: never call it on the GUI thread. Thread-safe.
    virtual std::optional<std::string> resolve(const std::string& address) = 0;
};

} // namespace wharvel
