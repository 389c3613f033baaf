#include "services/linux/SocketTable.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <fcntl.h>
#include <libmnl/libmnl.h>
#include <linux/inet_diag.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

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

struct MnlSocketClose
{
    void operator()(mnl_socket* socket) const { mnl_socket_close(socket); }
};
using MnlSocket = std::unique_ptr<mnl_socket, MnlSocketClose>;

MnlSocket openSockDiag()
{
    MnlSocket socket(mnl_socket_open2(NETLINK_SOCK_DIAG, SOCK_CLOEXEC));
    if (socket && mnl_socket_bind(socket.get(), 0, MNL_SOCKET_AUTOPID) < 0)
        socket.reset();
    return socket;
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
    // Request and TIME_WAIT sockets have no inode: no descriptor can hold them.
    if (msg->idiag_inode == 0)
        return MNL_CB_OK;
    if (msg->idiag_family != AF_INET && msg->idiag_family != AF_INET6)
        return MNL_CB_OK;
    SocketEntry entry;
    entry.family = msg->idiag_family;
    entry.protocol = context->protocol;
    entry.tcpState = msg->idiag_state;
    entry.localPort = ntohs(msg->id.idiag_sport);
    entry.remotePort = ntohs(msg->id.idiag_dport);
    const std::size_t length = entry.family == AF_INET6 ? 16 : 4;
    std::memcpy(entry.localAddress.data(), msg->id.idiag_src, length);
    std::memcpy(entry.remoteAddress.data(), msg->id.idiag_dst, length);
    context->table->add(msg->idiag_inode, entry);
    return MNL_CB_OK;
}

// One dump of one part; false (errno set) when the kernel refuses it or the exchange fails.
bool dumpPart(mnl_socket* socket, SocketTablePart part, unsigned sequence,
              std::vector<char>& buffer, SocketTable& table)
{
    const PartInfo part_ = info(part);
    alignas(nlmsghdr) char request[MNL_NLMSG_HDRLEN + MNL_ALIGN(sizeof(inet_diag_req_v2))];
    nlmsghdr* header = mnl_nlmsg_put_header(request);
    header->nlmsg_type = SOCK_DIAG_BY_FAMILY;
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    header->nlmsg_seq = sequence;
    auto* req = static_cast<inet_diag_req_v2*>(
        mnl_nlmsg_put_extra_header(header, sizeof(inet_diag_req_v2)));
    req->sdiag_family = part_.family;
    req->sdiag_protocol = part_.protocol;
    // Every state but the inode-less ones (TIME_WAIT, NEW_SYN_RECV): they cost dump time only.
    req->idiag_states = ~((1U << TCP_TIME_WAIT) | (1U << 12 /* TCP_NEW_SYN_RECV */));
    req->idiag_ext = 0;

    ssize_t sent;
    do {
        sent = mnl_socket_sendto(socket, header, header->nlmsg_len);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return false;

    DumpContext context{&table, part_.protocol == IPPROTO_TCP ? TransportProtocol::tcp
                                                              : TransportProtocol::udp};
    const unsigned portId = mnl_socket_get_portid(socket);
    for (;;) {
        const ssize_t received = mnl_socket_recvfrom(socket, buffer.data(), buffer.size());
        if (received < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        const int result = mnl_cb_run(buffer.data(), static_cast<std::size_t>(received), sequence,
                                      portId, onDiagMessage, &context);
        if (result == MNL_CB_STOP)
            return true;
        if (result == MNL_CB_ERROR)
            return false;
    }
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
    if (std::from_chars(fields[3].data(), fields[3].data() + fields[3].size(), entry.tcpState, 16)
            .ec != std::errc())
        return;
    std::uint64_t inode = 0;
    const auto [ptr, ec] =
        std::from_chars(fields[9].data(), fields[9].data() + fields[9].size(), inode);
    if (ec != std::errc() || ptr != fields[9].data() + fields[9].size() || inode == 0)
        return;
    table.add(inode, entry);
}

} // namespace

std::vector<SocketTablePart> readNetlinkSocketTable(SocketTable& table)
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
            done = socket && dumpPart(socket.get(), part, sequence++, buffer, table);
            if (!done) {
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
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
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

void SocketTable::add(std::uint64_t inode, const SocketEntry& entry)
{
    m_entries.emplace_back(inode, entry);
}

void SocketTable::finish()
{
    std::size_t capacity = 16;
    while (capacity < m_entries.size() * 2)
        capacity *= 2;
    m_index.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const std::uint64_t inode = m_entries[i].first;
        for (std::size_t slot = slotOf(inode, mask);; slot = (slot + 1) & mask) {
            if (m_index[slot] == 0 || m_entries[m_index[slot] - 1].first == inode) {
                m_index[slot] = static_cast<std::uint32_t>(i + 1);
                break;
            }
        }
    }
}

const SocketEntry* SocketTable::find(std::uint64_t inode) const
{
    if (m_index.empty())
        return nullptr;
    const std::size_t mask = m_index.size() - 1;
    for (std::size_t slot = slotOf(inode, mask);; slot = (slot + 1) & mask) {
        const std::uint32_t position = m_index[slot];
        if (position == 0)
            return nullptr;
        if (m_entries[position - 1].first == inode)
            return &m_entries[position - 1].second;
    }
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
