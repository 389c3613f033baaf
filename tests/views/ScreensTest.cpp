// SPDX-License-Identifier: GPL-3.0-or-later
// The screens through the real view models, with GoogleMock services and real widgets on
// the offscreen platform.

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>
#include <mutex>

#include <gmock/gmock.h>

#include "app/MainWindow.h"
#include "app/SettingsDialog.h"
#include "app/SidebarView.h"
#include "app/WharvelApp.h"
#include "concurrency/BackgroundExecutor.h"
#include "settings/Preferences.h"
#include "support/FakeServices.h"
#include "support/Gate.h"
#include "support/QtPrinters.h"
#include "support/QtWait.h"
#include "viewmodels/LocalPortsViewModel.h"
#include "viewmodels/ProcessDetailViewModel.h"
#include "viewmodels/RemoteScanViewModel.h"
#include "viewmodels/SocketOwnerTexts.h"
#include "views/InspectorLabels.h"
#include "views/LocalPortsView.h"
#include "views/PortGroupedModel.h"
#include "views/PortGroupedView.h"
#include "views/PortTableModel.h"
#include "views/PortTableView.h"
#include "views/ProcessDetailView.h"
#include "views/ProcessQuitFlow.h"
#include "views/RemoteScanView.h"
#include "views/ScreenFixture.h"
#include "views/StateView.h"
#include "views/ToastView.h"

namespace wharvel {
namespace {

using test::makePort;
using test::ScreenTest;
using test::waitUntil;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

TEST_F(ScreenTest, FreshWindowShowsLocalPortsAndTheEmptyState)
{
    refreshNow();
    EXPECT_EQ(window().size(), QSize(900, 600));
    EXPECT_EQ(window().selectedItem(), SidebarItem::localPorts);
    ASSERT_NE(screen(), nullptr);
    EXPECT_EQ(test::currentContent(screen()), test::emptyState(screen()));
    EXPECT_EQ(test::emptyState(screen())->title(), QStringLiteral("No Open Ports"));
    EXPECT_EQ(test::emptyState(screen())->description(),
              QStringLiteral("No network ports are currently in use."));
    // No badge without open ports.
    EXPECT_EQ(window()
                  .sidebar()
                  ->itemFor(SidebarItem::localPorts)
                  ->data(SidebarView::badgeRole)
                  .toLongLong(),
              0);
}

TEST_F(ScreenTest, ErrorStateReplacesTheListAndRetryBringsItBack)
{
    setScan({makePort(10, "node", 3000)});
    refreshNow();
    EXPECT_EQ(test::currentContent(screen()), test::tableView(screen()));
    setScan({}, true);
    refreshNow();
    EXPECT_EQ(test::currentContent(screen()), test::errorState(screen()));
    EXPECT_EQ(test::errorState(screen())->title(), QStringLiteral("Unable to Read Ports"));
    EXPECT_EQ(test::errorState(screen())->description(),
              QStringLiteral("Unable to read process information"));

    setScan({makePort(10, "node", 3000)});
    QSignalSpy finished(vm(), &LocalPortsViewModel::refreshFinished);
    test::errorState(screen())->actionButton()->click();
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }));
    EXPECT_EQ(test::currentContent(screen()), test::tableView(screen()));
}

TEST_F(ScreenTest, SearchThatMatchesNothingSaysSoAndOffersToClearIt)
{
    setScan({makePort(10, "node", 3000)});
    refreshNow();
    vm()->setDebounceInterval(std::chrono::milliseconds(1));
    QTest::keyClicks(test::searchField(screen()), QStringLiteral("zzz"));
    EXPECT_TRUE(test::clearSearchAction(screen())->isVisible());
    ASSERT_TRUE(waitUntil([&] {
        return vm()->filteredPorts().empty() && !test::tableView(screen())->model()->isUpdating();
    }));
    // Not the empty state (there are ports) and not a blank table.
    EXPECT_EQ(test::currentContent(screen()), test::noMatchesState(screen()));
    EXPECT_EQ(test::noMatchesState(screen())->title(), QStringLiteral("No Matches"));
    EXPECT_EQ(test::noMatchesState(screen())->description(),
              QStringLiteral("No matches for \u201czzz\u201d"));
    // A longer search that still finds nothing names itself.
    QTest::keyClicks(test::searchField(screen()), QStringLiteral("<b>"));
    ASSERT_TRUE(waitUntil([&] {
        return test::noMatchesState(screen())->description() ==
               QStringLiteral("No matches for \u201czzz<b>\u201d");
    }));
    // Grouped, the same.
    vm()->setGroupedView(true);
    EXPECT_EQ(test::currentContent(screen()), test::noMatchesState(screen()));
    vm()->setGroupedView(false);

    QPushButton* clear = test::noMatchesState(screen())->actionButton();
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), QStringLiteral("Clear Search"));
    clear->click();
    EXPECT_TRUE(test::searchField(screen())->text().isEmpty());
    EXPECT_FALSE(test::clearSearchAction(screen())->isVisible());
    // The table model sorts on its worker: the row arrives after the table is shown.
    ASSERT_TRUE(waitUntil([&] {
        return test::currentContent(screen()) == test::tableView(screen()) &&
               test::tableView(screen())->model()->rowCount() == 1;
    }));
}

