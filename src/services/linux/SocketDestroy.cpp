// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/linux/SocketDestroy.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <linux/capability.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "services/linux/SockDiag.h"

namespace wharvel::detail {

namespace {

constexpr std::uint8_t tcpListen = 10; // TCP_LISTEN

Address16 address16(std::uint8_t family, const __be32* words)
{
    Address16 address{};
    if (family == AF_INET6) {
        std::memcpy(address.data(), words, 16);
    } else {
        address[10] = 0xFF;
        address[11] = 0xFF;
        std::memcpy(address.data() + 12, words, 4);
    }
    return address;
}

bool isUnspecified(const Address16& address)
{
    static const Address16 any6{};
    static const Address16 any4 = [] {
        Address16 a{};
        a[10] = 0xFF;
        a[11] = 0xFF;
        return a;
    }();
    return address == any6 || address == any4;
}

struct Search
{
    const SocketQuery* query;
    std::uint8_t protocol;
    std::optional<FoundSocket> exact;    // a TCP socket with exactly these ends
    std::optional<FoundSocket> fallback; // a listener or a UDP socket on the local end
};

int onMessage(const nlmsghdr* header, void* data)
{
    auto* search = static_cast<Search*>(data);
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY)
        return MNL_CB_OK;
    if (mnl_nlmsg_get_payload_len(header) < sizeof(inet_diag_msg)) {
        errno = EPROTO;
        return MNL_CB_ERROR;
    }
    const auto* msg = static_cast<const inet_diag_msg*>(mnl_nlmsg_get_payload(header));
    const SocketQuery& query = *search->query;
    if (ntohs(msg->id.idiag_sport) != query.localPort)
        return MNL_CB_OK;
    if (query.inode != 0 && msg->idiag_inode != query.inode)
        return MNL_CB_OK;
    const Address16 local = address16(msg->idiag_family, msg->id.idiag_src);
    const Address16 remote = address16(msg->idiag_family, msg->id.idiag_dst);
    const std::uint16_t remotePort = ntohs(msg->id.idiag_dport);
    FoundSocket found;
    found.family = msg->idiag_family;
    found.inode = msg->idiag_inode;
    found.id = msg->id;
    const bool sameRemote = remote == query.remoteAddress && remotePort == query.remotePort;
    if (search->protocol == IPPROTO_TCP) {
        found.kind = msg->idiag_state == tcpListen ? FoundSocket::Kind::listener
                                                   : FoundSocket::Kind::connection;
        if (local == query.localAddress && sameRemote) {
            search->exact = found;
            return MNL_CB_OK;
        }
        if (found.kind == FoundSocket::Kind::listener && query.remotePort == 0 &&
            (local == query.localAddress || isUnspecified(local)))
            search->fallback = found;
        return MNL_CB_OK;
    }
    // A UDP socket bound to the local end answers for it whether or not it is connected.
    if ((local == query.localAddress || isUnspecified(local)) && (sameRemote || remotePort == 0)) {
        found.kind = FoundSocket::Kind::udp;
        if (!search->fallback || sameRemote)
            search->fallback = found;
    }
    return MNL_CB_OK;
}

bool dump(mnl_socket* socket, std::uint8_t family, std::uint8_t protocol, unsigned sequence,
          std::vector<char>& buffer, Search& search)
{
    inet_diag_req_v2 request{};
    request.sdiag_family = family;
    request.sdiag_protocol = protocol;
    request.idiag_states = ~0U;
    search.protocol = protocol;
    // A dump the table's changes interrupted is read again, as for the full table.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (exchangeSockDiag(socket, SOCK_DIAG_BY_FAMILY, NLM_F_REQUEST | NLM_F_DUMP, request,
                             sequence + static_cast<unsigned>(attempt), buffer, onMessage, &search))
            return true;
        if (errno != EINTR)
            return false;
    }
    return false;
}

} // namespace

std::optional<Address16> parseAddress16(const std::string& text)
{
    Address16 address{};
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        address[10] = 0xFF;
        address[11] = 0xFF;
        std::memcpy(address.data() + 12, &v4, 4);
        return address;
    }
    if (inet_pton(AF_INET6, text.c_str(), address.data()) == 1)
        return address;
    return std::nullopt;
}

std::optional<FoundSocket> findSocket(const SocketQuery& query, bool& readFailed)
{
    readFailed = false;
    std::vector<char> buffer(32768);
    unsigned sequence = 1;
    Search search{&query, 0, {}, {}};
    for (const std::uint8_t protocol : {std::uint8_t(IPPROTO_TCP), std::uint8_t(IPPROTO_UDP)}) {
        for (const std::uint8_t family : {std::uint8_t(AF_INET), std::uint8_t(AF_INET6)}) {
            // One socket per dump: what a failed exchange left unread must not reach the next.
            MnlSocket socket = openSockDiag();
            if (!socket || !dump(socket.get(), family, protocol, sequence, buffer, search)) {
                // Without udp_diag the UDP table cannot be read: that only takes away the
                // reason a TCP search found nothing.
                if (protocol == IPPROTO_UDP)
                    continue;
                readFailed = true;
                return std::nullopt;
            }
            sequence += 3;
        }
        if (search.exact)
            return search.exact;
        if (protocol == IPPROTO_TCP && search.fallback)
            return search.fallback;
    }
    return search.fallback;
}

int destroySocket(const FoundSocket& socket)
{
    MnlSocket diag = openSockDiag();
    if (!diag)
        return errno != 0 ? errno : EIO;
    inet_diag_req_v2 request{};
    request.sdiag_family = socket.family;
    request.sdiag_protocol = IPPROTO_TCP;
    request.idiag_states = ~0U;
    // The cookie makes the kernel refuse (ESTALE) a socket that took over the same ends
    // since the table was read.
    request.id = socket.id;
    std::vector<char> buffer(8192);
    const auto ignore = [](const nlmsghdr*, void*) { return MNL_CB_OK; };
    if (exchangeSockDiag(diag.get(), SOCK_DESTROY, NLM_F_REQUEST | NLM_F_ACK, request, 1, buffer,
                         ignore, nullptr))
        return 0;
    return errno != 0 ? errno : EIO;
}

bool hasNetAdminCapability()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    return (data[CAP_TO_INDEX(CAP_NET_ADMIN)].effective & CAP_TO_MASK(CAP_NET_ADMIN)) != 0;
}

} // namespace wharvel::detail
