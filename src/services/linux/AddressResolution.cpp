#include "services/linux/AddressResolution.h"

#include <algorithm>
#include <cstring>

#include <netdb.h>
#include <netinet/in.h>

namespace wharvel {

std::vector<ConnectTarget> resolveConnectTargets(const std::string& host)
{
    std::vector<ConnectTarget> targets;
    // getaddrinfo() would quietly resolve the text before an embedded NUL.
    if (host.empty() || host.find('\0') != std::string::npos)
        return targets;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // No AI_ADDRCONFIG: glibc ignores loopback addresses for it, so a machine with only
    // loopback configured could not scan "localhost".
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0)
        return targets;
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
    return targets;
}

} // namespace wharvel