TEST_F(ScreenTest, SubtitleFollowsPauseAndTheStoredInterval)
{
    refreshNow();
    EXPECT_EQ(test::subtitleText(screen()), QStringLiteral("Refreshing every 3s"));
    QToolButton* pause = test::pauseButton(screen());
    EXPECT_EQ(pause->accessibleName(), QStringLiteral("Pause auto-refresh"));
    EXPECT_EQ(pause->accessibleDescription(), QStringLiteral("Pauses automatic port scanning"));
    pause->click();
    EXPECT_TRUE(vm()->isPaused());
    EXPECT_EQ(test::subtitleText(screen()), QStringLiteral("Paused"));
    EXPECT_EQ(pause->accessibleName(), QStringLiteral("Resume auto-refresh"));
    EXPECT_EQ(pause->accessibleDescription(), QStringLiteral("Resumes automatic port scanning"));
    // Ctrl+R while paused changes nothing.
    EXPECT_CALL(*scanner, scanLocalPorts()).Times(0);
    window().refreshAction()->trigger();
    // A refresh starts at once, as a job of the view models' executor: none started.
    EXPECT_FALSE(vm()->isRefreshing());
    backgroundExecutor().waitForIdle();
    ::testing::Mock::VerifyAndClearExpectations(scanner.get());
    pause->click();
    EXPECT_EQ(test::subtitleText(screen()), QStringLiteral("Refreshing every 3s"));

    // A new interval from the settings window restarts the timer at once.
    preferences()->setRefreshInterval(2.5);
    EXPECT_EQ(test::subtitleText(screen()), QStringLiteral("Refreshing every 2s"));
    EXPECT_EQ(vm()->refreshTimerInterval(), std::chrono::milliseconds(2500));
}

// The Delete key, the table's context menu and the grouped view's context menu run the same
// flow: the same dialogs, the same calls and the same toasts.
TEST_F(ScreenTest, QuitFlowIsTheSameFromEveryEntryPoint)
{
    const PortInfo web = makePort(10, "node", 80);
    const PortInfo unnamed = makePort(30, "", 8080);
    setScan({web, makePort(10, "node", 443, "::"), makePort(20, "pg", 5432), unnamed});
    refreshNow();

    struct EntryPoint
    {
        const char* name;
        // Asks to quit the row's process. Every command's request lives in the shared view
        // model, and the screen's one flow shows it.
        std::function<void(const PortInfo& row)> start;
    };
    auto showList = [&](bool grouped) {
        vm()->setGroupedView(grouped);
        ASSERT_TRUE(waitUntil([&] {
            return grouped ? test::groupedView(screen())->model()->rowCount() == 3
                           : test::tableView(screen())->model()->rowCount() == 4;
        }));
    };
    const EntryPoint entryPoints[] = {
        {"Delete key",
         [&](const PortInfo& row) {
             showList(false);
             selectRow(row);
             QApplication::setActiveWindow(&window());
             test::tableView(screen())->tableView()->setFocus();
             QTest::keyClick(test::tableView(screen())->tableView(), Qt::Key_Delete);
         }},
        {"table context menu",
         [&](const PortInfo& row) {
             showList(false);
             std::unique_ptr<QMenu> menu(test::tableView(screen())->makeContextMenu(
                 QString::fromStdString(row.id()), nullptr));
             // Quit, a separator, Copy.
             EXPECT_EQ(menu->actions().size(), 3);
             EXPECT_EQ(menu->actions().value(0)->text(), QStringLiteral("Quit Process"));
             EXPECT_EQ(menu->actions().value(2)->text(), QStringLiteral("Copy"));
             menu->actions().value(0)->trigger();
         }},
        {"grouped view context menu",
         [&](const PortInfo& row) {
             showList(true);
             PortGroupedView* grouped = test::groupedView(screen());
             std::unique_ptr<QMenu> menu(
                 grouped->makeContextMenu(grouped->model()->rowOfGroup(row.process->id), nullptr));
             EXPECT_EQ(menu->actions().value(0)->text(), QStringLiteral("Quit Process"));
             menu->actions().value(0)->trigger();
         }},
    };

    struct Case
    {
        const char* what;
        PortInfo row;
        const char* title;
        const char* message;
        // Absent: the confirmation is cancelled.
        std::optional<ProcessKillResult> quitResult;
        // With requiresForceQuit: whether "Force Quit" is chosen.
        bool forceQuit;
        // The toast at the end, if any.
        const char* toast;
    };
    const char* nodeTitle = "Quit node?";
    const char* nodeMessage = "This will close all connections on ports 80, 443.";
    const Case cases[] = {
        {"cancelled", web, nodeTitle, nodeMessage, std::nullopt, false, nullptr},
        {"quits", web, nodeTitle, nodeMessage, ProcessKillResult::terminated, false,
         "node quit successfully"},
        {"force quits", web, nodeTitle, nodeMessage, ProcessKillResult::requiresForceQuit, true,
         "node force quit successfully"},
        {"force quit cancelled", web, nodeTitle, nodeMessage, ProcessKillResult::requiresForceQuit,
         false, nullptr},
        {"unnamed, one port", unnamed, "Quit Unknown Process?",
         "This will close all connections on port 8080.", ProcessKillResult::terminated, false,
         "Unknown Process quit successfully"},
    };

    for (const EntryPoint& entry : entryPoints) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(entry.name) + ": " + c.what);
            const pid_t pid = c.row.process->id;
            vm()->setToastMessage(std::nullopt);
            EXPECT_CALL(*manager, quit(_, _, _)).Times(0);
            EXPECT_CALL(*manager, forceQuit(_, _, _)).Times(0);
            if (c.quitResult)
                EXPECT_CALL(*manager, quit(pid, test::fakeStartTime(pid), _))
                    .WillOnce(Return(*c.quitResult));
            if (c.forceQuit)
                EXPECT_CALL(*manager, forceQuit(pid, test::fakeStartTime(pid), _))
                    .WillOnce(Return(ProcessKillResult::terminated));

            entry.start(c.row);
            ProcessQuitFlow* flow = test::quitFlow(screen());
            QMessageBox* quit = flow->quitDialog();
            ASSERT_NE(quit, nullptr);
            EXPECT_EQ(vm()->pendingKillPID(), pid);
            EXPECT_EQ(quit->text(), QString::fromUtf8(c.title));
            EXPECT_EQ(quit->windowTitle(), QString::fromUtf8(c.title));
            EXPECT_EQ(quit->informativeText(), QString::fromUtf8(c.message));
            EXPECT_EQ(quit->windowModality(), Qt::WindowModal);
            // "Cancel" first, also on Escape and Return; then the destructive "Quit".
            const QList<QAbstractButton*> buttons = quit->buttons();
            ASSERT_EQ(buttons.size(), 2);
            EXPECT_EQ(buttons[0]->text(), QStringLiteral("Cancel"));
            EXPECT_EQ(quit->buttonRole(buttons[0]), QMessageBox::RejectRole);
            EXPECT_EQ(quit->escapeButton(), buttons[0]);
            EXPECT_EQ(quit->defaultButton(), buttons[0]);
            EXPECT_EQ(buttons[1]->text(), QStringLiteral("Quit"));
            EXPECT_EQ(quit->buttonRole(buttons[1]), QMessageBox::DestructiveRole);

            if (!c.quitResult) {
                QTest::keyClick(quit, Qt::Key_Escape);
            } else {
                buttons[1]->click();
            }
            EXPECT_EQ(flow->quitDialog(), nullptr);
            EXPECT_FALSE(flow->pendingQuit());
            EXPECT_FALSE(vm()->pendingKillPID());

            if (c.quitResult == ProcessKillResult::requiresForceQuit) {
                ASSERT_TRUE(waitUntil([&] { return flow->forceQuitDialog() != nullptr; }));
                QMessageBox* force = flow->forceQuitDialog();
                EXPECT_EQ(vm()->pendingForceQuitPID(), pid);
                EXPECT_EQ(force->text(), QStringLiteral("node didn't respond"));
                EXPECT_EQ(force->informativeText(),
                          QStringLiteral("Would you like to force quit this process?"));
                const QList<QAbstractButton*> forceButtons = force->buttons();
                ASSERT_EQ(forceButtons.size(), 2);
                EXPECT_EQ(force->buttonRole(forceButtons[0]), QMessageBox::RejectRole);
                EXPECT_EQ(forceButtons[1]->text(), QStringLiteral("Force Quit"));
                EXPECT_EQ(force->buttonRole(forceButtons[1]), QMessageBox::DestructiveRole);
                forceButtons[c.forceQuit ? 1 : 0]->click();
                EXPECT_EQ(flow->forceQuitDialog(), nullptr);
                EXPECT_FALSE(vm()->pendingForceQuitPID());
            }

            if (c.toast) {
                ASSERT_TRUE(waitUntil([&] { return vm()->toastMessage().has_value(); }));
                EXPECT_EQ(*vm()->toastMessage(), QString::fromUtf8(c.toast));
            }
            // Whatever else was going to happen has happened by now: no second dialog after a
            // quit that worked, no toast after a cancel.
            test::spin(std::chrono::milliseconds(50));
            EXPECT_EQ(flow->forceQuitDialog(), nullptr);
            if (!c.toast) {
                EXPECT_FALSE(vm()->toastMessage().has_value());
            }
            ::testing::Mock::VerifyAndClearExpectations(manager.get());
        }
    }
}

