// SPDX-License-Identifier: GPL-3.0-or-later
// Per-connection rates, the inspector's throughput history, and closing a connection from the
// window's view models, over fake services and a fake clock.
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QLocale>
#include <QSignalSpy>
#include <atomic>
#include <chrono>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "concurrency/BackgroundExecutor.h"
#include "support/FakeServices.h"
#include "support/QtWait.h"
#include "translations/Translations.h"
#include "viewmodels/LocalPortsViewModel.h"
#include "viewmodels/ProcessDetailViewModel.h"

using namespace std::chrono_literals;
using testing::_;
using testing::NiceMock;
using testing::Return;

namespace wharvel::test {
namespace {

using PortList = std::vector<PortInfo>;

PortInfo connection(std::uint16_t localPort, std::uint16_t remotePort, std::uint64_t sent,
                    std::uint64_t received)
{
    PortInfo port = makePort(812, "nginx", localPort, "127.0.0.1", "127.0.0.1");
    port.remotePort = remotePort;
    port.inode = 7000 + remotePort;
    port.bytesSent = sent;
    port.bytesReceived = received;
    return port;
}

class ConnectionViewModelTest : public testing::Test
{
protected:
    ConnectionViewModelTest()
        : scanner(std::make_shared<NiceMock<MockPortScanner>>()),
          closer(std::make_shared<NiceMock<MockConnectionCloser>>()),
          vm(scanner, std::make_shared<NiceMock<MockProcessManager>>(),
             std::make_shared<NiceMock<MockProcessReader>>(), nullptr)
    {
        vm.setClock([this] { return std::chrono::steady_clock::time_point(now.load()); });
        ON_CALL(*closer, mayCloseConnections()).WillByDefault(Return(true));
        ON_CALL(*scanner, scanLocalPorts()).WillByDefault(Return(PortScanOutcome(PortList{})));
    }
    // A close starts a refresh that may still be queued when the test ends; the job holds the
    // scanner, which must be gone (and its expectations checked) before the next test.
    ~ConnectionViewModelTest() override { backgroundExecutor().waitForIdle(); }

    void scanAt(std::chrono::milliseconds at, const PortList& ports)
    {
        now = at;
        ON_CALL(*scanner, scanLocalPorts()).WillByDefault(Return(PortScanOutcome(ports)));
        QSignalSpy finished(&vm, &LocalPortsViewModel::refreshFinished);
        vm.refresh();
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    }

