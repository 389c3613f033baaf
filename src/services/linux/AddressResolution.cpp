// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/linux/AddressResolution.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <netinet/in.h>

namespace wharvel {

Expected<std::vector<ConnectTarget>, RemoteScanError> resolveConnectTargets(const std::string& host,
                                                                            AddressFamily family)
{
    std::vector<ConnectTarget> targets;
    // getaddrinfo() would quietly resolve the text before an embedded NUL.
    if (host.empty() || host.find('\0') != std::string::npos)
        return unexpected(RemoteScanError::cannotResolveHost);
    addrinfo hints{};
    hints.ai_family = family == AddressFamily::ipv4   ? AF_INET
                      : family == AddressFamily::ipv6 ? AF_INET6
                                                      : AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // No AI_ADDRCONFIG: glibc ignores loopback addresses for it, so a machine with only
    // loopback configured could not scan "localhost".
    addrinfo* list = nullptr;
    if (const int error = ::getaddrinfo(host.c_str(), nullptr, &hints, &list); error != 0) {
        // /etc/hosts and the name server are reached through descriptors too.
        const bool shortage =
            error == EAI_MEMORY || (error == EAI_SYSTEM && (errno == EMFILE || errno == ENFILE ||
                                                            errno == ENOBUFS || errno == ENOMEM));
        return unexpected(shortage ? RemoteScanError::outOfResources
                                   : RemoteScanError::cannotResolveHost);
    }
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        if ((ai->ai_family != AF_INET && ai->ai_family != AF_INET6) ||
            ai->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        ConnectTarget target;
        std::memcpy(&target.address, ai->ai_addr, ai->ai_addrlen);
        target.length = ai->ai_addrlen;
        const bool seen = std::any_of(targets.begin(), targets.end(), [&](const ConnectTarget& t) {
            return t.length == target.length &&
                   std::memcmp(&t.address, &target.address, target.length) == 0;
        });
        if (!seen)
            targets.push_back(target);
    }
    ::freeaddrinfo(list);
    if (targets.empty())
        return unexpected(RemoteScanError::cannotResolveHost);
    return targets;
}

std::string addressText(const ConnectTarget& target)
{
    char text[NI_MAXHOST] = "";
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&target.address), target.length, text,
                      sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return text;
}

} // namespace wharvel