// The process a dialog opens for is the one its buttons act on, however long the user takes:
// its start time is read when the dialog opens and goes with the quit and the force quit.
TEST_F(ScreenTest, QuitAndForceQuitReachTheProcessTheDialogOpenedFor)
{
    const PortInfo web = makePort(10, "node", 80);
    setScan({web});
    refreshNow();
    const ProcessStartTime shown = test::fakeStartTime(10);
    const ProcessStartTime later{shown.ticks + 500};

    // Taken over while the dialog is open: the quit still names the process that was shown
    // (and the manager refuses to signal the newcomer).
    EXPECT_CALL(*manager, quit(10, shown, _))
        .WillOnce(Return(ProcessKillResult::requiresForceQuit));
    EXPECT_CALL(*manager, forceQuit(10, shown, _)).WillOnce(Return(ProcessKillResult::pidReused));
    vm()->setPendingKillPID(10);
    QMessageBox* quit = test::quitFlow(screen())->quitDialog();
    ASSERT_NE(quit, nullptr);
    backgroundExecutor().waitForIdle();
    test::spin(std::chrono::milliseconds(20));
    ON_CALL(*reader, readProcess(10)).WillByDefault([later](pid_t pid) {
        RunningProcess process = test::fakeRunningProcess(pid, "node");
        process.startTime = later;
        return std::optional(process);
    });
    quit->buttons()[1]->click();
    ASSERT_TRUE(waitUntil([&] { return test::quitFlow(screen())->forceQuitDialog() != nullptr; }));
    test::quitFlow(screen())->forceQuitDialog()->buttons()[1]->click();
    ASSERT_TRUE(waitUntil([&] { return vm()->toastMessage().has_value(); }));
    EXPECT_EQ(*vm()->toastMessage(), QStringLiteral("node is no longer running"));
    ::testing::Mock::VerifyAndClearExpectations(manager.get());

    // Taken over by another program before the dialog opened (the list was not refreshed
    // yet): nothing is sent at all.
    ON_CALL(*reader, readProcess(10)).WillByDefault([](pid_t pid) {
        return std::optional(test::fakeRunningProcess(pid, "python3"));
    });
    EXPECT_CALL(*manager, quit(_, _, _)).Times(0);
    vm()->setToastMessage(std::nullopt);
    vm()->setPendingKillPID(10);
    quit = test::quitFlow(screen())->quitDialog();
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->text(), QStringLiteral("Quit node?"));
    quit->buttons()[1]->click();
    ASSERT_TRUE(waitUntil([&] { return vm()->toastMessage().has_value(); }));
    EXPECT_EQ(*vm()->toastMessage(), QStringLiteral("node is no longer running"));
}

