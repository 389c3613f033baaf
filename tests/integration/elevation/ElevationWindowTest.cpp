// SPDX-License-Identifier: GPL-3.0-or-later
// The window with a stand-in for pkexec and the helper (FakeHelper.cpp), offscreen: the
// "Show All Processes…" entries, the elevated marker, quits through the helper, and every
// way the helper can fail, each ending in a message and the user's own view.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <chrono>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "app/WharvelApp.h"
#include "concurrency/BackgroundExecutor.h"
#include "support/FakeServices.h"
#include "support/QtWait.h"
#include "viewmodels/ElevationViewModel.h"
#include "viewmodels/LocalPortsViewModel.h"
#include "views/ElevationBar.h"
#include "views/LocalPortsView.h"
#include "views/ScreenParts.h"
#include "views/ToastView.h"

namespace wharvel::test {
namespace {

using namespace std::chrono_literals;
using testing::NiceMock;
using testing::Return;

constexpr pid_t daemonPid = 4242; // what the fake helper lists and agrees to quit

class ElevationWindowTest : public testing::Test
{
protected:
    void TearDown() override { stop(); }

    void stop()
    {
        m_window.reset();
        m_app.reset();
        backgroundExecutor().waitForIdle();
        QCoreApplication::processEvents();
    }

    // The application on fakes for this user's own view (another user's daemon on port 80,
    // its process unseen; not root's, as the tests may run as root), with `helperCommand` as
    // its way to the helper.
    void start(std::vector<std::string> helperCommand)
    {
        stop();
        m_scanner = std::make_shared<NiceMock<MockPortScanner>>();
        ON_CALL(*m_scanner, scanLocalPorts())
            .WillByDefault(Return(PortScanOutcome(
                std::vector<PortInfo>{makeHiddenPort(777, 4321, "daemon-user", 80)})));
        m_manager = std::make_shared<NiceMock<MockProcessManager>>();
        ON_CALL(*m_manager, quit).WillByDefault(Return(ProcessKillResult::permissionDenied));
        ON_CALL(*m_manager, forceQuit).WillByDefault(Return(ProcessKillResult::permissionDenied));
        auto reader = std::make_shared<NiceMock<MockProcessReader>>();
        ON_CALL(*reader, readProcess(daemonPid))
            .WillByDefault(Return(fakeRunningProcess(daemonPid, "fake-daemon")));
        AppServices services;
        services.portScanner = m_scanner;
        services.processManager = m_manager;
        services.statsReader = m_manager;
        services.processReader = reader;
        services.remoteScanner = std::make_shared<NiceMock<MockRemoteScanner>>();
        services.helperCommand = std::move(helperCommand);
        // This user's own closer lacks CAP_NET_ADMIN, as an ordinary user's does.
        m_closer = std::make_shared<NiceMock<MockConnectionCloser>>();
        ON_CALL(*m_closer, mayCloseConnections()).WillByDefault(Return(false));
        ON_CALL(*m_closer, closeConnection)
            .WillByDefault(Return(ConnectionCloseResult::permissionDenied));
        services.connectionCloser = m_closer;
        m_app = std::make_unique<WharvelApp>(std::move(services), nullptr);
        m_window.reset(m_app->newWindow());
        m_window->show();
        ASSERT_TRUE(waitUntil([&] { return vm()->otherUsersPortCount() == 1; }));
    }
    void startWithFake(const char* mode) { start({WHARVEL_FAKE_HELPER, mode}); }

    LocalPortsViewModel* vm() const { return m_app->context().localPorts; }
    ElevationViewModel* elevation() const { return m_app->context().elevation; }
    LocalPortsView* view() const { return m_window->localPortsView(); }
    ElevationBar* bar() const { return test::elevationBar(view()); }

    bool listsDaemonProcess() const
    {
        const auto& ports = vm()->ports();
        return ports.size() == 1 && ports.front().process &&
               ports.front().process->id == daemonPid &&
               ports.front().process->name == "fake-daemon";
    }
    bool listsOwnView() const
    {
        const auto& ports = vm()->ports();
        return ports.size() == 1 && !ports.front().process;
    }

