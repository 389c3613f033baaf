// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ListeningChild.h"

#include <stdexcept>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace wharvel::test {

namespace {

// Runs in the child, after it has become `uid`: the socket belongs to whoever opens it.
std::string listenOnLoopback()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    return std::to_string(ntohs(address.sin_port));
}

} // namespace

ListeningChild::ListeningChild(std::optional<uid_t> uid, ChildProcess::OnTerm onTerm)
    : m_child(onTerm, ChildProcess::Then::sleep, uid, listenOnLoopback),
      m_port(static_cast<std::uint16_t>(std::stoi(m_child.setUpReport())))
{}

} // namespace wharvel::test