TEST_F(ScreenTest, QuitAlertTextsAndCancel)
{
    struct Case
    {
        std::vector<PortInfo> records;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        {{makePort(20, "pg", 5432)}, "Quit pg?", "This will close all connections on port 5432."},
        {{makePort(30, "", 8080)},
         "Quit Unknown Process?",
         "This will close all connections on port 8080."},
    };
    EXPECT_CALL(*manager, quit(_, _, _)).Times(0);
    EXPECT_CALL(*manager, forceQuit(_, _, _)).Times(0);
    for (const Case& c : cases) {
        setScan(c.records);
        refreshNow();
        selectRow(c.records.front());
        QApplication::setActiveWindow(&window());
        test::tableView(screen())->tableView()->setFocus();
        QTest::keyClick(test::tableView(screen())->tableView(), Qt::Key_Delete);
        QMessageBox* box = test::quitFlow(screen())->quitDialog();
        ASSERT_NE(box, nullptr) << c.title;
        EXPECT_EQ(box->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(box->informativeText(), QString::fromUtf8(c.message));
        QTest::keyClick(box, Qt::Key_Escape); // Cancel
        EXPECT_FALSE(vm()->pendingKillPID());
        EXPECT_EQ(test::quitFlow(screen())->quitDialog(), nullptr);
    }
    // A pid with no listed sockets.
    vm()->setPendingKillPID(999);
    QMessageBox* box = test::quitFlow(screen())->quitDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Quit Process?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("This will close all connections on ports ."));
    // The view model taking its request back closes the dialog, as Cancel would.
    vm()->setPendingKillPID(std::nullopt);
    EXPECT_EQ(test::quitFlow(screen())->quitDialog(), nullptr);
    test::spin(std::chrono::milliseconds(50));
}

TEST_F(ScreenTest, ToastShowsTheOutcomeThenGoesAfterThreeSeconds)
{
    setScan({makePort(10, "node", 3000)});
    refreshNow();
    QElapsedTimer clock;
    clock.start();
    vm()->quitProcess(10, test::fakeStartTime(10));
    ASSERT_TRUE(waitUntil([&] { return test::toast(screen())->isVisible(); }));
    EXPECT_EQ(test::toast(screen())->message(), QStringLiteral("node quit successfully"));
    EXPECT_FALSE(test::toast(screen())->isError());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(test::toast(screen()));
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("node quit successfully"));
    ASSERT_TRUE(waitUntil([&] { return !vm()->toastMessage().has_value(); }));
    EXPECT_GE(clock.elapsed(), 3000);
    ASSERT_TRUE(waitUntil([&] { return !test::toast(screen())->isVisible(); }));
}

TEST_F(ScreenTest, InspectorOpensOnSelectionClosesAndComesBackAfterSwitchingSections)
{
    const PortInfo a = makePort(10, "node", 3000);
    const PortInfo b = makePort(20, "pg", 5432);
    setScan({a, b});
    refreshNow();
    EXPECT_FALSE(test::closeInspectorButton(screen())->isVisibleTo(screen()));
    selectRow(a);
    EXPECT_EQ(vm()->selectedProcessPID(), 10);
    EXPECT_TRUE(test::inspector(screen())->isVisibleTo(screen()));
    EXPECT_TRUE(test::closeInspectorButton(screen())->isVisibleTo(screen()));
    EXPECT_EQ(test::labelText(test::inspector(screen()), QStringLiteral("detailTitle")),
              QStringLiteral("node"));
    ASSERT_TRUE(waitUntil([&] {
        return test::labelText(test::inspector(screen()), QStringLiteral("memoryFigure")) !=
               QStringLiteral("\u2014");
    }));

    test::closeInspectorButton(screen())->click();
    EXPECT_FALSE(vm()->selectedProcessPID());
    EXPECT_FALSE(test::inspector(screen())->isVisibleTo(screen()));
    EXPECT_FALSE(test::closeInspectorButton(screen())->isVisibleTo(screen()));
    selectRow(a); // the same row again: no change, no inspector
    EXPECT_FALSE(vm()->selectedProcessPID());
    selectRow(b);
    EXPECT_EQ(vm()->selectedProcessPID(), 20);

    window().setSelectedItem(SidebarItem::remoteScan);
    EXPECT_NE(window().remoteScanView(), nullptr);
    window().setSelectedItem(SidebarItem::localPorts);
    // The new screen shows the shared selection again, with its sockets.
    EXPECT_TRUE(test::inspector(screen())->isVisibleTo(screen()));
    EXPECT_EQ(test::labelText(test::inspector(screen()), QStringLiteral("detailTitle")),
              QStringLiteral("pg"));
    EXPECT_EQ(test::labelText(test::inspector(screen()), QStringLiteral("connectionsTitle")),
              QStringLiteral("Connections (1)"));
}

