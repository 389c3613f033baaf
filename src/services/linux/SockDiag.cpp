// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/linux/SockDiag.h"

#include <cerrno>
#include <cstring>

#include <linux/sock_diag.h>
#include <sys/socket.h>

namespace wharvel::detail {

MnlSocket openSockDiag()
{
    MnlSocket socket(mnl_socket_open2(NETLINK_SOCK_DIAG, SOCK_CLOEXEC));
    if (socket && mnl_socket_bind(socket.get(), 0, MNL_SOCKET_AUTOPID) < 0)
        socket.reset();
    return socket;
}

bool exchangeSockDiag(mnl_socket* socket, std::uint16_t type, std::uint16_t flags,
                      const inet_diag_req_v2& request, unsigned sequence, std::vector<char>& buffer,
                      mnl_cb_t callback, void* data)
{
    alignas(nlmsghdr) char message[MNL_NLMSG_HDRLEN + MNL_ALIGN(sizeof(inet_diag_req_v2))];
    nlmsghdr* header = mnl_nlmsg_put_header(message);
    header->nlmsg_type = type;
    header->nlmsg_flags = flags;
    header->nlmsg_seq = sequence;
    void* payload = mnl_nlmsg_put_extra_header(header, sizeof(inet_diag_req_v2));
    std::memcpy(payload, &request, sizeof request);

    ssize_t sent;
    do {
        sent = mnl_socket_sendto(socket, header, header->nlmsg_len);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return false;

    const unsigned portId = mnl_socket_get_portid(socket);
    for (;;) {
        const ssize_t received = mnl_socket_recvfrom(socket, buffer.data(), buffer.size());
        if (received < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // An acknowledged request ends with an error message of code 0, which libmnl turns
        // into MNL_CB_STOP; a dump ends with NLMSG_DONE, likewise.
        const int result = mnl_cb_run(buffer.data(), static_cast<std::size_t>(received), sequence,
                                      portId, callback, data);
        if (result == MNL_CB_STOP)
            return true;
        if (result == MNL_CB_ERROR)
            return false;
    }
}

} // namespace wharvel::detail
