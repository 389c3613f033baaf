// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

namespace wharvel::detail {

// What Wharvel reads of a TCP socket's tcp_info.
struct TcpFigures
{
    std::uint64_t bytesAcked = 0; // sent and acknowledged by the peer
    std::uint64_t bytesReceived = 0;
    std::uint32_t rttMicroseconds = 0; // smoothed; 0 before the first sample
};

// Reads the figures from an INET_DIAG_INFO attribute of `length` bytes. Kernels older than
// 4.1 send a shorter struct without the byte counters: false then, as for a malformed one.
bool readTcpFigures(const void* data, std::size_t length, TcpFigures& figures);

} // namespace wharvel::detail