TEST_F(ScreenTest, GroupedViewListsProcessesAndItsInfoButtonSelects)
{
    setScan({makePort(10, "node", 3000),
             makePort(20, "", 53, "0.0.0.0", std::nullopt, TransportProtocol::udp),
             makePort(10, "node", 3001)});
    refreshNow();
    test::groupedButton(screen())->click();
    EXPECT_TRUE(vm()->isGroupedView());
    ASSERT_TRUE(waitUntil([&] { return vm()->groupedPorts().size() == 2; }));
    EXPECT_EQ(test::currentContent(screen()), test::groupedView(screen()));
    PortGroupedModel* model = test::groupedView(screen())->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Unknown Process, 1 port"));
    EXPECT_EQ(model->index(1, 0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("node, 2 ports"));
    EXPECT_EQ(model->rowCount(model->index(1, 0)), 2);

    // The info button's area selects the process.
    QTreeView* tree = test::groupedView(screen())->treeView();
    const QRect header = tree->visualRect(model->index(1, 0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      PortGroupedView::infoButtonRect(header).center());
    EXPECT_EQ(vm()->selectedProcessPID(), 10);
    EXPECT_EQ(test::labelText(test::inspector(screen()), QStringLiteral("detailTitle")),
              QStringLiteral("node"));

    // The header's context menu: quit (see QuitFlowIsTheSameFromEveryEntryPoint) and details.
    std::unique_ptr<QMenu> menu(test::groupedView(screen())->makeContextMenu(1, nullptr));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Quit Process"));
    vm()->setSelectedProcessPID(20);
    menu->actions()[1]->trigger();
    EXPECT_EQ(vm()->selectedProcessPID(), 10);

    test::flatButton(screen())->click();
    EXPECT_EQ(test::currentContent(screen()), test::tableView(screen()));
}

// Sockets of other users' processes are listed like any other, with their owner in place of
// the process; the window says why the process is missing and never offers to quit it.
TEST_F(ScreenTest, SocketsOfOtherUsersAreListedExplainedAndNeverQuit)
{
    const std::uint32_t other = SocketOwner::viewerUid() + 1;
    const PortInfo pg = test::makeHiddenPort(11, other, "postgres", 5432);
    const PortInfo web = test::makeHiddenPort(12, other + 1, "www-data", 80, "::");
    PortInfo closing =
        test::makeHiddenPort(0, std::nullopt, std::nullopt, 40000, "127.0.0.1", "127.0.0.1", 80);
    closing.state = SocketState::timeWait;
    setScan({pg, web, closing});
    refreshNow();
    const SocketOwnerTexts texts;

    // Listed, counted in the badge, and the count of other users' sockets said under the list.
    EXPECT_EQ(test::currentContent(screen()), test::tableView(screen()));
    EXPECT_EQ(window()
                  .sidebar()
                  ->itemFor(SidebarItem::localPorts)
                  ->data(SidebarView::badgeRole)
                  .toLongLong(),
              3);
    EXPECT_EQ(test::otherUsersNoticeText(screen()),
              QStringLiteral("2 sockets belong to other users' processes. ") +
                  SocketOwnerTexts::administratorHint());
    PortTableModel* table = test::tableView(screen())->model();
    const int pgRow = table->rowOfId(pg.id());
    EXPECT_EQ(table->index(pgRow, PortTableModel::processColumn).data().toString(),
              QStringLiteral("postgres's process"));
    EXPECT_EQ(table->index(pgRow, PortTableModel::userColumn).data().toString(),
              QStringLiteral("postgres"));

    // The inspector explains the selected socket.
    selectRow(pg);
    EXPECT_FALSE(vm()->selectedProcessPID());
    EXPECT_TRUE(test::inspector(screen())->isVisibleTo(screen()));
    EXPECT_EQ(test::labelText(test::inspector(screen()), QStringLiteral("detailTitle")),
              QStringLiteral("postgres's process"));
    EXPECT_EQ(
        test::shownLabelText(test::inspector(screen()), QStringLiteral("hiddenProcessExplanation")),
        texts.reason(SocketOwner::of(pg)));
    ASSERT_EQ(test::connectionTexts(test::inspector(screen())).size(), 1);
    EXPECT_TRUE(test::connectionTexts(test::inspector(screen()))[0].startsWith(
        QStringLiteral(":5432 TCP")));
    test::spin(std::chrono::milliseconds(50));
    window().grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR "/other-users.png"));

    // Delete asks nothing and says why.
    EXPECT_CALL(*manager, quit(_, _, _)).Times(0);
    EXPECT_CALL(*manager, forceQuit(_, _, _)).Times(0);
    QApplication::setActiveWindow(&window());
    test::tableView(screen())->tableView()->setFocus();
    QTest::keyClick(test::tableView(screen())->tableView(), Qt::Key_Delete);
    EXPECT_EQ(test::quitFlow(screen())->quitDialog(), nullptr);
    EXPECT_FALSE(vm()->pendingKillPID());
    EXPECT_EQ(vm()->toastMessage(), texts.quitRefusal(SocketOwner::of(pg)));

    // A process chosen from elsewhere replaces the explanation; closing closes.
    selectRow(web);
    EXPECT_EQ(test::labelText(test::inspector(screen()), QStringLiteral("detailTitle")),
              QStringLiteral("www-data's process"));
    test::closeInspectorButton(screen())->click();
    EXPECT_FALSE(test::inspector(screen())->isVisibleTo(screen()));

    // The owner's name finds the sockets.
    vm()->setDebounceInterval(std::chrono::milliseconds(1));
    QTest::keyClicks(test::searchField(screen()), QStringLiteral("www"));
    ASSERT_TRUE(waitUntil([&] {
        return vm()->filteredPorts() == std::vector<PortInfo>{web} && !table->isUpdating();
    }));
    EXPECT_EQ(table->rowCount(), 1);
    test::clearSearchAction(screen())->trigger();
    ASSERT_TRUE(waitUntil([&] { return vm()->filteredPorts().size() == 3; }));

    // Grouped: one section per owner after the processes; details explain the whole owner,
    // and quitting is offered disabled with the reason.
    test::groupedButton(screen())->click();
    ASSERT_TRUE(waitUntil([&] { return test::groupedView(screen())->model()->rowCount() == 3; }));
    PortGroupedModel* groups = test::groupedView(screen())->model();
    EXPECT_EQ(groups->index(0, 0).data().toString(), QStringLiteral("postgres's processes"));
    EXPECT_EQ(groups->index(1, 0).data().toString(), QStringLiteral("www-data's processes"));
    EXPECT_EQ(groups->index(2, 0).data().toString(), QStringLiteral("Sockets without a process"));
    std::unique_ptr<QMenu> menu(test::groupedView(screen())->makeContextMenu(0, nullptr));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_EQ(menu->actions()[0]->toolTip(), texts.quitRefusal(SocketOwner::of(pg)));
    menu->actions()[1]->trigger();
    EXPECT_TRUE(test::inspector(screen())->isVisibleTo(screen()));
    EXPECT_EQ(test::labelText(test::inspector(screen()), QStringLiteral("detailTitle")),
              QStringLiteral("postgres's processes"));
    EXPECT_EQ(test::connectionTexts(test::inspector(screen())).size(), 1);

    // Choosing a process replaces the explanation.
    setScan({pg, makePort(10, "node", 3000)});
    refreshNow();
    ASSERT_TRUE(waitUntil([&] { return vm()->groupedPorts().size() == 2; }));
    EXPECT_EQ(test::labelText(test::inspector(screen()), QStringLiteral("detailTitle")),
              QStringLiteral("postgres's processes"));
    test::groupedView(screen())->showDetails(groups->rowOfGroup(10));
    EXPECT_EQ(vm()->selectedProcessPID(), 10);
    EXPECT_EQ(test::labelText(test::inspector(screen()), QStringLiteral("detailTitle")),
              QStringLiteral("node"));
    EXPECT_TRUE(
        test::shownLabelText(test::inspector(screen()), QStringLiteral("hiddenProcessExplanation"))
            .isEmpty());
    EXPECT_EQ(test::otherUsersNoticeText(screen()),
              QStringLiteral("1 socket belongs to another user's process. ") +
                  SocketOwnerTexts::administratorHint());

    // Only the user's own processes: no notice.
    setScan({makePort(10, "node", 3000)});
    refreshNow();
    EXPECT_TRUE(test::otherUsersNoticeText(screen()).isEmpty());
}

