// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "services/HostnameResolving.h"

namespace wharvel {

// Reverse-DNS names of numeric peer addresses, with a memory of the names found.
//
// Only IPv4 and IPv6 literals are looked up (a zone suffix such as "%eth0" is not a
// literal), never "127.0.0.1" or "::1". Found names are cached for the life of the
// resolver; failures are not, so the next call asks again. Thread-safe: the cache is
// locked only around its reads and writes, never across a look-up, so two calls for the
// same uncached address may both look it up.
class HostnameResolver final : public HostnameResolving
{
public:
    // Blocking reverse look-up of a numeric address: a name, or nothing.
    using ReverseLookup = std::function<std::optional<std::string>(const std::string& address)>;

    explicit HostnameResolver(ReverseLookup lookup = systemReverseLookup);

    std::optional<std::string> resolve(const std::string& address) override;

    // getaddrinfo(AI_NUMERICHOST), then getnameinfo(NI_NAMEREQD) on its first entry; a
    // name that merely repeats the address counts as none.
    static std::optional<std::string> systemReverseLookup(const std::string& address);

    // True for a text that inet_pton reads as IPv4 or IPv6.
    static bool isAddressLiteral(const std::string& address);

private:
    ReverseLookup m_lookup;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::string> m_cache;
};

} // namespace wharvel