    std::atomic<std::chrono::steady_clock::duration> now{};
    std::shared_ptr<NiceMock<MockPortScanner>> scanner;
    std::shared_ptr<NiceMock<MockConnectionCloser>> closer;
    LocalPortsViewModel vm;
};

TEST_F(ConnectionViewModelTest, RatesComeFromTwoSnapshotsOverTheClocksInterval)
{
    PortInfo udp = makePort(53, "dnsmasq", 53, "127.0.0.1", std::nullopt, TransportProtocol::udp);
    const PortInfo listener = makePort(812, "nginx", 5432);
    QSignalSpy ratesChanged(&vm, &LocalPortsViewModel::trafficRatesChanged);
    scanAt(10s, {listener, connection(5432, 40001, 1000, 100), connection(5432, 40002, 5000, 0),
                 connection(5432, 40003, 0, 0), udp});
    // A first snapshot has nothing to compare with.
    EXPECT_TRUE(vm.trafficRates().empty());
    EXPECT_EQ(ratesChanged.count(), 1);

    // Two seconds later: 40001 moved 4000 bytes out and 1000 in; 40002's counters went back
    // (another socket under the same id), 40003 went and 40004 is new.
    scanAt(12s, {listener, connection(5432, 40001, 5000, 1100), connection(5432, 40002, 10, 0),
                 connection(5432, 40004, 700, 700), udp});
    EXPECT_EQ(ratesChanged.count(), 2);
    const auto busy = vm.trafficRateOf(connection(5432, 40001, 0, 0).id());
    ASSERT_TRUE(busy);
    EXPECT_DOUBLE_EQ(busy->sentPerSecond, 2000.0);
    EXPECT_DOUBLE_EQ(busy->receivedPerSecond, 500.0);
    EXPECT_EQ(vm.trafficRates().size(), 1U);

    // An unchanged list still makes a sample: idle connections have rate 0, not none.
    scanAt(14500ms, {listener, connection(5432, 40001, 5000, 1100)});
    EXPECT_EQ(ratesChanged.count(), 3);
    EXPECT_EQ(vm.trafficRateOf(connection(5432, 40001, 0, 0).id()), TrafficRate{});

    // The same instant twice gives no rate rather than a division by zero.
    scanAt(14500ms, {listener, connection(5432, 40001, 9000, 1100)});
    EXPECT_TRUE(vm.trafficRates().empty());
}

TEST_F(ConnectionViewModelTest, InspectorKeepsTheSelectionsThroughputForAWindow)
{
    std::atomic<std::int64_t> clock = 0;
    ProcessDetailViewModel detail(std::make_shared<NiceMock<MockProcessManager>>(),
                                  std::make_shared<NiceMock<MockHostnameResolver>>());
    detail.setClock([&] { return std::chrono::nanoseconds(clock.load()); });
    const PortInfo a = connection(5432, 40001, 0, 0);
    const PortInfo b = connection(5432, 40002, 0, 0);
    detail.setPorts({a, b});
    QSignalSpy changed(&detail, &ProcessDetailViewModel::throughputChanged);

    TrafficRateMap rates{{a.id(), {100, 10}}, {b.id(), {50, 5}}, {"someone-else", {1e9, 1e9}}};
    for (int minute = 0; minute < 7; ++minute) {
        clock = std::chrono::nanoseconds(std::chrono::minutes(minute)).count();
        detail.addThroughputSample(rates);
    }
    EXPECT_EQ(changed.count(), 7);
    // Only the last five minutes stay, each the sum over the shown connections.
    ASSERT_EQ(detail.throughput().size(), 6U);
    EXPECT_EQ(detail.throughput().front().at, std::chrono::minutes(1));
    EXPECT_DOUBLE_EQ(detail.throughput().back().sentPerSecond, 150.0);
    EXPECT_DOUBLE_EQ(detail.throughput().back().receivedPerSecond, 15.0);

    // Another selection starts afresh.
    detail.selectSockets({});
    EXPECT_TRUE(detail.throughput().empty());
    EXPECT_EQ(changed.count(), 8);
}

TEST_F(ConnectionViewModelTest, ClosingNamesBothEndsAndClosesThatVerySocket)
{
    const PortInfo listener = makePort(812, "nginx", 5432, "127.0.0.1");
    const PortInfo accepted = connection(5432, 51234, 0, 0);
    PortInfo outgoing = connection(48000, 443, 0, 0);
    scanAt(1s, {listener, accepted, outgoing});

    // Nothing can be closed before a closer with the capability is there.
    EXPECT_TRUE(vm.closeConnectionBlocker(accepted));
    vm.setConnectionCloser(closer);
    EXPECT_TRUE(vm.mayCloseConnections());
    EXPECT_EQ(vm.closeConnectionBlocker(accepted), std::nullopt);
    EXPECT_TRUE(vm.closeConnectionBlocker(listener));
    EXPECT_TRUE(vm.closeConnectionBlocker(
        makePort(53, "dnsmasq", 53, "127.0.0.1", "127.0.0.1", TransportProtocol::udp)));

    // The peer connected to nginx's listening port, so it is named first; an outgoing
    // connection starts here.
    EXPECT_EQ(vm.closeConnectionQuestion(accepted),
              QStringLiteral("Close the connection from 127.0.0.1:51234 to 127.0.0.1:5432? "
                             "nginx (pid 812) keeps running."));
    EXPECT_TRUE(vm.closeConnectionQuestion(outgoing).startsWith(
        QStringLiteral("Close the connection from 127.0.0.1:48000 to 127.0.0.1:443?")));

    const ConnectionEnds ends{"127.0.0.1", 5432, "127.0.0.1", 51234, accepted.inode};
    EXPECT_CALL(*closer, closeConnection(ends)).WillOnce(Return(ConnectionCloseResult::closed));
    QSignalSpy refreshed(&vm, &LocalPortsViewModel::refreshFinished);
    QFuture<ConnectionCloseResult> future = vm.closeConnection(accepted);
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    EXPECT_EQ(future.result(), ConnectionCloseResult::closed);
    EXPECT_EQ(vm.toastMessage(),
              QStringLiteral("Closed the connection from 127.0.0.1:51234 to 127.0.0.1:5432"));
    // The list follows at once.
    EXPECT_TRUE(waitUntil([&] { return refreshed.count() == 1; }));
}

TEST_F(ConnectionViewModelTest, TheQuestionNamesAnUnnamedProcessInTheUsersLanguage)
{
    // A process whose name could not be read, holding a connection, in a Spanish session.
    PortInfo unnamed = connection(5432, 51234, 0, 0);
    unnamed.process->name.clear();
    scanAt(1s, {unnamed});
    struct BackToEnglish
    {
        ~BackToEnglish()
        {
            installTranslations(*QCoreApplication::instance(),
                                QLocale(QLocale::English, QLocale::UnitedStates));
        }
    } backToEnglish;
    installTranslations(*QCoreApplication::instance(), QLocale(QLocale::Spanish, QLocale::Spain));

    const QString question = vm.closeConnectionQuestion(unnamed);
    EXPECT_TRUE(question.startsWith(QStringLiteral("¿Cerrar la conexión de ")))
        << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("Proceso desconocido (pid 812)")))
        << question.toStdString();
    EXPECT_FALSE(question.contains(QStringLiteral("Unknown"))) << question.toStdString();
}

TEST_F(ConnectionViewModelTest, WithoutTheCapabilityTheReasonIsShown)
{
    ON_CALL(*closer, mayCloseConnections()).WillByDefault(Return(false));
    vm.setConnectionCloser(closer);
    const auto reason = vm.closeConnectionBlocker(connection(5432, 51234, 0, 0));
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->contains(QStringLiteral("CAP_NET_ADMIN")));

    // Should the kernel still refuse, the toast says so.
    ON_CALL(*closer, closeConnection(_))
        .WillByDefault(Return(ConnectionCloseResult::permissionDenied));
    QFuture<ConnectionCloseResult> future = vm.closeConnection(connection(5432, 51234, 0, 0));
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    EXPECT_TRUE(
        vm.toastMessage().value_or(QString()).startsWith(QStringLiteral("Permission denied")));
}

} // namespace
} // namespace wharvel::test