// The scan starts and stops seeing the process behind a socket (authentication given and
// dropped): the row's id changes with it, and the selection and the inspector stay on the
// same socket.
TEST_F(ScreenTest, TheSelectedRowStaysSelectedWhenItsProcessBecomesKnownOrHidden)
{
    const std::uint32_t other = SocketOwner::viewerUid() + 1;
    const PortInfo locked = test::makeHiddenPort(700, other, "redis", 6379);
    PortInfo known = test::makePort(42, "redis-server", 6379);
    known.inode = 700;
    known.uid = other;
    known.user = "redis";
    const PortInfo bystander = test::makePort(10, "node", 3000);
    setScan({bystander, locked});
    refreshNow();
    selectRow(locked);
    ProcessDetailView* inspector = test::inspector(screen());
    ASSERT_EQ(test::labelText(inspector, QStringLiteral("detailTitle")),
              QStringLiteral("redis's process"));

    setScan({bystander, known});
    refreshNow();
    ASSERT_TRUE(waitUntil([&] {
        return test::tableView(screen())->selectedId() == QString::fromStdString(known.id());
    }));
    EXPECT_EQ(test::labelText(inspector, QStringLiteral("detailTitle")),
              QStringLiteral("redis-server"));
    EXPECT_TRUE(
        test::shownLabelText(inspector, QStringLiteral("hiddenProcessExplanation")).isEmpty());
    EXPECT_EQ(test::connectionTexts(inspector).size(), 1);
    EXPECT_EQ(vm()->selectedProcessPID(), 42);

    // And back: the process runs on, out of sight; it has not exited.
    setScan({bystander, locked});
    refreshNow();
    ASSERT_TRUE(waitUntil([&] {
        return test::tableView(screen())->selectedId() == QString::fromStdString(locked.id());
    }));
    EXPECT_EQ(test::labelText(inspector, QStringLiteral("detailTitle")),
              QStringLiteral("redis's process"));
    EXPECT_TRUE(test::shownLabelText(inspector, QStringLiteral("processExited")).isEmpty());
    EXPECT_FALSE(vm()->selectedProcessPID());
}

TEST_F(ScreenTest, SidebarBadgeRecentHostsAndPlaceholder)
{
    preferences()->setRecentHosts({QStringLiteral("alpha.test"), QStringLiteral("beta.test")});
    setScan({makePort(10, "node", 3000), makePort(10, "node", 3001), makePort(11, "x", 22)});
    refreshNow();
    SidebarView* sidebar = window().sidebar();
    EXPECT_EQ(sidebar->itemFor(SidebarItem::localPorts)->data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Local Ports, 3 open"));
    EXPECT_EQ(sidebar->itemFor(SidebarItem::localPorts)->data(SidebarView::badgeRole).toLongLong(),
              3);
    QListWidgetItem* alpha = sidebar->recentHostItem(QStringLiteral("alpha.test"));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Scan alpha.test again"));
    EXPECT_LT(sidebar->row(alpha),
              sidebar->row(sidebar->recentHostItem(QStringLiteral("beta.test"))));
    EXPECT_FALSE(alpha->flags() & Qt::ItemIsSelectable);

    // "Remove" drops only that entry, also from the stored list.
    std::unique_ptr<QMenu> menu(
        sidebar->makeContextMenu(sidebar->recentHostItem(QStringLiteral("beta.test")), nullptr));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Remove"));
    menu->actions().first()->trigger();
    EXPECT_EQ(remoteVM()->recentHosts(), QStringList{QStringLiteral("alpha.test")});
    EXPECT_EQ(preferences()->recentHosts(), QStringList{QStringLiteral("alpha.test")});
    EXPECT_EQ(sidebar->recentHostItem(QStringLiteral("beta.test")), nullptr);

    // A click on a recent host scans it again on the remote scan screen.
    test::Gate gate;
    EXPECT_CALL(*remote, scan(_, _)).WillOnce([&](const ScanConfiguration& c, const ScanProgress&) {
        EXPECT_EQ(c.host, "alpha.test");
        gate.waitOpen();
        return RemoteScanOutcome(std::vector<ScanResult>{});
    });
    const QRect rect =
        sidebar->visualItemRect(sidebar->recentHostItem(QStringLiteral("alpha.test")));
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(window().selectedItem(), SidebarItem::remoteScan);
    ASSERT_NE(window().remoteScanView(), nullptr);
    EXPECT_EQ(window().remoteScanView()->hostField()->text(), QStringLiteral("alpha.test"));
    EXPECT_TRUE(remoteVM()->isScanning());
    EXPECT_TRUE(window().remoteScanView()->cancelButton()->isVisibleTo(window().remoteScanView()));
    EXPECT_FALSE(window().remoteScanView()->scanButton()->isVisibleTo(window().remoteScanView()));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !remoteVM()->isScanning(); }));

    // No section: the placeholder.
    window().setSelectedItem(std::nullopt);
    auto* placeholder = qobject_cast<StateView*>(window().detail());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->title(), QStringLiteral("Select a Section"));
    EXPECT_EQ(placeholder->description(),
              QStringLiteral("Choose Local Ports or Remote Scan from the sidebar."));
    window().grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR "/select-a-section.png"));
}

