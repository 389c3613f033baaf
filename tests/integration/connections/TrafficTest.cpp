// SPDX-License-Identifier: GPL-3.0-or-later
// Per-connection byte counters and round-trip times, from a real exchange in a network
// namespace of the test's own.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include "services/PortScanner.h"
#include "support/CliRun.h"
#include "support/LoopbackSockets.h"
#include "support/NetworkNamespace.h"

namespace wharvel {
namespace {

using detail::UniqueFd;
using test::Failures;

// The kernel counts sequence numbers: the connecting side's SYN is one byte acknowledged, and
// the last segment's acknowledgement may still be on its way (delayed ACK).
bool withinAccounting(const std::optional<std::uint64_t>& counted, std::uint64_t written)
{
    return counted && *counted >= written && *counted <= written + 2;
}

std::string shown(const std::optional<std::uint64_t>& value)
{
    return value ? std::to_string(*value) : std::string("none");
}

const PortInfo* findRecord(const std::vector<PortInfo>& records, std::uint16_t port,
                           std::optional<std::uint16_t> remotePort)
{
    for (const PortInfo& record : records) {
        if (record.transportProtocol == TransportProtocol::tcp && record.port == port &&
            record.remotePort == remotePort)
            return &record;
    }
    return nullptr;
}

TEST(ConnectionTraffic, CountersGrowByWhatTheConnectionCarries)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "network namespaces need root";
    const std::string failures = test::runInNetworkNamespace([] {
        Failures f;
        UniqueFd listener = test::listenOn("127.0.0.1");
        const std::uint16_t port = test::localPortOf(listener.get());
        UniqueFd client = test::connectTo("127.0.0.1", port);
        UniqueFd server = test::acceptFrom(listener.get());
        UniqueFd udp = test::listenOn("127.0.0.1", SOCK_DGRAM);
        const std::uint16_t clientPort = test::localPortOf(client.get());
        constexpr std::size_t up = 300000;
        constexpr std::size_t down = 3000;
        // Each side reads what the other wrote before the scan, so every byte was received;
        // the closing byte carries the acknowledgement of the answer back.
        if (!f.expect(server && test::sendAll(client.get(), up) &&
                          test::receiveAll(server.get(), up) && test::sendAll(server.get(), down) &&
                          test::receiveAll(client.get(), down) && test::sendAll(client.get(), 1) &&
                          test::receiveAll(server.get(), 1),
                      "the exchange failed"))
            return f.text();

        PortScanner scanner;
        const PortScanOutcome scan = scanner.scanLocalPorts();
        if (!f.expect(scan.hasValue(), "the scan failed"))
            return f.text();
        const PortInfo* clientEnd = findRecord(*scan, clientPort, port);
        const PortInfo* serverEnd = findRecord(*scan, port, clientPort);
        const PortInfo* listening = findRecord(*scan, port, std::nullopt);
        if (!f.expect(clientEnd && serverEnd && listening, "the connection is not listed"))
            return f.text();
        f.expect(withinAccounting(clientEnd->bytesSent, up + 1),
                 "client sent " + shown(clientEnd->bytesSent));
        f.expect(withinAccounting(clientEnd->bytesReceived, down),
                 "client received " + shown(clientEnd->bytesReceived));
        f.expect(withinAccounting(serverEnd->bytesReceived, up + 1),
                 "server received " + shown(serverEnd->bytesReceived));
        f.expect(withinAccounting(serverEnd->bytesSent, down),
                 "server sent " + shown(serverEnd->bytesSent));
        f.expect(clientEnd->rttMicroseconds && serverEnd->rttMicroseconds,
                 "a connection has no RTT");
        f.expect(!listening->bytesSent && !listening->bytesReceived && !listening->rttMicroseconds,
                 "the listener has traffic figures");
        for (const PortInfo& record : *scan) {
            if (record.transportProtocol == TransportProtocol::udp)
                f.expect(!record.bytesSent && !record.bytesReceived && !record.rttMicroseconds,
                         "a UDP socket has traffic figures");
        }

        // Without asking, and from /proc/net, no record carries figures.
        PortScannerOptions without;
        without.traffic = false;
        PortScannerOptions procNet;
        procNet.socketTable = SocketTableSource::procNet;
        for (PortScannerOptions options : {without, procNet}) {
            PortScanner other(options);
            const PortScanOutcome plain = other.scanLocalPorts();
            if (!f.expect(plain.hasValue(), "a scan without figures failed"))
                continue;
            const PortInfo* record = findRecord(*plain, clientPort, port);
            f.expect(record && !record->bytesSent && !record->bytesReceived &&
                         !record->rttMicroseconds,
                     "a scan that does not ask for figures has them");
        }

        // The same figures reach list --json, null where there are none.
        const test::CliRun json = test::runCli({"list", "--json", "--port", std::to_string(port)});
        const nlohmann::json document = nlohmann::json::parse(json.out, nullptr, false);
        bool sawServerEnd = false;
        bool sawListener = false;
        for (const nlohmann::json& item :
             document.is_array() ? document : nlohmann::json::array()) {
            if (item["remotePort"].is_null()) {
                sawListener = true;
                f.expect(item["bytesSent"].is_null() && item["bytesReceived"].is_null() &&
                             item["rttMs"].is_null(),
                         "the listener's JSON figures are not null: " + item.dump());
            } else if (item["remotePort"] == clientPort) {
                sawServerEnd = true;
                f.expect(item["bytesReceived"].is_number_unsigned() &&
                             withinAccounting(item["bytesReceived"].get<std::uint64_t>(), up + 1) &&
                             item["bytesSent"].is_number_unsigned() &&
                             withinAccounting(item["bytesSent"].get<std::uint64_t>(), down) &&
                             item["rttMs"].is_number() && item["rttMs"].get<double>() > 0,
                         "the server's JSON figures: " + item.dump());
            }
        }
        f.expect(json.exitCode == 0 && sawListener && sawServerEnd,
                 "list --json --port: " + json.out + json.err);

        // The table shows them only when asked to.
        const test::CliRun plainTable = test::runCli({"list", "--port", std::to_string(port)});
        const test::CliRun trafficTable =
            test::runCli({"list", "--traffic", "--port", std::to_string(port)});
        const std::string header = trafficTable.out.substr(0, trafficTable.out.find('\n'));
        f.expect(plainTable.out.find("SENT") == std::string::npos,
                 "the plain table has traffic columns");
        f.expect(header.find("SENT") != std::string::npos &&
                     header.find("RECV") != std::string::npos &&
                     header.find("RTT(ms)") < header.find("PROCESS"),
                 "list --traffic header: " + header);
        return f.text();
    });
    EXPECT_EQ(failures, "");
}

} // namespace
} // namespace wharvel
