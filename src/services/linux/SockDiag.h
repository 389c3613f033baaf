// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <libmnl/libmnl.h>
#include <linux/inet_diag.h>

namespace wharvel::detail {

struct MnlSocketClose
{
    void operator()(mnl_socket* socket) const { mnl_socket_close(socket); }
};
using MnlSocket = std::unique_ptr<mnl_socket, MnlSocketClose>;

// A bound NETLINK_SOCK_DIAG socket; null when the kernel refuses one.
MnlSocket openSockDiag();

// Sends one inet_diag request (a dump when `flags` has NLM_F_DUMP) and runs `callback` on every
// answer until the kernel ends the exchange. False, errno set, when sending or receiving fails
// or the kernel answers with an error (EINTR: a dump was interrupted by a change of the table).
bool exchangeSockDiag(mnl_socket* socket, std::uint16_t type, std::uint16_t flags,
                      const inet_diag_req_v2& request, unsigned sequence, std::vector<char>& buffer,
                      mnl_cb_t callback, void* data);

} // namespace wharvel::detail