TEST_F(ScreenTest, RemoteScanScreenStatesAndPortSort)
{
    window().setSelectedItem(SidebarItem::remoteScan);
    RemoteScanView* view = window().remoteScanView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->currentResultsArea(), view->emptyState());
    EXPECT_EQ(view->emptyState()->title(), QStringLiteral("No Scan Results"));
    EXPECT_EQ(view->scanButton()->accessibleName(), QStringLiteral("Start scan"));

    // Spaces only: Scan is disabled but Return still asks, and gets the message.
    QTest::keyClicks(view->hostField(), QStringLiteral("   "));
    EXPECT_FALSE(view->scanButton()->isEnabled());
    QTest::keyClick(view->hostField(), Qt::Key_Return);
    EXPECT_TRUE(view->errorLabel()->isVisibleTo(view));
    EXPECT_EQ(view->errorLabel()->text(), QStringLiteral("Enter a valid hostname or IP address"));

    auto open = [](std::uint16_t port, std::optional<std::string> service) {
        ScanResult r;
        r.host = "127.0.0.1";
        r.port = port;
        r.isOpen = true;
        r.serviceName = std::move(service);
        r.latency = std::chrono::microseconds(1500);
        return r;
    };
    EXPECT_CALL(*remote, scan(_, _))
        .WillRepeatedly([&](const ScanConfiguration& c, const ScanProgress& progress) {
            progress(static_cast<std::int64_t>(c.ports.size()),
                     static_cast<std::int64_t>(c.ports.size()));
            return RemoteScanOutcome(std::vector<ScanResult>{open(22, "SSH"), open(80, "HTTP"),
                                                             open(4242, std::nullopt)});
        });
    view->hostField()->setText(QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(view->scanButton()->isEnabled());
    view->scanButton()->click();
    ASSERT_TRUE(
        waitUntil([&] { return !remoteVM()->isScanning() && remoteVM()->results().size() == 3; }));
    EXPECT_FALSE(view->errorLabel()->isVisibleTo(view));
    EXPECT_NE(view->currentResultsArea(), view->emptyState());
    EXPECT_EQ(view->statusLabel()->text(), QStringLiteral("3 open ports found on 127.0.0.1"));
    QTableView* table = view->resultsTable();
    auto column = [&](int c) {
        QStringList out;
        for (int r = 0; r < table->model()->rowCount(); ++r)
            out << table->model()->index(r, c).data().toString();
        return out;
    };
    EXPECT_EQ(column(0),
              (QStringList{QStringLiteral("22"), QStringLiteral("80"), QStringLiteral("4242")}));
    EXPECT_EQ(column(1), (QStringList{QStringLiteral("SSH"), QStringLiteral("HTTP"),
                                      QStringLiteral("Unknown")}));

    // One click on "Port" sorts descending; later results keep the user's order.
    QHeaderView* header = table->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionPosition(0) + 5, 5));
    EXPECT_EQ(column(0),
              (QStringList{QStringLiteral("4242"), QStringLiteral("80"), QStringLiteral("22")}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionPosition(1) + 5, 5));
    EXPECT_EQ(column(0),
              (QStringList{QStringLiteral("4242"), QStringLiteral("80"), QStringLiteral("22")}));
    view->scanButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !remoteVM()->isScanning(); }));
    EXPECT_EQ(column(0),
              (QStringList{QStringLiteral("4242"), QStringLiteral("80"), QStringLiteral("22")}));

    // The advanced options write the view model; a bad port text leaves the value.
    view->advancedToggle()->click();
    EXPECT_TRUE(remoteVM()->showAdvancedOptions());
    view->startPortField()->setText(QStringLiteral("100"));
    EXPECT_EQ(remoteVM()->portRangeStart(), 100);
    view->endPortField()->setText(QStringLiteral("70000"));
    EXPECT_EQ(remoteVM()->portRangeEnd(), 1024);
    view->timeoutSlider()->setValue(1);
    EXPECT_DOUBLE_EQ(remoteVM()->timeout(), 0.5);
    view->concurrencySlider()->setValue(50);
    EXPECT_EQ(remoteVM()->maxConcurrent(), 500);
}

