// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel's struct tcp_info lives in <linux/tcp.h>; glibc's <netinet/tcp.h> has an older
// struct of the same name without the byte counters, and the two headers cannot meet in one
// compile unit. This one includes only the kernel's.
#include "services/linux/TcpInfo.h"

#include <cstring>

#include <linux/tcp.h>

namespace wharvel::detail {

bool readTcpFigures(const void* data, std::size_t length, TcpFigures& figures)
{
    constexpr std::size_t needed =
        offsetof(tcp_info, tcpi_bytes_received) + sizeof(tcp_info::tcpi_bytes_received);
    if (length < needed)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The attribute's payload is only 4-byte aligned: copy the fields out.
    std::memcpy(&figures.bytesAcked, bytes + offsetof(tcp_info, tcpi_bytes_acked),
                sizeof figures.bytesAcked);
    std::memcpy(&figures.bytesReceived, bytes + offsetof(tcp_info, tcpi_bytes_received),
                sizeof figures.bytesReceived);
    std::memcpy(&figures.rttMicroseconds, bytes + offsetof(tcp_info, tcpi_rtt),
                sizeof figures.rttMicroseconds);
    return true;
}

} // namespace wharvel::detail
