// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/ConnectionCloser.h"

#include <cerrno>
#include <optional>

#include "services/linux/SocketDestroy.h"

namespace wharvel {

namespace {

// The socket these ends name, or why there is nothing to destroy.
struct Lookup
{
    std::optional<detail::FoundSocket> socket;
    ConnectionCloseResult refusal = ConnectionCloseResult::notFound;
};

Lookup lookUp(const ConnectionEnds& ends)
{
    const auto local = detail::parseAddress16(ends.localAddress);
    const auto remote = ends.remotePort == 0 && ends.remoteAddress.empty()
                            ? std::optional<detail::Address16>(detail::Address16{})
                            : detail::parseAddress16(ends.remoteAddress);
    if (!local || !remote)
        return {};
    detail::SocketQuery query;
    query.localAddress = *local;
    query.localPort = ends.localPort;
    query.remoteAddress = *remote;
    query.remotePort = ends.remotePort;
    query.inode = ends.inode;
    bool readFailed = false;
    const std::optional<detail::FoundSocket> found = detail::findSocket(query, readFailed);
    if (readFailed)
        return {std::nullopt, ConnectionCloseResult::failed};
    if (!found)
        return {};
    switch (found->kind) {
    case detail::FoundSocket::Kind::listener:
        return {std::nullopt, ConnectionCloseResult::listening};
    case detail::FoundSocket::Kind::udp:
        return {std::nullopt, ConnectionCloseResult::udp};
    case detail::FoundSocket::Kind::connection:
        break;
    }
    return {found, ConnectionCloseResult::closed};
}

} // namespace

bool ConnectionCloser::mayCloseConnections() const
{
    return detail::hasNetAdminCapability();
}

ConnectionCloseResult ConnectionCloser::checkClose(const ConnectionEnds& ends) const
{
    const Lookup lookup = lookUp(ends);
    if (!lookup.socket)
        return lookup.refusal;
    return mayCloseConnections() ? ConnectionCloseResult::closed
                                 : ConnectionCloseResult::permissionDenied;
}

ConnectionCloseResult ConnectionCloser::closeConnection(const ConnectionEnds& ends)
{
    const Lookup lookup = lookUp(ends);
    if (!lookup.socket)
        return lookup.refusal;
    switch (detail::destroySocket(*lookup.socket)) {
    case 0:
        return ConnectionCloseResult::closed;
    case EPERM:
    case EACCES:
        return ConnectionCloseResult::permissionDenied;
    case EOPNOTSUPP:
        return ConnectionCloseResult::unsupported;
    case ENOENT:
    case ESTALE:
        // Gone between the look-up and the destroy, or its ends now belong to another socket.
        return ConnectionCloseResult::notFound;
    default:
        return ConnectionCloseResult::failed;
    }
}

} // namespace wharvel