TEST_F(ScreenTest, SettingsPickerShowsTheStoredIntervalAndWritesChoices)
{
    struct Case
    {
        std::optional<double> stored;
        int index;
    };
    for (const Case& c : {Case{std::nullopt, 1}, Case{2.0, -1}, Case{10.0, 3}}) {
        QTemporaryDir dir;
        auto prefs = std::make_shared<Preferences>(dir.filePath(QStringLiteral("p.ini")));
        if (c.stored)
            prefs->setRefreshInterval(*c.stored);
        RemoteScanViewModel remoteScan(remote, prefs);
        SettingsDialog dialog(prefs, &remoteScan, QStringLiteral("help@example.test"));
        EXPECT_EQ(dialog.refreshIntervalPicker()->currentIndex(), c.index);
        EXPECT_FALSE(dialog.clearHistoryButton()->isEnabled());
        dialog.refreshIntervalPicker()->setCurrentIndex(2);
        Q_EMIT dialog.refreshIntervalPicker()->activated(2);
        EXPECT_DOUBLE_EQ(prefs->refreshInterval(), 5.0);
    }
    // "Clear Scan History" follows the shared recent hosts.
    window().settingsAction()->trigger();
    SettingsDialog* settings = app().settingsDialog();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->tabs()->tabText(0), QStringLiteral("General"));
    EXPECT_FALSE(settings->clearHistoryButton()->isEnabled());
    EXPECT_CALL(*remote, scan(_, _)).WillOnce(Return(RemoteScanOutcome(std::vector<ScanResult>{})));
    remoteVM()->setHost(QStringLiteral("h.test"));
    remoteVM()->startScan();
    ASSERT_TRUE(waitUntil([&] { return !remoteVM()->isScanning(); }));
    EXPECT_TRUE(settings->clearHistoryButton()->isEnabled());
    settings->clearHistoryButton()->click();
    EXPECT_TRUE(remoteVM()->recentHosts().isEmpty());
    EXPECT_FALSE(settings->clearHistoryButton()->isEnabled());
    EXPECT_EQ(window().sidebar()->recentHostItem(QStringLiteral("h.test")), nullptr);
}

// Names, paths and hosts come from other programs, the file system and the settings file.
// Every label, tooltip and dialog that shows one shows it as text: no markup is rendered, no
// image is loaded, no link is made.
TEST_F(ScreenTest, OutsideTextIsShownAsText)
{
    const QString markup = QStringLiteral("<b>x</b><img src=/etc/hostname><a href=x>y</a>");
    const std::string hostile = markup.toStdString();
    PortInfo port = makePort(10, hostile, 3000);
    port.process->path = "/opt/" + hostile + "/bin";
    const QString path = QString::fromStdString(*port.process->path);
    preferences()->setRecentHosts({markup});
    setScan({port});
    refreshNow();
    selectRow(port);

    // A tooltip is rich text whenever it looks like markup: what it renders must be the text.
    const auto rendered = [](const QString& toolTip) {
        QTextDocument document;
        document.setHtml(toolTip);
        return document.toPlainText();
    };
    // Every label of a widget that holds the markup shows it as plain text.
    const auto expectPlainLabels = [&](QWidget* widget, int atLeast) {
        int found = 0;
        for (QLabel* label : widget->findChildren<QLabel*>()) {
            if (!label->text().contains(QStringLiteral("<b>")))
                continue;
            ++found;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            EXPECT_FALSE(label->openExternalLinks());
        }
        EXPECT_GE(found, atLeast) << widget->objectName().toStdString();
    };

    // The table's process cell.
    PortTableModel* model = test::tableView(screen())->model();
    const QString cellTip =
        model->index(0, PortTableModel::processColumn).data(Qt::ToolTipRole).toString();
    EXPECT_EQ(rendered(cellTip), path);
    EXPECT_FALSE(cellTip.contains(QStringLiteral("<b>")));

    // The inspector: its title, and the executable's label and tooltip. A label that may be
    // cut has its own whole text as its tooltip, as text too.
    ASSERT_EQ(test::labelText(test::inspector(screen()), QStringLiteral("detailTitle")), markup);
    expectPlainLabels(test::inspector(screen()), 1);
    bool executableTip = false;
    bool titleTip = false;
    for (QLabel* label : test::inspector(screen())->findChildren<QLabel*>()) {
        if (label->toolTip().isEmpty())
            continue;
        const QString tip = rendered(label->toolTip());
        executableTip = executableTip || tip == path;
        titleTip = titleTip || (tip == markup && label->text() == markup);
        EXPECT_TRUE(tip == path || tip == label->text()) << tip.toStdString();
    }
    EXPECT_TRUE(executableTip);
    EXPECT_TRUE(titleTip);

    // The quit dialog names the process in its text.
    vm()->setPendingKillPID(10);
    QMessageBox* quit = test::quitFlow(screen())->quitDialog();
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->text(), QStringLiteral("Quit ") + markup + QStringLiteral("?"));
    EXPECT_EQ(quit->textFormat(), Qt::PlainText);
    for (QLabel* label : quit->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
    QTest::keyClick(quit, Qt::Key_Escape);

    // The toast.
    vm()->setToastMessage(markup + QStringLiteral(" quit successfully"));
    expectPlainLabels(test::toast(screen()), 1);

    // The sidebar's recent host, and the remote scan's error under the host field.
    QListWidgetItem* recent = window().sidebar()->recentHostItem(markup);
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(rendered(recent->toolTip()),
              QStringLiteral("Scan ") + markup + QStringLiteral(" again"));
    EXPECT_CALL(*remote, scan(_, _))
        .WillOnce(Return(RemoteScanOutcome(unexpected(RemoteScanError::cannotResolveHost))));
    window().setSelectedItem(SidebarItem::remoteScan);
    ASSERT_NE(window().remoteScanView(), nullptr);
    remoteVM()->setHost(markup);
    QSignalSpy finished(remoteVM(), &RemoteScanViewModel::scanFinished);
    remoteVM()->startScan();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(window().remoteScanView()->errorLabel()->text(),
              QStringLiteral("Scan failed: Cannot resolve host ") + markup);
    expectPlainLabels(window().remoteScanView(), 1);
}

} // namespace
} // namespace wharvel
