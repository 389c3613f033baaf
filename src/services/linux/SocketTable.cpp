// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/linux/SocketTable.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "services/linux/SockDiag.h"
#include "services/linux/TcpInfo.h"
#include "services/linux/UniqueFd.h"

namespace wharvel::detail {

namespace {

struct PartInfo
{
    std::uint8_t family;
    std::uint8_t protocol;
    const char* procFile;
};

PartInfo info(SocketTablePart part)
{
    switch (part) {
    case SocketTablePart::tcp4:
        return {AF_INET, IPPROTO_TCP, "net/tcp"};
    case SocketTablePart::tcp6:
        return {AF_INET6, IPPROTO_TCP, "net/tcp6"};
    case SocketTablePart::udp4:
        return {AF_INET, IPPROTO_UDP, "net/udp"};
    case SocketTablePart::udp6:
        break;
    }
    return {AF_INET6, IPPROTO_UDP, "net/udp6"};
}

struct DumpContext
{
    SocketTable* table;
    TransportProtocol protocol;
};

int onDiagMessage(const nlmsghdr* header, void* data)
{
    const auto* context = static_cast<const DumpContext*>(data);
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY)
        return MNL_CB_OK;
    if (mnl_nlmsg_get_payload_len(header) < sizeof(inet_diag_msg)) {
        errno = EPROTO;
        return MNL_CB_ERROR;
    }
    const auto* msg = static_cast<const inet_diag_msg*>(mnl_nlmsg_get_payload(header));
    if (msg->idiag_family != AF_INET && msg->idiag_family != AF_INET6)
        return MNL_CB_OK;
    SocketEntry entry;
    entry.inode = msg->idiag_inode;
    entry.family = msg->idiag_family;
    entry.protocol = context->protocol;
    entry.tcpState = msg->idiag_state;
    entry.hasOwner = kernelReportsOwner(entry.protocol, entry.tcpState, entry.inode);
    entry.uid = entry.hasOwner ? msg->idiag_uid : 0;
    entry.localPort = ntohs(msg->id.idiag_sport);
    entry.remotePort = ntohs(msg->id.idiag_dport);
    const std::size_t length = entry.family == AF_INET6 ? 16 : 4;
    std::memcpy(entry.localAddress.data(), msg->id.idiag_src, length);
    std::memcpy(entry.remoteAddress.data(), msg->id.idiag_dst, length);
    // A listener's tcp_info holds its backlog, not traffic. Only full sockets carry the
    // attribute at all: TIME_WAIT and request sockets never do.
    if (entry.protocol == TransportProtocol::tcp && entry.tcpState != TCP_LISTEN) {
        // mnl_attr_for_each casts from void*, which C++ does not do implicitly: the same
        // walk by hand.
        const auto* attribute =
            static_cast<const nlattr*>(mnl_nlmsg_get_payload_offset(header, sizeof(inet_diag_msg)));
        const auto* end = static_cast<const char*>(mnl_nlmsg_get_payload_tail(header));
        for (; mnl_attr_ok(attribute,
                           static_cast<int>(end - reinterpret_cast<const char*>(attribute)));
             attribute = static_cast<const nlattr*>(mnl_attr_next(attribute))) {
            if (mnl_attr_get_type(attribute) != INET_DIAG_INFO)
                continue;
            TcpFigures figures;
            if (readTcpFigures(mnl_attr_get_payload(attribute), mnl_attr_get_payload_len(attribute),
                               figures)) {
                entry.hasTraffic = true;
                entry.bytesAcked = figures.bytesAcked;
                entry.bytesReceived = figures.bytesReceived;
                entry.rttMicroseconds = figures.rttMicroseconds;
            }
            break;
        }
    }
    context->table->add(entry);
    return MNL_CB_OK;
}

// One dump of one part; false (errno set) when the kernel refuses it or the exchange fails.
bool dumpPart(mnl_socket* socket, SocketTablePart part, bool traffic, unsigned sequence,
              std::vector<char>& buffer, SocketTable& table)
{
    const PartInfo part_ = info(part);
    inet_diag_req_v2 request{};
    request.sdiag_family = part_.family;
    request.sdiag_protocol = part_.protocol;
    // Every state, TIME_WAIT and pending requests (NEW_SYN_RECV) included: no descriptor
    // holds them, but they are sockets of this machine all the same, as ss lists them.
    request.idiag_states = ~0U;
    // tcp_info rides along in the same messages: byte counters and RTT for every connection
    // at the cost of one attribute each, no second walk of the table.
    if (traffic && part_.protocol == IPPROTO_TCP)
        request.idiag_ext = 1U << (INET_DIAG_INFO - 1);
    DumpContext context{&table, part_.protocol == IPPROTO_TCP ? TransportProtocol::tcp
                                                              : TransportProtocol::udp};
    return exchangeSockDiag(socket, SOCK_DIAG_BY_FAMILY, NLM_F_REQUEST | NLM_F_DUMP, request,
                            sequence, buffer, onDiagMessage, &context);
}

// Parses "<hex address>:<hex port>" as /proc/net prints them. The address is printed as
// 32-bit words in host order, so copying each parsed word back gives the network bytes.
bool parseEndpoint(std::string_view text, std::size_t words, std::array<unsigned char, 16>& address,
                   std::uint16_t& port)
{
    if (text.size() != words * 8 + 1 + 4 || text[words * 8] != ':')
        return false;
    for (std::size_t i = 0; i < words; ++i) {
        std::uint32_t word = 0;
        const char* first = text.data() + i * 8;
        const auto [ptr, ec] = std::from_chars(first, first + 8, word, 16);
        if (ec != std::errc() || ptr != first + 8)
            return false;
        std::memcpy(address.data() + i * 4, &word, 4);
    }
    const char* first = text.data() + words * 8 + 1;
    const auto [ptr, ec] = std::from_chars(first, first + 4, port, 16);
    return ec == std::errc() && ptr == first + 4;
}

template <typename Int> bool parseWhole(std::string_view text, Int& value, int base)
{
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && ptr == text.data() + text.size() && !text.empty();
}

// One data line of /proc/net/{tcp,udp}[6]:
//   sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...
void parseProcNetLine(std::string_view line, const PartInfo& part, SocketTable& table)
{
    std::string_view fields[10];
    std::size_t count = 0;
    std::size_t pos = 0;
    while (count < 10) {
        pos = line.find_first_not_of(' ', pos);
        if (pos == std::string_view::npos)
            break;
        const std::size_t end = std::min(line.find(' ', pos), line.size());
        fields[count++] = line.substr(pos, end - pos);
        pos = end;
    }
    if (count < 10)
        return;
    SocketEntry entry;
    entry.family = part.family;
    entry.protocol = part.protocol == IPPROTO_TCP ? TransportProtocol::tcp : TransportProtocol::udp;
    const std::size_t words = part.family == AF_INET6 ? 4 : 1;
    if (!parseEndpoint(fields[1], words, entry.localAddress, entry.localPort) ||
        !parseEndpoint(fields[2], words, entry.remoteAddress, entry.remotePort))
        return;
    if (!parseWhole(fields[3], entry.tcpState, 16) || !parseWhole(fields[7], entry.uid, 10) ||
        !parseWhole(fields[9], entry.inode, 10))
        return;
    // Request sockets print their listener's uid here, which netlink does not give; both
    // sources say "no owner" for them alike.
    entry.hasOwner = kernelReportsOwner(entry.protocol, entry.tcpState, entry.inode);
    if (!entry.hasOwner)
        entry.uid = 0;
    table.add(entry);
}

} // namespace

