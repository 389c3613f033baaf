// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of the screens that need no view model: the table model and its sort, the
// grouped model, the inspector's texts, the quit flow on its own, desktop entries.

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "support/FakeServices.h"
#include "support/QtPrinters.h"
#include "support/QtWait.h"
#include "viewmodels/SocketOwnerTexts.h"
#include "views/DesktopEntryIndex.h"
#include "views/Icons.h"
#include "views/InspectorLabels.h"
#include "views/PortGroupedModel.h"
#include "views/PortTableModel.h"
#include "views/PortTableSort.h"
#include "views/PortTableView.h"
#include "views/ProcessDetailView.h"
#include "views/ProcessFigureTexts.h"
#include "views/ProcessQuitFlow.h"
#include "views/ViewText.h"

namespace wharvel {
namespace {

using test::makeHiddenPort;
using test::makePort;

// Icons compared by what they draw: each call of symbolIcon makes a new icon.
QImage imageOf(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage();
}

QImage imageOf(const QVariant& decoration)
{
    return imageOf(qvariant_cast<QIcon>(decoration));
}

// Sorting and diffing run on a worker; wait for the model to apply the last request.
void settle(const PortTableModel& model)
{
    ASSERT_TRUE(test::waitUntil([&] { return !model.isUpdating(); }));
}

std::vector<std::uint16_t> portsOf(const std::vector<PortInfo>& rows)
{
    std::vector<std::uint16_t> out;
    for (const PortInfo& p : rows)
        out.push_back(p.port);
    return out;
}

std::vector<std::string> namesOf(const std::vector<PortInfo>& rows)
{
    std::vector<std::string> out;
    for (const PortInfo& p : rows)
        out.push_back(p.process->name);
    return out;
}

PortInfo withState(PortInfo p, SocketState state)
{
    p.state = state;
    return p;
}

TEST(PortTableModelTest, SortsByPortAscendingAndKeepsTheCallersOrderForEqualPorts)
{
    PortTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setPorts({makePort(1, "b", 443), makePort(2, "a", 80), makePort(3, "c", 443, "::"),
                    makePort(4, "d", 22)});
    settle(model);
    EXPECT_EQ(portsOf(model.sortedPorts()), (std::vector<std::uint16_t>{22, 80, 443, 443}));
    EXPECT_EQ(model.sortedPorts()[2].process->id, 1);
    EXPECT_EQ(model.sortedPorts()[3].process->id, 3);
}

TEST(PortTableModelTest, StateSortsByRawValueTextBothWays)
{
    PortTableModel model;
    std::vector<PortInfo> ports;
    std::uint16_t port = 1000;
    for (SocketState s : allSocketStates)
        ports.push_back(withState(makePort(1, "p", port++), s));
    model.setPorts(ports);
    settle(model);
    auto states = [&] {
        std::vector<std::string_view> out;
        for (const PortInfo& p : model.sortedPorts())
            out.push_back(rawValue(p.state));
        return out;
    };
    model.sort(PortTableModel::stateColumn, Qt::AscendingOrder);
    settle(model);
    EXPECT_EQ(states(), (std::vector<std::string_view>{"CLOSE_WAIT", "ESTABLISHED", "LISTEN",
                                                       "OTHER", "SYN_SENT", "TIME_WAIT"}));
    model.sort(PortTableModel::stateColumn, Qt::DescendingOrder);
    settle(model);
    EXPECT_EQ(states(), (std::vector<std::string_view>{"TIME_WAIT", "SYN_SENT", "OTHER", "LISTEN",
                                                       "ESTABLISHED", "CLOSE_WAIT"}));
}

TEST(PortTableModelTest, ProcessSortIsPlainCaseSensitiveTextOrderWithEmptyNamesFirst)
{
    PortTableModel model;
    model.setPorts({makePort(1, "node", 1), makePort(2, "", 2), makePort(3, "Zed", 3),
                    makePort(4, "\xC3\xA9t\xC3\xA9", 4), makePort(5, "apache", 5)});
    settle(model);
    model.sort(PortTableModel::processColumn, Qt::AscendingOrder);
    settle(model);
    EXPECT_EQ(namesOf(model.sortedPorts()),
              (std::vector<std::string>{"", "Zed", "apache", "node", "\xC3\xA9t\xC3\xA9"}));
    // The empty name is shown, not sorted, as "Unknown Process".
    EXPECT_EQ(model.index(0, PortTableModel::processColumn).data().toString(),
              QStringLiteral("Unknown Process"));
}

TEST(PortTableModelTest, ALaterColumnClickKeepsTheEarlierOrderAsTieBreaker)
{
    PortTableModel model;
    model.setPorts({makePort(1, "b", 80), makePort(2, "a", 443), makePort(3, "a", 22)});
    settle(model);
    model.sort(PortTableModel::processColumn, Qt::AscendingOrder);
    settle(model);
    // Ties between the two "a" rows fall back to the port order.
    EXPECT_EQ(portsOf(model.sortedPorts()), (std::vector<std::uint16_t>{22, 443, 80}));
    // The remote address column does not sort.
    model.sort(PortTableModel::remoteAddressColumn, Qt::DescendingOrder);
    settle(model);
    EXPECT_EQ(portsOf(model.sortedPorts()), (std::vector<std::uint16_t>{22, 443, 80}));
}

TEST(PortTableModelTest, ShowsDashForNoRemoteAndTheDashedSymbolWithoutPath)
{
    PortTableModel model;
    PortInfo pathless = makePort(7, "x", 9000);
    pathless.process->path.reset();
    model.setPorts({pathless, makePort(8, "y", 9001, "127.0.0.1", "127.0.0.1")});
    settle(model);
    EXPECT_EQ(model.index(0, PortTableModel::remoteAddressColumn).data().toString(),
              QStringLiteral("\u2014"));
    EXPECT_EQ(model.index(1, PortTableModel::remoteAddressColumn).data().toString(),
              QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(
        model.index(0, PortTableModel::processColumn).data(PortTableModel::pathRole).isValid());
    EXPECT_FALSE(
        qvariant_cast<QIcon>(model.index(0, PortTableModel::processColumn).data(Qt::DecorationRole))
            .isNull());
    EXPECT_EQ(model.index(0, PortTableModel::portColumn).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("9000 TCP"));
}

// Rows whose process cannot be seen name their owner in its place, with a lock and the
// reason; every row shows its user and its peer with the port.
TEST(PortTableModelTest, RowsWithoutAProcessNameTheirOwnerWithALockAndTheReason)
{
    const std::uint32_t me = SocketOwner::viewerUid();
    const std::uint32_t other = me + 1;
    PortInfo own = makePort(10, "node", 3000, "127.0.0.1", "127.0.0.1");
    own.remotePort = 6379;
    own.uid = me;
    own.user = "me";
    PortInfo closing = makeHiddenPort(0, std::nullopt, std::nullopt, 4, "::1", "::1", 22);
    closing.state = SocketState::timeWait;
    const std::vector<PortInfo> rows = {own, makeHiddenPort(1, other, "postgres", 1),
                                        makeHiddenPort(2, other + 1, std::nullopt, 2),
                                        makeHiddenPort(3, me, "me", 3), closing};
    PortTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setPorts(rows);
    settle(model);
    ASSERT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.headerData(PortTableModel::userColumn, Qt::Horizontal, Qt::DisplayRole),
              QStringLiteral("User"));

    struct Case
    {
        std::uint16_t port;
        QString process;
        QString user;
        QString remote;
        std::optional<Symbol> icon; // absent: the process's own icon
    };
    const Case cases[] = {
        {3000, QStringLiteral("node"), QStringLiteral("me"), QStringLiteral("127.0.0.1:6379"),
         std::nullopt},
        {1, QStringLiteral("postgres's process"), QStringLiteral("postgres"), emDash(),
         Symbol::locked},
        {2, QStringLiteral("Process of user %1").arg(other + 1), QString::number(other + 1),
         emDash(), Symbol::locked},
        {3, QStringLiteral("Protected process"), QStringLiteral("me"), emDash(), Symbol::locked},
        {4, QStringLiteral("No process"), emDash(), QStringLiteral("[::1]:22"),
         Symbol::applicationDashed},
    };
    const SocketOwnerTexts texts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        const int row = c.port == 3000 ? 4 : c.port - 1;
        const PortInfo& record = *model.portAt(row);
        ASSERT_EQ(record.port, c.port);
        const QModelIndex process = model.index(row, PortTableModel::processColumn);
        EXPECT_EQ(process.data().toString(), c.process);
        EXPECT_EQ(model.index(row, PortTableModel::userColumn).data().toString(), c.user);
        EXPECT_EQ(model.index(row, PortTableModel::remoteAddressColumn).data().toString(),
                  c.remote);
        if (!c.icon) {
            EXPECT_EQ(process.data(Qt::ToolTipRole).toString(),
                      plainToolTip(QStringLiteral("/usr/bin/node")));
            EXPECT_EQ(process.data(PortTableModel::pidRole).toInt(), 10);
            continue;
        }
        EXPECT_EQ(imageOf(process.data(Qt::DecorationRole)), imageOf(symbolIcon(*c.icon)));
        const QString reason = texts.reason(SocketOwner::of(record));
        EXPECT_EQ(process.data(Qt::ToolTipRole).toString(), reason);
        EXPECT_EQ(process.data(Qt::AccessibleDescriptionRole).toString(), reason);
        EXPECT_FALSE(process.data(PortTableModel::pidRole).isValid());
    }
}

// Sorted by process, the rows without one come after every process in both directions,
// ordered by owner: names, then bare uids, then no owner. The user column sorts the same way.
TEST(PortTableModelTest, RowsWithoutAProcessSortAfterTheProcessesByOwner)
{
    PortInfo alice = makePort(1, "zed", 1);
    alice.uid = 1001;
    alice.user = "alice";
    PortInfo closing = makeHiddenPort(0, std::nullopt, std::nullopt, 2, "::1", "::1", 22);
    closing.state = SocketState::timeWait;
    const std::vector<PortInfo> rows = {
        closing, makeHiddenPort(3, 4321, std::nullopt, 3), makeHiddenPort(4, 0, "root", 4),
        alice,   makeHiddenPort(5, 70, "postgres", 5),     makePort(6, "apache", 6)};
    PortTableModel model;
    model.setPorts(rows);
    settle(model);
    struct Case
    {
        PortTableModel::Column column;
        Qt::SortOrder order;
        std::vector<std::uint16_t> ports;
    };
    const Case cases[] = {
        {PortTableModel::processColumn, Qt::AscendingOrder, {6, 1, 5, 4, 3, 2}},
        {PortTableModel::processColumn, Qt::DescendingOrder, {1, 6, 2, 3, 4, 5}},
        // The two rows without a user tie, and the process order set before breaks the tie.
        {PortTableModel::userColumn, Qt::AscendingOrder, {1, 5, 4, 3, 6, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << " " << c.order);
        model.sort(c.column, c.order);
        settle(model);
        EXPECT_EQ(portsOf(model.sortedPorts()), c.ports);
    }
}

TEST(PortTableModelTest, AnIdenticalRefreshSendsNothingAndSmallChangesAreIncremental)
{
    PortTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<PortInfo> ports;
    for (std::uint16_t p = 100; p < 200; ++p)
        ports.push_back(makePort(p, "svc", p));
    model.setPorts(ports);
    settle(model);

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setPorts(ports);
    settle(model);
    EXPECT_EQ(resets.count() + inserted.count() + removed.count() + changed.count(), 0);

    ports.erase(ports.begin() + 10);
    ports.push_back(makePort(999, "new", 150, "::"));
    ports[50].state = SocketState::closeWait;
    model.setPorts(ports);
    settle(model);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(model.sortedPorts(), sortPortRows(ports, model.sortOrder()));
}

TEST(PortTableViewTest, KeepsTheSelectedRowAndScrollAcrossRefreshesAndResets)
{
    PortTableView view(QuitRequest{});
    view.resize(600, 300);
    view.show();
    std::vector<PortInfo> ports;
    for (std::uint16_t p = 1; p <= 400; ++p)
        ports.push_back(makePort(p, "svc", p));
    view.setPorts(ports);
    settle(*view.model());
    const QString id = QString::fromStdString(ports[300].id());
    view.setSelectedId(id);
    ASSERT_EQ(view.selectedId(), id);
    QSignalSpy selection(&view, &PortTableView::selectionChanged);

    // A few rows come and go above the selection.
    ports.erase(ports.begin(), ports.begin() + 3);
    ports.push_back(makePort(1000, "late", 5, "::"));
    view.setPorts(ports);
    settle(*view.model());
    EXPECT_EQ(view.selectedId(), id);

    // Many scattered changes: the model resets, the view restores selection and scroll.
    const int scroll = 1234 % 800;
    view.tableView()->verticalScrollBar()->setValue(scroll);
    const int before = view.tableView()->verticalScrollBar()->value();
    for (std::size_t i = 0; i < ports.size(); i += 4)
        ports[i].localAddress = "10.0.0." + std::to_string(i % 200);
    std::vector<PortInfo> shuffled;
    for (std::size_t i = 0; i < ports.size(); i += 2)
        shuffled.push_back(ports[i]);
    shuffled.push_back(ports[297]); // the selected record survives
    view.setPorts(shuffled);
    settle(*view.model());
    EXPECT_EQ(view.selectedId(), id);
    EXPECT_EQ(view.tableView()->verticalScrollBar()->value(), before);
    EXPECT_EQ(selection.count(), 0);

    // The selected record goes: the selection is cleared and said so.
    shuffled.pop_back();
    view.setPorts(shuffled);
    settle(*view.model());
    EXPECT_TRUE(view.selectedId().isEmpty());
}

TEST(PortTableViewTest, ARowWithoutAProcessOffersQuitDisabledWithTheReason)
{
    QStringList asked;
    PortTableView view([&](const QString& rowID) { asked << rowID; });
    const PortInfo hidden = makeHiddenPort(5, SocketOwner::viewerUid() + 1, "postgres", 5432);
    view.setPorts({hidden});
    settle(*view.model());
    const QString id = QString::fromStdString(hidden.id());
    std::unique_ptr<QMenu> menu(view.makeContextMenu(id, nullptr));
    // Quit, a separator, Copy: the row can still be copied.
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions().last()->isEnabled());
    QAction* quit = menu->actions().first();
    EXPECT_EQ(quit->text(), QStringLiteral("Quit Process"));
    EXPECT_FALSE(quit->isEnabled());
    EXPECT_EQ(quit->toolTip(), SocketOwnerTexts().quitRefusal(SocketOwner::of(hidden)));
    EXPECT_TRUE(menu->toolTipsVisible());
    // Disabled: it asks nothing (the view model would refuse it too, and say why).
    quit->trigger();
    EXPECT_TRUE(asked.isEmpty());
}

TEST(PortTableViewTest, ContextMenuForAVanishedRowIsEmpty)
{
    PortTableView view(QuitRequest{});
    view.setPorts({makePort(1, "a", 80)});
    settle(*view.model());
    std::unique_ptr<QMenu> present(
        view.makeContextMenu(QString::fromStdString(makePort(1, "a", 80).id()), nullptr));
    std::unique_ptr<QMenu> gone(view.makeContextMenu(QStringLiteral("9-TCP-1-x-"), nullptr));
    EXPECT_EQ(present->actions().size(), 3);
    EXPECT_TRUE(gone->isEmpty());
}

TEST(PortGroupedModelTest, HeadersAndRowsCarryTheirTextsAndLabels)
{
    PortGroupedModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    PortInfo v4 =
        makePort(42, "", 5353, "0.0.0.0", std::nullopt, TransportProtocol::udp, SocketState::other);
    PortInfo v6 =
        makePort(42, "", 5353, "::", std::nullopt, TransportProtocol::udp, SocketState::other);
    PortInfo conn = makePort(42, "", 40000, "10.0.0.1", "10.0.0.2");
    conn.remotePort = 443;
    v4.process->path.reset();
    v6.process = v4.process;
    conn.process = v4.process;
    model.setGroups({ProcessGroup{
        v4.process, std::nullopt, std::nullopt, {v4, v6, conn}, {5353, 5353, 40000}}});
    const QModelIndex header = model.index(0, 0);
    EXPECT_EQ(header.data().toString(), QStringLiteral("Unknown Process"));
    EXPECT_EQ(header.data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Unknown Process, 3 ports"));
    EXPECT_EQ(header.data(PortGroupedModel::portCountRole).toInt(), 3);
    ASSERT_EQ(model.rowCount(header), 3);
    EXPECT_EQ(model.index(0, 0, header).data(PortGroupedModel::portTextRole).toString(),
              QStringLiteral("5353/UDP"));
    EXPECT_EQ(model.index(0, 0, header).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Port 5353, UDP, Other"));
    EXPECT_FALSE(model.index(0, 0, header).data(PortGroupedModel::remoteTextRole).isValid());
    EXPECT_EQ(model.index(2, 0, header).data(PortGroupedModel::remoteTextRole).toString(),
              QStringLiteral("\u2192 10.0.0.2:443"));
    EXPECT_EQ(header.data(PortGroupedModel::pidRole).toInt(), 42);
    EXPECT_EQ(header.data(PortGroupedModel::groupKeyRole).toString(), QStringLiteral("42"));
}

TEST(PortGroupedModelTest, AGroupByOwnerNamesTheOwnerShowsALockAndNoPid)
{
    PortGroupedModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const std::uint32_t other = SocketOwner::viewerUid() + 1;
    const PortInfo listener = makeHiddenPort(7, other, "postgres", 5432, "::");
    const PortInfo peer = makeHiddenPort(8, other, "postgres", 5432, "::1", "::1", 51000);
    PortInfo closing = makeHiddenPort(0, std::nullopt, std::nullopt, 51001, "::1", "::1", 5432);
    closing.state = SocketState::timeWait;
    model.setGroups(groupPorts({listener, peer, closing}));
    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex owner = model.index(0, 0);
    const SocketOwnerTexts texts;
    EXPECT_EQ(owner.data().toString(), QStringLiteral("postgres's processes"));
    EXPECT_EQ(owner.data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("postgres's processes, 2 ports"));
    EXPECT_EQ(owner.data(Qt::ToolTipRole).toString(), texts.reason(SocketOwner{other, "postgres"}));
    EXPECT_FALSE(owner.data(PortGroupedModel::pidRole).isValid());
    EXPECT_EQ(owner.data(PortGroupedModel::groupKeyRole).toString(),
              QStringLiteral("u%1").arg(other));
    EXPECT_EQ(imageOf(owner.data(Qt::DecorationRole)), imageOf(symbolIcon(Symbol::locked)));
    EXPECT_EQ(model.index(1, 0, owner).data(PortGroupedModel::remoteTextRole).toString(),
              QStringLiteral("\u2192 [::1]:51000"));
    EXPECT_EQ(model.rowOfGroupKey("u"), 1);
    const QModelIndex nobody = model.index(1, 0);
    EXPECT_EQ(nobody.data().toString(), QStringLiteral("Sockets without a process"));
    EXPECT_EQ(imageOf(nobody.data(Qt::DecorationRole)),
              imageOf(symbolIcon(Symbol::applicationDashed)));
}

TEST(KillDialogTextsTest, SingularPluralAndNone)
{
    struct Case
    {
        std::vector<std::uint16_t> ports;
        const char* message;
    };
    const Case cases[] = {
        {{5432}, "This will close all connections on port 5432."},
        {{3000, 3001}, "This will close all connections on ports 3000, 3001."},
        {{8080, 8080}, "This will close all connections on ports 8080, 8080."},
        {{}, "This will close all connections on ports ."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KillDialogs::quitMessage(static_cast<int>(c.ports.size()),
                                           KillDialogs::portList(c.ports)),
                  QString::fromUtf8(c.message));
    }
    EXPECT_EQ(KillDialogs::quitTitle(QStringLiteral("node")), QStringLiteral("Quit node?"));
    EXPECT_EQ(KillDialogs::forceQuitTitle(QStringLiteral("node")),
              QStringLiteral("node didn't respond"));
}

QAbstractButton* buttonWithRole(QMessageBox* box, QMessageBox::ButtonRole role)
{
    for (QAbstractButton* b : box->buttons()) {
        if (box->buttonRole(b) == role)
            return b;
    }
    return nullptr;
}

// What the flow does beyond the screen's common path: a subject that changes while its
// dialog is open, a subject taken away, and an answer decided by the button's role. Which
// process an answer reaches is the view model's (LocalPortsViewModelTest).
TEST(ProcessQuitFlowTest, AnOpenDialogFollowsItsSubjectAndPassesTheAnswerOn)
{
    QWidget host;
    std::vector<bool> quitAnswers;
    std::vector<bool> forceQuitAnswers;
    QuitActions actions;
    actions.answerQuit = [&](bool confirmed) { quitAnswers.push_back(confirmed); };
    actions.answerForceQuit = [&](bool confirmed) { forceQuitAnswers.push_back(confirmed); };
    actions.nameShared = [](pid_t pid) { return pid == 3; };
    ProcessQuitFlow flow(&host, actions);

    // Taken away while open: the dialog closes and nothing is answered.
    flow.setPendingQuit(QuitSubject{1, QStringLiteral("node"), {80}});
    ASSERT_NE(flow.quitDialog(), nullptr);
    flow.setPendingQuit(std::nullopt);
    EXPECT_EQ(flow.quitDialog(), nullptr);
    EXPECT_TRUE(quitAnswers.empty());

    // Replaced while open: the same dialog now names the new process.
    flow.setPendingQuit(QuitSubject{1, QStringLiteral("node"), {80}});
    QMessageBox* box = flow.quitDialog();
    flow.setPendingQuit(QuitSubject{2, QStringLiteral("pg"), {5432, 5433}});
    EXPECT_EQ(flow.quitDialog(), box);
    EXPECT_EQ(box->text(), QStringLiteral("Quit pg?"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Quit pg?"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("This will close all connections on ports 5432, 5433."));
    // A name more than one listed process has comes with the pid.
    flow.setPendingQuit(QuitSubject{3, QStringLiteral("nginx"), {80}});
    EXPECT_EQ(box->text(), QStringLiteral("Quit nginx (PID 3)?"));
    // The button is found by its role, the way the flow decides.
    buttonWithRole(box, QMessageBox::DestructiveRole)->click();
    EXPECT_FALSE(flow.pendingQuit());
    EXPECT_EQ(flow.quitDialog(), nullptr);
    EXPECT_EQ(quitAnswers, std::vector<bool>{true});
    // The host taking back what was answered already changes nothing.
    flow.setPendingQuit(std::nullopt);
    EXPECT_EQ(quitAnswers, std::vector<bool>{true});

    flow.setPendingForceQuit(QuitSubject{2, QStringLiteral("pg"), {5432}});
    ASSERT_NE(flow.forceQuitDialog(), nullptr);
    EXPECT_EQ(flow.forceQuitDialog()->text(), QStringLiteral("pg didn't respond"));
    buttonWithRole(flow.forceQuitDialog(), QMessageBox::RejectRole)->click();
    EXPECT_FALSE(flow.pendingForceQuit());
    EXPECT_EQ(forceQuitAnswers, std::vector<bool>{false});
    EXPECT_EQ(quitAnswers, std::vector<bool>{true});
}

TEST(ProcessDetailViewTest, UptimePathAndFigureTexts)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    struct Case
    {
        qint64 secondsAgo;
        const char* text;
    };
    for (const Case& c : {Case{30, "0m"}, Case{90, "1m"}, Case{2 * 3600 + 5 * 60, "2h 5m"},
                          Case{3 * 86400 + 4 * 3600 + 59, "3d 4h"}, Case{-100, "0m"}}) {
        EXPECT_EQ(uptimeText(now.addSecs(-c.secondsAgo), now), QString::fromUtf8(c.text))
            << c.secondsAgo;
    }
    EXPECT_EQ(shortenedPath(QStringLiteral("/sbin/launchd")), QStringLiteral("/sbin/launchd"));
    EXPECT_EQ(shortenedPath(QStringLiteral("/usr/lib/jvm/bin/java")),
              QStringLiteral("\u2026/bin/java"));
    EXPECT_EQ(cpuText(0.0), QStringLiteral("0.0%"));
    EXPECT_EQ(cpuText(12.5), QStringLiteral("12.5%"));
    EXPECT_EQ(cpuText(std::nullopt), QStringLiteral("\u2014"));
    EXPECT_EQ(memoryText(std::nullopt), QStringLiteral("\u2014"));
}

TEST(ProcessDetailViewTest, ShowsConnectionsWithHostNamesAndServiceNames)
{
    ProcessDetailView view;
    ProcessDetailContent content;
    content.process = PortProcess{77, "", std::nullopt, std::nullopt};
    view.setContent(content);
    EXPECT_EQ(test::labelText(&view, QStringLiteral("detailTitle")),
              QStringLiteral("Unknown Process"));
    EXPECT_EQ(test::labelText(&view, QStringLiteral("detailPid")), QStringLiteral("PID 77"));
    EXPECT_EQ(test::labelText(&view, QStringLiteral("connectionsTitle")),
              QStringLiteral("Connections (0)"));
    EXPECT_EQ(test::connectionTexts(&view), QStringList{QStringLiteral("No open connections")});
    EXPECT_EQ(test::labelText(&view, QStringLiteral("executablePath")), QStringLiteral("\u2014"));

    content.ports = {makePort(77, "", 22), makePort(77, "", 50000, "10.0.0.1", "10.0.0.9"),
                     makePort(77, "", 50001, "10.0.0.1", "10.0.0.8")};
    content.ports[1].remotePort = 5432;
    content.ports[2].remotePort = 6379;
    content.resolvedHostnames = {{QStringLiteral("10.0.0.9"), QStringLiteral("db.internal")}};
    content.cpuPercent = 0.0;
    view.setContent(content);
    EXPECT_EQ(test::labelText(&view, QStringLiteral("connectionsTitle")),
              QStringLiteral("Connections (3)"));
    EXPECT_EQ(
        test::connectionTexts(&view),
        (QStringList{QStringLiteral(":22 TCP SSH Listen"),
                     QStringLiteral(":50000 TCP \u2192 10.0.0.9:5432 db.internal Established"),
                     QStringLiteral(":50001 TCP \u2192 10.0.0.8:6379 Established")}));
    EXPECT_EQ(test::labelText(&view, QStringLiteral("cpuFigure")), QStringLiteral("0.0%"));
    EXPECT_EQ(test::labelText(&view, QStringLiteral("memoryFigure")), QStringLiteral("\u2014"));
}

// In place of the figures and the path, the owner and why the process is not shown; a
// process chosen afterwards brings the figures back.
TEST(ProcessDetailViewTest, SocketsWithoutAProcessAreExplainedNotLeftBlank)
{
    ProcessDetailView view;
    view.resize(300, 600);
    view.show();
    const std::uint32_t other = SocketOwner::viewerUid() + 1;
    ProcessDetailContent content;
    content.process.reset();
    content.owner = SocketOwner{other, "postgres"};
    content.ports = {makeHiddenPort(7, other, "postgres", 5432, "127.0.0.1", "127.0.0.1", 51000)};
    view.setContent(content);
    const QString reason = SocketOwnerTexts().reason(content.owner);
    EXPECT_EQ(test::labelText(&view, QStringLiteral("detailTitle")),
              QStringLiteral("postgres's process"));
    EXPECT_EQ(test::labelText(&view, QStringLiteral("detailPid")),
              QStringLiteral("User postgres (UID %1)").arg(other));
    EXPECT_EQ(test::shownLabelText(&view, QStringLiteral("hiddenProcessExplanation")), reason);
    EXPECT_EQ(
        test::connectionTexts(&view),
        QStringList{QStringLiteral(":5432 TCP PostgreSQL \u2192 127.0.0.1:51000 Established")});
    const auto visibleFigures = [&] {
        int n = 0;
        for (const QWidget* w : view.findChildren<QWidget*>(QStringLiteral("card"))) {
            if (w->isVisibleTo(&view) && !w->property("connectionRow").toBool())
                ++n;
        }
        return n;
    };
    EXPECT_EQ(visibleFigures(), 0);

    content.owner = SocketOwner{};
    view.setContent(content);
    EXPECT_EQ(test::labelText(&view, QStringLiteral("detailTitle")), QStringLiteral("No process"));
    EXPECT_EQ(test::labelText(&view, QStringLiteral("detailPid")), QStringLiteral("No owner"));

    content.process = PortProcess{77, "pg", "/usr/bin/pg", std::nullopt};
    content.ports = {makePort(77, "pg", 5432)};
    view.setContent(content);
    EXPECT_EQ(test::labelText(&view, QStringLiteral("detailTitle")), QStringLiteral("pg"));
    EXPECT_TRUE(test::shownLabelText(&view, QStringLiteral("hiddenProcessExplanation")).isEmpty());
    EXPECT_EQ(visibleFigures(), 3);
    EXPECT_EQ(test::labelText(&view, QStringLiteral("executablePath")),
              QStringLiteral("\u2026/bin/pg"));
}

TEST(SupportPageTest, SpanishGetsItsOwnPage)
{
    const QString site = QStringLiteral("https://example.test");
    EXPECT_EQ(supportPageUrl(site, QLocale(QLocale::Spanish, QLocale::Mexico)).toString(),
              QStringLiteral("https://example.test/es/support"));
    EXPECT_EQ(supportPageUrl(site, QLocale(QLocale::Spanish, QLocale::Spain)).toString(),
              QStringLiteral("https://example.test/es/support"));
    EXPECT_EQ(supportPageUrl(site, QLocale(QLocale::Portuguese)).toString(),
              QStringLiteral("https://example.test/support"));
    EXPECT_EQ(supportPageUrl(site, QLocale::c()).toString(),
              QStringLiteral("https://example.test/support"));
}

TEST(DesktopEntryIndexTest, FindsApplicationsByExecutable)
{
    QTemporaryDir home;
    QTemporaryDir system;
    auto write = [](const QString& dir, const QString& name, const QByteArray& body) {
        QDir().mkpath(dir + QStringLiteral("/applications/sub"));
        QFile f(dir + QStringLiteral("/applications/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    };
    write(system.path(), QStringLiteral("org.example.Editor.desktop"),
          "[Desktop Entry]\nType=Application\nName=Editor\nExec=env GDK_BACKEND=x11 \"/opt/Editor "
          "App/editor\" %F\n"
          "Icon=org.example.Editor\n[Desktop Action new]\nExec=other\n");
    write(system.path(), QStringLiteral("sub/tool.desktop"),
          "[Desktop Entry]\nType=Application\nName=Tool\nExec=toolbox --x\nIcon=/opt/tool.png\n");
    write(system.path(), QStringLiteral("shell.desktop"),
          "[Desktop Entry]\nType=Application\nName=Shell\nExec=sh -c 'x'\nIcon=shell\n");
    write(system.path(), QStringLiteral("hidden.desktop"),
          "[Desktop Entry]\nType=Application\nName=Hidden\nExec=/usr/bin/hidden\nHidden=true\n");
    // The user's own entry wins over the system's.
    write(home.path(), QStringLiteral("mine.desktop"),
          "[Desktop Entry]\nType=Application\nName=Mine\nExec=toolbox\nIcon=mine\n");

    const DesktopEntryIndex index({home.path(), system.path()});
    const auto editor = index.find(QStringLiteral("/opt/Editor App/editor"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->id, QStringLiteral("org.example.Editor"));
    EXPECT_EQ(editor->icon, QStringLiteral("org.example.Editor"));
    const auto tool = index.find(QStringLiteral("/usr/local/bin/toolbox"));
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->id, QStringLiteral("mine"));
    EXPECT_FALSE(index.find(QStringLiteral("/bin/sh")));
    EXPECT_FALSE(index.find(QStringLiteral("/usr/bin/hidden")));
    EXPECT_EQ(DesktopEntryIndex::programOfExec(QStringLiteral("env A=1 B=2 /usr/bin/x --y")),
              QStringLiteral("/usr/bin/x"));
}

} // namespace
} // namespace wharvel
