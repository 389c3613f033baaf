// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/HostnameResolver.h"

#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace wharvel {

HostnameResolver::HostnameResolver(ReverseLookup lookup) : m_lookup(std::move(lookup)) {}

bool HostnameResolver::isAddressLiteral(const std::string& address)
{
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, address.c_str(), buffer) == 1 ||
           ::inet_pton(AF_INET6, address.c_str(), buffer) == 1;
}

std::optional<std::string> HostnameResolver::resolve(const std::string& address)
{
    if (!isAddressLiteral(address))
        return std::nullopt;
    if (address == "127.0.0.1" || address == "::1")
        return std::nullopt;
    {
        const std::lock_guard lock(m_mutex);
        if (const auto found = m_cache.find(address); found != m_cache.end())
            return found->second;
    }
    std::optional<std::string> name = m_lookup ? m_lookup(address) : std::nullopt;
    if (name) {
        const std::lock_guard lock(m_mutex);
        m_cache[address] = *name;
    }
    return name;
}

std::optional<std::string> HostnameResolver::systemReverseLookup(const std::string& address)
{
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0)
        return std::nullopt;
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    if (!list)
        return std::nullopt;

    char host[NI_MAXHOST];
    std::memset(host, 0, sizeof host);
    if (::getnameinfo(list->ai_addr, list->ai_addrlen, host, sizeof host, nullptr, 0,
                      NI_NAMEREQD) != 0)
        return std::nullopt;
    std::string name(host, ::strnlen(host, sizeof host));
    if (name.empty() || name == address)
        return std::nullopt;
    return name;
}

} // namespace wharvel
