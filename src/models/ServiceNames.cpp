// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/ServiceNames.h"

#include <unordered_map>

namespace wharvel {

namespace {

// The names that differ by transport; every other port of the table below names one service
// over both.
struct TransportNames
{
    std::optional<std::string_view> tcp;
    std::optional<std::string_view> udp;
};

std::optional<TransportNames> transportNames(std::uint16_t port)
{
    switch (port) {
    case 514:
        return TransportNames{"RSH", "Syslog"};
    case 67:
    case 68:
    case 69:
    case 123:
    case 137:
    case 138:
    case 161:
    case 162:
    case 520:
        return TransportNames{std::nullopt, {}};
    default:
        return std::nullopt;
    }
}

std::optional<std::string_view> tableName(std::uint16_t port)
{
    // A function-local static is initialised once, and the compiler makes a racing
    // first call wait for it.
    static const std::unordered_map<std::uint16_t, std::string_view> names{
        {7, "Echo"},
        {20, "FTP Data"},
        {21, "FTP"},
        {22, "SSH"},
        {23, "Telnet"},
        {25, "SMTP"},
        {53, "DNS"},
        {67, "DHCP Server"},
        {68, "DHCP Client"},
        {69, "TFTP"},
        {80, "HTTP"},
        {88, "Kerberos"},
        {110, "POP3"},
        {111, "RPCBind"},
        {119, "NNTP"},
        {123, "NTP"},
        {135, "MS RPC"},
        {137, "NetBIOS Name"},
        {138, "NetBIOS Datagram"},
        {139, "NetBIOS Session"},
        {143, "IMAP"},
        {161, "SNMP"},
        {162, "SNMP Trap"},
        {179, "BGP"},
        {194, "IRC"},
        {389, "LDAP"},
        {443, "HTTPS"},
        {445, "SMB"},
        {465, "SMTPS"},
        {515, "LPD"},
        {520, "RIP"},
        {523, "IBM DB2"},
        {530, "RPC"},
        {543, "Klogin"},
        {544, "Kshell"},
        {548, "AFP"},
        {554, "RTSP"},
        {587, "SMTP Submission"},
        {631, "IPP/CUPS"},
        {636, "LDAPS"},
        {873, "rsync"},
        {902, "VMware"},
        {993, "IMAPS"},
        {995, "POP3S"},
        {1080, "SOCKS"},
        {1194, "OpenVPN"},
        {1433, "MS SQL"},
        {1434, "MS SQL Browser"},
        {1521, "Oracle DB"},
        {1723, "PPTP"},
        {2049, "NFS"},
        {2181, "ZooKeeper"},
        {2375, "Docker"},
        {2376, "Docker TLS"},
        {3000, "Dev Server"},
        {3306, "MySQL"},
        {3389, "RDP"},
        {4000, "Dev Server"},
        {4243, "Docker"},
        {4443, "Pharos"},
        {5000, "Dev Server"},
        {5432, "PostgreSQL"},
        {5433, "PostgreSQL Alt"},
        {5672, "AMQP"},
        {5900, "VNC"},
        {5901, "VNC Alt"},
        {6379, "Redis"},
        {6443, "Kubernetes API"},
        {6660, "IRC Alt"},
        {6667, "IRC"},
        {8000, "HTTP Alt"},
        {8080, "HTTP Proxy"},
        {8443, "HTTPS Alt"},
        {8888, "HTTP Alt"},
        {9090, "Prometheus"},
        {9200, "Elasticsearch"},
        {9300, "Elasticsearch Transport"},
        {9418, "Git"},
        {10000, "Webmin"},
        {11211, "Memcached"},
        {15672, "RabbitMQ Management"},
        {27017, "MongoDB"},
        {27018, "MongoDB Alt"},
        {28017, "MongoDB Web"},
    };
    const auto it = names.find(port);
    if (it == names.end())
        return std::nullopt;
    return it->second;
}

} // namespace

std::optional<std::string_view> serviceName(std::uint16_t port, TransportProtocol protocol)
{
    if (const std::optional<TransportNames> names = transportNames(port)) {
        if (protocol == TransportProtocol::tcp)
            return names->tcp;
        return names->udp ? names->udp : tableName(port);
    }
    return tableName(port);
}

std::optional<std::string_view> serviceName(std::uint16_t port)
{
    return serviceName(port, TransportProtocol::tcp);
}

} // namespace wharvel