    // Refreshes until `condition` holds, as the timer would.
    bool refreshUntil(const std::function<bool()>& condition)
    {
        return waitUntil([&] {
            vm()->refresh();
            return condition();
        });
    }

    std::shared_ptr<NiceMock<MockPortScanner>> m_scanner;
    std::shared_ptr<NiceMock<MockProcessManager>> m_manager;
    std::shared_ptr<NiceMock<MockConnectionCloser>> m_closer;
    std::unique_ptr<WharvelApp> m_app;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(ElevationWindowTest, OffersShowAllProcessesOnlyWithAHelper)
{
    start({});
    EXPECT_EQ(m_window->showAllProcessesAction(), nullptr);
    EXPECT_EQ(test::showAllProcessesButton(view()), nullptr);
    EXPECT_EQ(test::elevationBar(view()), nullptr);
    EXPECT_TRUE(test::otherUsersNoticeText(view()).contains(QLatin1String("sudo wharvel-cli")));

    startWithFake("serve");
    ASSERT_NE(m_window->showAllProcessesAction(), nullptr);
    EXPECT_EQ(m_window->showAllProcessesAction()->text(), QStringLiteral("Show All Processes…"));
    EXPECT_FALSE(m_window->showAllProcessesAction()->isChecked());
    ASSERT_NE(test::showAllProcessesButton(view()), nullptr);
    EXPECT_TRUE(test::showAllProcessesButton(view())->isVisibleTo(view()));
    EXPECT_EQ(test::showAllProcessesButton(view())->text(), QStringLiteral("Show All Processes…"));
    EXPECT_FALSE(test::otherUsersNoticeText(view()).isEmpty());
    // Nothing to say yet: no marker, no message.
    EXPECT_FALSE(bar()->isVisibleTo(view()));
}

TEST_F(ElevationWindowTest, ShowsEveryProcessWithAMarkerAndQuitsThroughTheHelper)
{
    startWithFake("serve");
    test::showAllProcessesButton(view())->click();
    ASSERT_TRUE(waitUntil([&] { return elevation()->isElevated(); }));
    EXPECT_TRUE(bar()->isVisibleTo(view()));
    EXPECT_TRUE(bar()->showsMarker());
    EXPECT_EQ(bar()->text(), QStringLiteral("Showing every user's processes, as administrator."));
    EXPECT_EQ(bar()->accessibleName(), bar()->text());
    EXPECT_TRUE(m_window->showAllProcessesAction()->isChecked());
    ASSERT_TRUE(refreshUntil([&] { return listsDaemonProcess(); }));
    EXPECT_TRUE(waitUntil([&] { return test::otherUsersNoticeText(view()).isEmpty(); }));

    // A stale start time reaches the helper as it is, and is refused there.
    auto stale = vm()->quitProcess(daemonPid, ProcessStartTime{1});
    ASSERT_TRUE(waitUntil([&] { return stale.isFinished(); }));
    EXPECT_EQ(stale.result(), ProcessKillResult::pidReused);
    EXPECT_EQ(vm()->toastMessage(), QStringLiteral("fake-daemon is no longer running"));

    // The user's own manager is never asked while the helper is there.
    EXPECT_CALL(*m_manager, quit).Times(0);
    auto quit = vm()->quitProcess(daemonPid, fakeStartTime(daemonPid));
    ASSERT_TRUE(waitUntil([&] { return quit.isFinished(); }));
    EXPECT_EQ(quit.result(), ProcessKillResult::terminated);
    EXPECT_EQ(vm()->toastMessage(), QStringLiteral("fake-daemon quit successfully"));

    // Turned off from the View menu: the user's own view, no marker.
    m_window->showAllProcessesAction()->trigger();
    EXPECT_FALSE(elevation()->isElevated());
    EXPECT_FALSE(m_window->showAllProcessesAction()->isChecked());
    EXPECT_FALSE(bar()->isVisibleTo(view()));
    ASSERT_TRUE(refreshUntil([&] { return listsOwnView(); }));
    EXPECT_TRUE(waitUntil([&] { return !test::otherUsersNoticeText(view()).isEmpty(); }));
}

// The connection the fake helper agrees to close, once.
PortInfo daemonConnection()
{
    PortInfo port;
    port.port = 80;
    port.localAddress = "127.0.0.1";
    port.transportProtocol = TransportProtocol::tcp;
    port.state = SocketState::established;
    port.remoteAddress = "127.0.0.1";
    port.remotePort = 50000;
    port.inode = 778;
    port.process = PortProcess{daemonPid, "fake-daemon", "/usr/sbin/fake-daemon", {}};
    return port;
}

TEST_F(ElevationWindowTest, ClosesConnectionsThroughTheHelperWhileElevated)
{
    startWithFake("serve");
    const PortInfo connection = daemonConnection();
    // Without CAP_NET_ADMIN of its own the window says why it cannot close.
    const auto before = vm()->closeConnectionBlocker(connection);
    ASSERT_TRUE(before.has_value());
    EXPECT_TRUE(before->contains(QLatin1String("CAP_NET_ADMIN")));

    test::showAllProcessesButton(view())->click();
    ASSERT_TRUE(waitUntil([&] { return elevation()->isElevated(); }));
    EXPECT_EQ(vm()->closeConnectionBlocker(connection), std::nullopt);
    // Listeners and UDP stay refused whoever asks.
    PortInfo listener = connection;
    listener.state = SocketState::listen;
    listener.remoteAddress.reset();
    listener.remotePort.reset();
    EXPECT_TRUE(vm()->closeConnectionBlocker(listener).has_value());

    // The helper closes it; the user's own closer is never asked.
    EXPECT_CALL(*m_closer, closeConnection).Times(0);
    auto closed = vm()->closeConnection(connection);
    ASSERT_TRUE(waitUntil([&] { return closed.isFinished(); }));
    EXPECT_EQ(closed.result(), ConnectionCloseResult::closed);
    EXPECT_TRUE(vm()->toastMessage().value_or(QString()).startsWith(
        QLatin1String("Closed the connection")));
    // Asked again, the helper finds it gone: the answer is its own, not a fallback's.
    auto again = vm()->closeConnection(connection);
    ASSERT_TRUE(waitUntil([&] { return again.isFinished(); }));
    EXPECT_EQ(again.result(), ConnectionCloseResult::notFound);
    EXPECT_TRUE(elevation()->isElevated());
    testing::Mock::VerifyAndClearExpectations(m_closer.get());

    // Back to the user's own view: closing is disabled with the reason again.
    m_window->showAllProcessesAction()->trigger();
    ASSERT_FALSE(elevation()->isElevated());
    const auto after = vm()->closeConnectionBlocker(connection);
    ASSERT_TRUE(after.has_value());
    EXPECT_TRUE(after->contains(QLatin1String("CAP_NET_ADMIN")));
}

TEST_F(ElevationWindowTest, FailedStartsSayWhyAndLeaveTheOwnView)
{
    const struct
    {
        std::vector<std::string> command;
        const char* message;
    } cases[] = {
        {{WHARVEL_FAKE_HELPER, "exit:126"}, "Authentication was cancelled."},
        {{WHARVEL_FAKE_HELPER, "exit:127"},
         "Authentication failed: you are not allowed to see other users' processes."},
        {{WHARVEL_FAKE_HELPER, "noagent"},
         "No authentication agent is running, so Wharvel cannot ask for the administrator "
         "password."},
        {{WHARVEL_FAKE_HELPER, "exit:1"}, "The privileged helper ended unexpectedly."},
        {{WHARVEL_FAKE_HELPER, "/nonexistent/wharvel-helper"},
         "The privileged helper is not installed."},
        {{"/nonexistent/pkexec", WHARVEL_FAKE_HELPER},
         "The program that asks for the administrator password (pkexec) could not be started."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        start(c.command);
        m_window->showAllProcessesAction()->trigger();
        ASSERT_TRUE(waitUntil([&] { return elevation()->failureMessage().has_value(); }));
        EXPECT_FALSE(elevation()->isAuthenticating());
        EXPECT_FALSE(elevation()->isElevated());
        EXPECT_EQ(bar()->text(), QString::fromUtf8(c.message));
        EXPECT_FALSE(bar()->showsMarker());
        EXPECT_FALSE(bar()->stopButton()->isVisibleTo(bar()));
        EXPECT_FALSE(m_window->showAllProcessesAction()->isChecked());
        EXPECT_TRUE(m_window->showAllProcessesAction()->isEnabled());
        EXPECT_TRUE(test::showAllProcessesButton(view())->isEnabled());
        EXPECT_TRUE(listsOwnView());

        bar()->dismissButton()->click();
        EXPECT_FALSE(bar()->isVisibleTo(view()));
    }
}

TEST_F(ElevationWindowTest, AuthenticationInProgressCanBeCancelled)
{
    startWithFake("wait");
    test::showAllProcessesButton(view())->click();
    ASSERT_TRUE(elevation()->isAuthenticating());
    EXPECT_EQ(bar()->text(),
              QStringLiteral("Waiting for authentication to show every user's processes…"));
    EXPECT_TRUE(bar()->stopButton()->isVisibleTo(bar()));
    EXPECT_EQ(bar()->stopButton()->text(), QStringLiteral("Cancel"));
    // Asking again meanwhile starts nothing more.
    EXPECT_FALSE(test::showAllProcessesButton(view())->isEnabled());
    EXPECT_FALSE(m_window->showAllProcessesAction()->isEnabled());

    bar()->stopButton()->click();
    EXPECT_FALSE(elevation()->isAuthenticating());
    EXPECT_FALSE(elevation()->isElevated());
    EXPECT_FALSE(elevation()->failureMessage());
    EXPECT_FALSE(bar()->isVisibleTo(view()));
    EXPECT_TRUE(m_window->showAllProcessesAction()->isEnabled());
    EXPECT_FALSE(m_window->showAllProcessesAction()->isChecked());
    // The abandoned attempt reports nothing when it ends: its job on the view models'
    // executor stops with the cancel, and what it hands back to this thread has arrived.
    backgroundExecutor().waitForIdle();
    ASSERT_TRUE(deliverPostedEvents());
    EXPECT_FALSE(elevation()->failureMessage());
    EXPECT_FALSE(elevation()->isElevated());
    EXPECT_TRUE(listsOwnView());
}

TEST_F(ElevationWindowTest, HelperThatDiesOrTalksNonsenseFallsBackToTheOwnView)
{
    const struct
    {
        const char* mode;
        const char* message;
    } cases[] = {
        {"serve-then-die",
         "The privileged helper ended unexpectedly. Showing your own processes only."},
        {"nonsense", "The privileged helper gave an answer Wharvel does not understand. Showing "
                     "your own processes only."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        startWithFake(c.mode);
        QSignalSpy elevatedChanges(elevation(), &ElevationViewModel::isElevatedChanged);
        test::showAllProcessesButton(view())->click();
        // Elevated, then (at the first or second list) back.
        ASSERT_TRUE(refreshUntil([&] { return elevatedChanges.count() == 2; }));
        EXPECT_FALSE(elevation()->isElevated());
        EXPECT_EQ(elevation()->failureMessage(), QString::fromUtf8(c.message));
        EXPECT_EQ(bar()->text(), QString::fromUtf8(c.message));
        EXPECT_FALSE(bar()->showsMarker());
        EXPECT_FALSE(m_window->showAllProcessesAction()->isChecked());
        // Nothing is lost: the list is the user's own again, with its notice.
        ASSERT_TRUE(refreshUntil([&] { return listsOwnView(); }));
        EXPECT_TRUE(waitUntil([&] { return !test::otherUsersNoticeText(view()).isEmpty(); }));
        // And the way back in stays open.
        EXPECT_TRUE(test::showAllProcessesButton(view())->isEnabled());
    }
}

} // namespace
} // namespace wharvel::test
