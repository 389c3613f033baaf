// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/LoopbackSockets.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace wharvel::test {

using detail::UniqueFd;

namespace {

socklen_t makeAddress(const std::string& text, std::uint16_t port, sockaddr_storage& storage)
{
    storage = {};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        return sizeof(sockaddr_in);
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        return sizeof(sockaddr_in6);
    }
    return 0;
}

} // namespace

UniqueFd listenOn(const std::string& address, int type)
{
    sockaddr_storage storage;
    const socklen_t length = makeAddress(address, 0, storage);
    if (length == 0)
        return {};
    UniqueFd fd(::socket(storage.ss_family, type | SOCK_CLOEXEC, 0));
    if (!fd)
        return {};
    if (storage.ss_family == AF_INET6) {
        const int off = 0; // dual-stack: "::" also takes IPv4 peers, as a mapped address
        ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    }
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&storage), length) != 0)
        return {};
    if (type == SOCK_STREAM && ::listen(fd.get(), 16) != 0)
        return {};
    return fd;
}

std::uint16_t localPortOf(int fd)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return 0;
    if (storage.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
}

UniqueFd connectTo(const std::string& address, std::uint16_t port)
{
    sockaddr_storage storage;
    const socklen_t length = makeAddress(address, port, storage);
    if (length == 0)
        return {};
    UniqueFd fd(::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&storage), length) != 0)
        return {};
    return fd;
}

UniqueFd acceptFrom(int listener)
{
    int fd;
    do {
        fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

bool sendAll(int fd, std::size_t bytes, char fill)
{
    const std::vector<char> block(16384, fill);
    while (bytes > 0) {
        const ssize_t n = ::send(fd, block.data(), std::min(bytes, block.size()), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

bool receiveAll(int fd, std::size_t bytes)
{
    std::vector<char> block(16384);
    while (bytes > 0) {
        const ssize_t n = ::recv(fd, block.data(), std::min(bytes, block.size()), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace wharvel::test