std::vector<SocketTablePart> readNetlinkSocketTable(SocketTable& table, bool traffic)
{
    std::vector<SocketTablePart> refused;
    // The kernel fills at most about 32 KiB per message batch of a dump.
    std::vector<char> buffer(32768);
    MnlSocket socket = openSockDiag();
    unsigned sequence = 1;
    for (const SocketTablePart part : allSocketTableParts) {
        bool done = false;
        // EINTR means the kernel flagged the dump as interrupted by a change of its tables
        // (NLM_F_DUMP_INTR): a fresh dump gives a consistent answer.
        for (int attempt = 0; attempt < 3 && !done; ++attempt) {
            const std::size_t before = table.size();
            done = socket && dumpPart(socket.get(), part, traffic, sequence++, buffer, table);
            if (!done) {
                // Inode-less sockets cannot be told apart by inode later: drop what the
                // failed dump listed, or a retry would list them twice.
                table.truncate(before);
                const bool interrupted = socket && errno == EINTR;
                // What a failed dump left unread would confuse the next one: start afresh.
                socket = openSockDiag();
                if (!interrupted)
                    break;
            }
        }
        if (!done)
            refused.push_back(part);
    }
    return refused;
}

bool readProcNetSocketTable(const std::string& procRoot, SocketTablePart part, SocketTable& table)
{
    const PartInfo part_ = info(part);
    const std::string path = procRoot + "/" + part_.procFile;
    int raw;
    do {
        raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (raw < 0 && errno == EINTR);
    UniqueFd fd(raw);
    if (!fd)
        return false;

    std::vector<char> buffer(65536);
    std::string carry;
    bool header = true;
    const std::size_t before = table.size();
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            table.truncate(before);
            return false;
        }
        if (n == 0)
            break;
        std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
        while (!chunk.empty()) {
            const std::size_t newline = chunk.find('\n');
            if (newline == std::string_view::npos) {
                carry.append(chunk);
                break;
            }
            std::string_view line = chunk.substr(0, newline);
            chunk.remove_prefix(newline + 1);
            if (!carry.empty()) {
                carry.append(line);
                line = carry;
            }
            if (!header)
                parseProcNetLine(line, part_, table);
            header = false;
            carry.clear();
        }
    }
    return true;
}

namespace {

std::size_t slotOf(std::uint64_t inode, std::size_t mask)
{
    // Fibonacci hashing spreads the mostly consecutive inode numbers over the index.
    return static_cast<std::size_t>((inode * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
}

} // namespace

void SocketTable::add(const SocketEntry& entry)
{
    m_entries.push_back(entry);
}

void SocketTable::truncate(std::size_t count)
{
    if (count < m_entries.size())
        m_entries.resize(count);
}

bool SocketTable::buildIndex()
{
    std::size_t capacity = 16;
    while (capacity < m_entries.size() * 2)
        capacity *= 2;
    m_index.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    bool unique = true;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const std::uint64_t inode = m_entries[i].inode;
        if (inode == 0)
            continue;
        for (std::size_t slot = slotOf(inode, mask);; slot = (slot + 1) & mask) {
            if (m_index[slot] == 0) {
                m_index[slot] = static_cast<std::uint32_t>(i + 1);
                break;
            }
            if (m_entries[m_index[slot] - 1].inode == inode) {
                m_index[slot] = static_cast<std::uint32_t>(i + 1);
                unique = false;
                break;
            }
        }
    }
    return unique;
}

void SocketTable::finish()
{
    if (buildIndex())
        return;
    // A socket that moved between the kernel's hash chains during a dump can be listed twice.
    // Rare, so the cheap way: keep the entries the index points at, then index again.
    std::vector<char> kept(m_entries.size(), 0);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        kept[i] = m_entries[i].inode == 0;
    for (const std::uint32_t position : m_index) {
        if (position != 0)
            kept[position - 1] = 1;
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (kept[i])
            m_entries[out++] = m_entries[i];
    }
    m_entries.resize(out);
    buildIndex();
}

const SocketEntry* SocketTable::find(std::uint64_t inode) const
{
    if (m_index.empty() || inode == 0)
        return nullptr;
    const std::size_t mask = m_index.size() - 1;
    for (std::size_t slot = slotOf(inode, mask);; slot = (slot + 1) & mask) {
        const std::uint32_t position = m_index[slot];
        if (position == 0)
            return nullptr;
        if (m_entries[position - 1].inode == inode)
            return &m_entries[position - 1];
    }
}

bool kernelReportsOwner(TransportProtocol protocol, std::uint8_t tcpState, std::uint64_t inode)
{
    if (protocol != TransportProtocol::tcp)
        return true;
    // Both netlink and /proc/net/tcp list a request (TCP_NEW_SYN_RECV) as SYN_RECV without an
    // inode. A full socket in SYN_RECV (a Fast Open child not yet accepted) looks the same and
    // is counted alike: nothing the kernel reports tells the two apart.
    return tcpState != TCP_TIME_WAIT && tcpState != 12 /* TCP_NEW_SYN_RECV */ &&
           !(tcpState == TCP_SYN_RECV && inode == 0);
}

SocketState socketStateFromTcpState(std::uint8_t tcpState)
{
    switch (tcpState) {
    case TCP_LISTEN:
        return SocketState::listen;
    case TCP_ESTABLISHED:
        return SocketState::established;
    case TCP_CLOSE_WAIT:
        return SocketState::closeWait;
    case TCP_TIME_WAIT:
        return SocketState::timeWait;
    case TCP_SYN_SENT:
        return SocketState::synSent;
    default:
        return SocketState::other;
    }
}

} // namespace wharvel::detail
