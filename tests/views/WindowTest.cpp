// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a desktop user meets it: what it remembers across runs, how its table
// fits, and what the keyboard does. Real widgets on the offscreen platform, fake services.

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/SettingsDialog.h"
#include "formats/PortListFormats.h"
#include "formats/ScanResultFormats.h"
#include "support/QtPrinters.h"
#include "views/Appearance.h"
#include "views/Contrast.h"
#include "views/Icons.h"
#include "views/InspectorLabels.h"
#include "views/PortGroupedModel.h"
#include "views/PortGroupedView.h"
#include "views/ProcessDetailView.h"
#include "views/RemoteScanView.h"
#include "views/ScreenFixture.h"
#include "views/ViewText.h"

namespace wharvel {
namespace {

using test::makePort;
using test::waitUntil;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// RFC 4180 read back: quoted cells with doubled quotes, CRLF between records.
std::vector<std::vector<std::string>> parseCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows(1);
    std::string cell;
    bool quoted = false;
    bool cellStarted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"' && !cellStarted) {
            quoted = true;
            cellStarted = true;
        } else if (c == ',') {
            rows.back().push_back(cell);
            cell.clear();
            cellStarted = false;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.back().push_back(cell);
            cell.clear();
            cellStarted = false;
            rows.emplace_back();
            ++i;
        } else {
            cell += c;
            cellStarted = true;
        }
    }
    if (rows.back().empty())
        rows.pop_back();
    return rows;
}

class WindowTest : public test::ScreenTest
{
protected:
    QTableView* table() { return test::tableView(screen())->tableView(); }
    QHeaderView* header() { return table()->horizontalHeader(); }

    // The table's columns are fitted once the layout has settled.
    void settleLayout()
    {
        test::spin(std::chrono::milliseconds(50));
        QApplication::processEvents();
    }

    std::vector<PortInfo> typicalPorts()
    {
        return {makePort(101, "nginx", 80), makePort(102, "sshd", 22),
                makePort(103, "postgres", 5432, "127.0.0.1"),
                makePort(104, "firefox-esr", 51234, "192.168.100.200", "151.101.193.140"),
                makePort(105, "node", 3000, "127.0.0.1", "127.0.0.1")};
    }
};

TEST_F(WindowTest, WindowTableAndOptionsComeBackAsTheUserLeftThem)
{
    setScan(typicalPorts());
    refreshNow();
    window().resize(1100, 700);
    settleLayout();
    // Sorted by process, descending; User hidden; Local Address moved first and widened by
    // hand; the inspector narrower; grouped; the inspector turned off; scan options set.
    header()->setSortIndicator(PortTableModel::processColumn, Qt::DescendingOrder);
    test::tableView(screen())->setColumnHidden(PortTableModel::userColumn, true);
    header()->moveSection(header()->visualIndex(PortTableModel::localAddressColumn), 0);
    header()->resizeSection(PortTableModel::localAddressColumn, 211);
    auto* splitter = screen()->findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    vm()->setSelectedProcessPID(101);
    settleLayout();
    splitter->setSizes({500, 240});
    const QList<int> splitterSizes = splitter->sizes();
    vm()->setGroupedView(true);
    vm()->setShowsInspector(false);
    remoteVM()->setShowAdvancedOptions(true);
    remoteVM()->setPortRangeStart(20);
    remoteVM()->setPortRangeEnd(30);
    remoteVM()->setTimeout(4.5);
    remoteVM()->setMaxConcurrent(250);
    const QSize size = window().size();

    restart();
    setScan(typicalPorts());
    refreshNow();
    settleLayout();
    EXPECT_EQ(window().size(), size);
    EXPECT_TRUE(vm()->isGroupedView());
    EXPECT_EQ(test::currentContent(screen()), test::groupedView(screen()));
    EXPECT_FALSE(vm()->showsInspector());
    EXPECT_FALSE(window().showInspectorAction()->isChecked());
    EXPECT_TRUE(window().groupedAction()->isChecked());
    EXPECT_EQ(header()->sortIndicatorSection(), PortTableModel::processColumn);
    EXPECT_EQ(header()->sortIndicatorOrder(), Qt::DescendingOrder);
    const auto sort = test::tableView(screen())->model()->sortOrder().front();
    EXPECT_EQ(sort.column, PortTableModel::processColumn);
    EXPECT_EQ(sort.order, Qt::DescendingOrder);
    EXPECT_TRUE(header()->isSectionHidden(PortTableModel::userColumn));
    EXPECT_EQ(header()->visualIndex(PortTableModel::localAddressColumn), 0);
    EXPECT_EQ(header()->sectionSize(PortTableModel::localAddressColumn), 211);
    auto* restoredSplitter = screen()->findChild<QSplitter*>();
    vm()->setSelectedProcessPID(101);
    settleLayout();
    EXPECT_EQ(restoredSplitter->sizes(), splitterSizes);
    EXPECT_TRUE(remoteVM()->showAdvancedOptions());
    EXPECT_EQ(remoteVM()->portRangeStart(), 20);
    EXPECT_EQ(remoteVM()->portRangeEnd(), 30);
    EXPECT_EQ(remoteVM()->timeout(), 4.5);
    EXPECT_EQ(remoteVM()->maxConcurrent(), 250);

    // With the inspector turned off, a selection does not open it; turned on, it does.
    vm()->setSelectedProcessPID(std::nullopt);
    vm()->setGroupedView(false);
    selectRow(typicalPorts()[0]);
    EXPECT_FALSE(test::inspector(screen())->isVisibleTo(screen()));
    window().showInspectorAction()->trigger();
    EXPECT_TRUE(test::inspector(screen())->isVisibleTo(screen()));
    EXPECT_EQ(vm()->selectedProcessPID(), 101);
}

TEST_F(WindowTest, SavedStateThatIsNotOursIsIgnored)
{
    // Another program's or an older build's values: the defaults apply, nothing breaks.
    preferences()->setValue(QStringLiteral("LocalPorts/columns"),
                            QStringLiteral("bm90IGEgc3RhdGU="));
    preferences()->setValue(QStringLiteral("Window/geometry"), QStringLiteral("%%%"));
    preferences()->setValue(QStringLiteral("LocalPorts/groupedView"), QStringLiteral("maybe"));
    preferences()->setValue(QStringLiteral("RemoteScan/timeout"), QStringLiteral("1e9"));
    preferences()->setValue(QStringLiteral("RemoteScan/maxConcurrent"), QStringLiteral("-4"));
    setScan(typicalPorts());
    refreshNow();
    EXPECT_EQ(window().size(), QSize(900, 600));
    EXPECT_FALSE(vm()->isGroupedView());
    EXPECT_EQ(remoteVM()->timeout(), 2.0);
    EXPECT_EQ(remoteVM()->maxConcurrent(), 100);
    EXPECT_EQ(header()->sortIndicatorSection(), PortTableModel::portColumn);
    for (int c = 0; c < PortTableModel::columnCount_; ++c)
        EXPECT_EQ(header()->isSectionHidden(c), PortTableModel::isHiddenByDefault(c)) << c;
}

TEST_F(WindowTest, ColumnsFitTheDefaultWindowWithTheInspectorOpen)
{
    setScan(typicalPorts());
    refreshNow();
    ASSERT_EQ(window().size(), QSize(900, 600));
    selectRow(typicalPorts()[0]);
    ASSERT_TRUE(test::inspector(screen())->isVisibleTo(screen()));
    settleLayout();
    EXPECT_EQ(table()->horizontalScrollBar()->maximum(), 0);
    window().grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR "/columns-default-size.png"));
    int total = 0;
    for (int c = 0; c < PortTableModel::columnCount_; ++c)
        total += header()->sectionSize(c);
    EXPECT_EQ(total, table()->viewport()->width());

    const QFontMetrics fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A loopback IPv4 address is shown whole.
    EXPECT_GE(header()->sectionSize(PortTableModel::localAddressColumn),
              fixed.horizontalAdvance(QStringLiteral("127.0.0.1")));
    // The port is never cut. The state gives way before an IPv4 address does, but keeps its
    // coloured dot, and its tooltip names it.
    EXPECT_GE(header()->sectionSize(PortTableModel::portColumn),
              fixed.horizontalAdvance(QStringLiteral("65535")));
    EXPECT_GE(header()->sectionSize(PortTableModel::stateColumn), table()->iconSize().width());
    {
        PortTableModel* model = test::tableView(screen())->model();
        QTextDocument tip;
        tip.setHtml(model->index(0, PortTableModel::stateColumn).data(Qt::ToolTipRole).toString());
        EXPECT_EQ(tip.toPlainText(),
                  model->index(0, PortTableModel::stateColumn).data(Qt::DisplayRole).toString());
    }

    // Every address cell carries its whole text as a tooltip, as plain text.
    PortTableModel* model = test::tableView(screen())->model();
    const int row = model->rowOfId(typicalPorts()[3].id());
    QTextDocument doc;
    doc.setHtml(
        model->index(row, PortTableModel::localAddressColumn).data(Qt::ToolTipRole).toString());
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("192.168.100.200"));
    doc.setHtml(
        model->index(row, PortTableModel::remoteAddressColumn).data(Qt::ToolTipRole).toString());
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("151.101.193.140"));

    // Wider, the spare room goes to the columns with the most to show, not to blank space.
    test::closeInspectorButton(screen())->click();
    window().resize(1280, 700);
    settleLayout();
    EXPECT_EQ(table()->horizontalScrollBar()->maximum(), 0);
    const int process = header()->sectionSize(PortTableModel::processColumn);
    const QAbstractItemView* view = table();
    EXPECT_GE(process, view->sizeHintForColumn(PortTableModel::processColumn));
    EXPECT_GE(header()->sectionSize(PortTableModel::localAddressColumn),
              view->sizeHintForColumn(PortTableModel::localAddressColumn));
}

// A process with several connections, IPv4 and IPv6, the longest IPv4 texts among them.
std::vector<PortInfo> busyProcessPorts()
{
    auto connected = [](std::uint16_t port, std::string local, std::string remote,
                        std::uint16_t remotePort, SocketState state) {
        PortInfo p = makePort(301, "firefox-esr", port, std::move(local), std::move(remote));
        p.remotePort = remotePort;
        p.state = state;
        p.rttMicroseconds = 23'456;
        p.bytesSent = 1'000;
        p.bytesReceived = 2'000;
        return p;
    };
    return {makePort(301, "firefox-esr", 8443, "0.0.0.0"),
            connected(51234, "192.168.100.200", "192.168.100.200", 65535, SocketState::established),
            connected(51235, "127.0.0.1", "127.0.0.1", 65535, SocketState::closeWait),
            connected(51236, "255.255.255.255", "151.101.193.140", 443, SocketState::synSent),
            connected(51237, "2001:db8:85a3::8a2e:370:7334", "2a00:1450:4001:82b::200e", 443,
                      SocketState::established),
            connected(51238, "fe80::1c2d:3eff:fe4f:5a6b", "fe80::2", 5353, SocketState::timeWait),
            makePort(302, "sshd", 22, "::")};
}

// At the window's default size with the inspector open, on a process with many
// connections: the inspector's content is no wider than the inspector (nothing is cut off
// at its right edge, every button shows whole), and every IPv4 address in the table reads
// whole while the process and state columns give way.
TEST_F(WindowTest, TheInspectorAndTheIpv4AddressesFitTheDefaultWindow)
{
    const std::vector<PortInfo> ports = busyProcessPorts();
    setScan(ports);
    refreshNow();
    ASSERT_EQ(window().size(), QSize(900, 600));
    selectRow(ports[1]);
    ProcessDetailView* inspector = test::inspector(screen());
    ASSERT_TRUE(inspector->isVisibleTo(screen()));
    ASSERT_TRUE(waitUntil([&] { return inspector->content().ports.size() == 6; }));
    settleLayout();
    window().grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR "/inspector-default-size.png"));

    auto* scroll = qobject_cast<QScrollArea*>(inspector->focusTarget());
    ASSERT_NE(scroll, nullptr);
    QWidget* body = scroll->widget();
    const QWidget* viewport = scroll->viewport();
    EXPECT_LE(body->minimumSizeHint().width(), viewport->width());
    EXPECT_LE(body->width(), viewport->width());
    const QList<QAbstractButton*> buttons = body->findChildren<QAbstractButton*>();
    // Each TCP connection has its close button; the listener and the UDP socket have none.
    const QList<QToolButton*> closers =
        body->findChildren<QToolButton*>(QStringLiteral("closeConnection"));
    EXPECT_EQ(closers.size(), 5);
    for (QAbstractButton* button : buttons) {
        if (!button->isVisibleTo(body))
            continue;
        const QRect inViewport(button->mapTo(viewport, QPoint(0, 0)), button->size());
        EXPECT_GE(inViewport.left(), 0) << button->objectName().toStdString();
        EXPECT_LE(inViewport.right(), viewport->width() - 1) << button->objectName().toStdString();
        // Icon-only: named for screen readers, explained by its tooltip.
        EXPECT_FALSE(button->accessibleName().isEmpty());
        EXPECT_FALSE(button->toolTip().isEmpty());
        EXPECT_FALSE(button->icon().isNull());
    }
    // Every label ends inside the inspector: the long ones are cut with an ellipsis.
    for (QLabel* label : body->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(body))
            continue;
        const QRect inViewport(label->mapTo(viewport, QPoint(0, 0)), label->size());
        EXPECT_LE(inViewport.right(), viewport->width() - 1) << label->text().toStdString();
    }

    // The table: no horizontal scrolling, and each IPv4 address (with the peer's port) is
    // drawn whole in its cell; IPv6 addresses may be cut in the middle.
    settleLayout();
    EXPECT_EQ(table()->horizontalScrollBar()->maximum(), 0);
    PortTableModel* model = test::tableView(screen())->model();
    const int textMargin =
        table()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table()) + 1;
    int checked = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column :
             {PortTableModel::localAddressColumn, PortTableModel::remoteAddressColumn}) {
            const QModelIndex index = model->index(row, column);
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.contains(QLatin1Char('[')) || text.count(QLatin1Char(':')) > 1 ||
                text == emDash())
                continue;
            const QFontMetrics metrics(index.data(Qt::FontRole).value<QFont>());
            const int room = header()->sectionSize(column) - 2 * textMargin;
            EXPECT_EQ(metrics.elidedText(text, Qt::ElideMiddle, room), text)
                << text.toStdString() << " in " << room << " px";
            ++checked;
        }
    }
    EXPECT_EQ(checked, 7); // four local IPv4 addresses, three IPv4 peers
}

TEST_F(WindowTest, HeaderMenuHidesAndShowsColumnsButNeverTheLastOne)
{
    setScan(typicalPorts());
    refreshNow();
    PortTableView* view = test::tableView(screen());
    std::unique_ptr<QMenu> menu(view->makeHeaderMenu(nullptr));
    QList<QAction*> items;
    for (QAction* a : menu->actions()) {
        if (a->isCheckable())
            items.append(a);
    }
    ASSERT_EQ(items.size(), PortTableModel::columnCount_);
    for (int c = 0; c < PortTableModel::columnCount_; ++c) {
        EXPECT_EQ(items[c]->text(),
                  view->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        EXPECT_EQ(items[c]->isChecked(), !PortTableModel::isHiddenByDefault(c));
    }
    items[PortTableModel::userColumn]->trigger();
    EXPECT_TRUE(header()->isSectionHidden(PortTableModel::userColumn));
    settleLayout();
    EXPECT_EQ(table()->horizontalScrollBar()->maximum(), 0);

    for (int c = 1; c < PortTableModel::columnCount_; ++c)
        view->setColumnHidden(c, true);
    menu.reset(view->makeHeaderMenu(nullptr));
    EXPECT_FALSE(menu->actions().first()->isEnabled()) << "the last column cannot go";
    menu->actions()[PortTableModel::stateColumn]->trigger();
    EXPECT_FALSE(header()->isSectionHidden(PortTableModel::stateColumn));
}

TEST_F(WindowTest, TabWalksTheAreasAndTheSearchFieldAnswersEscapeAndDown)
{
    setScan(typicalPorts());
    refreshNow();
    QApplication::setActiveWindow(&window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    selectRow(typicalPorts()[2]);
    ASSERT_TRUE(test::inspector(screen())->isVisibleTo(screen()));

    test::searchField(screen())->setFocus(Qt::OtherFocusReason);
    std::vector<QWidget*> visited;
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    // The view-mode segments are one stop (the checked one; arrows move between them).
    const std::vector<QWidget*> expected = {test::closeInspectorButton(screen()),
                                            test::flatButton(screen()), test::pauseButton(screen()),
                                            table(), test::inspector(screen())->focusTarget()};
    ASSERT_GE(visited.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(visited[i], expected[i])
            << "step " << i << ": " << visited[i]->metaObject()->className() << " "
            << visited[i]->accessibleName().toStdString();
    // Back again from the table, one area at a time.
    table()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(table(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), test::pauseButton(screen()));

    // Escape clears the search; Down goes to the list, onto its first row.
    vm()->setDebounceInterval(std::chrono::milliseconds(1));
    test::searchField(screen())->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(test::searchField(screen()), QStringLiteral("nginx"));
    QTest::keyClick(test::searchField(screen()), Qt::Key_Escape);
    EXPECT_TRUE(test::searchField(screen())->text().isEmpty());
    EXPECT_TRUE(vm()->searchText().isEmpty());
    table()->clearSelection();
    table()->setCurrentIndex(QModelIndex());
    QTest::keyClick(test::searchField(screen()), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), table());
    EXPECT_EQ(table()->currentIndex().row(), 0);
    EXPECT_TRUE(table()->selectionModel()->isRowSelected(0));

    // Grouped: Down goes to the tree.
    vm()->setGroupedView(true);
    ASSERT_TRUE(waitUntil([&] { return test::groupedView(screen())->model()->rowCount() > 0; }));
    test::searchField(screen())->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(test::searchField(screen()), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), test::groupedView(screen())->treeView());
}

TEST_F(WindowTest, ViewMenuDoesWhatTheToolbarDoes)
{
    setScan(typicalPorts());
    refreshNow();
    MainWindow& w = window();
    EXPECT_TRUE(w.viewMenu()->actions().contains(w.flatAction()));
    EXPECT_TRUE(w.viewMenu()->actions().contains(w.groupedAction()));
    EXPECT_TRUE(w.viewMenu()->actions().contains(w.showInspectorAction()));
    EXPECT_TRUE(w.viewMenu()->actions().contains(w.pauseAction()));
    EXPECT_TRUE(w.viewMenu()->actions().contains(w.refreshAction()));
    for (QAction* a : {w.flatAction(), w.groupedAction(), w.showInspectorAction(), w.pauseAction(),
                       w.refreshAction()})
        EXPECT_FALSE(a->shortcut().isEmpty()) << a->text().toStdString();

    EXPECT_TRUE(w.flatAction()->isChecked());
    w.groupedAction()->trigger();
    EXPECT_TRUE(vm()->isGroupedView());
    EXPECT_TRUE(test::groupedButton(screen())->isChecked());
    test::flatButton(screen())->click();
    EXPECT_TRUE(w.flatAction()->isChecked());

    w.pauseAction()->trigger();
    EXPECT_TRUE(vm()->isPaused());
    EXPECT_EQ(test::subtitleText(screen()), QStringLiteral("Paused"));
    test::pauseButton(screen())->click();
    EXPECT_FALSE(w.pauseAction()->isChecked());

    selectRow(typicalPorts()[1]);
    EXPECT_TRUE(test::inspector(screen())->isVisibleTo(screen()));
    w.showInspectorAction()->trigger();
    EXPECT_FALSE(test::inspector(screen())->isVisibleTo(screen()));
    EXPECT_FALSE(vm()->selectedProcessPID());

    // On the remote scan screen the list's commands are off.
    w.setSelectedItem(SidebarItem::remoteScan);
    EXPECT_FALSE(w.groupedAction()->isEnabled());
    w.setSelectedItem(SidebarItem::localPorts);
    EXPECT_TRUE(w.groupedAction()->isEnabled());
}

TEST_F(WindowTest, CopyTakesTheSelectedRowsAsTabSeparatedTextWithAHeader)
{
    PortInfo odd = makePort(106, "tab\tname\nbreak", 8080, "::1", "fe80::1");
    odd.remotePort = 443;
    std::vector<PortInfo> ports = typicalPorts();
    ports.push_back(odd);
    setScan(ports);
    refreshNow();
    QApplication::setActiveWindow(&window());
    table()->setFocus(Qt::OtherFocusReason);
    // Ctrl+A selects every row; the inspector keeps following the current one.
    selectRow(ports[1]);
    QTest::keyClick(table(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(table()->selectionModel()->selectedRows().size(), static_cast<int>(ports.size()));
    EXPECT_EQ(vm()->selectedProcessPID(), 102);

    // Two rows, in table order (by port): 22 then 8080.
    table()->clearSelection();
    PortTableModel* model = test::tableView(screen())->model();
    table()->selectionModel()->select(model->index(model->rowOfId(odd.id()), 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table()->selectionModel()->select(model->index(model->rowOfId(ports[1].id()), 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QApplication::clipboard()->clear();
    QTest::keyClick(table(), Qt::Key_C, Qt::ControlModifier);
    const QString user = model->index(0, PortTableModel::userColumn).data().toString();
    const QString expected =
        QStringLiteral("Port\tProtocol\tState\tProcess\tUser\tLocal Address\tRemote Address\n"
                       "22\tTCP\tListen\tsshd\t%1\t0.0.0.0\t\n"
                       "8080\tTCP\tEstablished\ttab name break\t%1\t::1\t[fe80::1]:443\n")
            .arg(user);
    EXPECT_EQ(QApplication::clipboard()->text(), expected);

    // The row menu's Copy is the same command; hidden and moved columns are left out and
    // followed.
    test::tableView(screen())->setColumnHidden(PortTableModel::userColumn, true);
    header()->moveSection(header()->visualIndex(PortTableModel::processColumn), 0);
    table()->clearSelection();
    selectRow(ports[0]);
    std::unique_ptr<QMenu> menu(
        test::tableView(screen())->makeContextMenu(QString::fromStdString(ports[0].id()), nullptr));
    menu->actions().last()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("Process\tPort\tProtocol\tState\tLocal Address\tRemote Address\n"
                             "nginx\t80\tTCP\tListen\t0.0.0.0\t\n"));
}

TEST_F(WindowTest, ExportSavesTheFilteredListAsTheTerminalToolWritesItOrAsCsv)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<PortInfo> ports = typicalPorts();
    // A name that is CSV's and a spreadsheet's trouble: a comma, quotes, a formula.
    ports.push_back(makePort(106, "=cmd|\"a,b\"", 8443, "127.0.0.1"));
    ports.back().uid = 1000;
    ports.back().user = "alice";
    setScan(ports);
    refreshNow();
    vm()->setDebounceInterval(std::chrono::milliseconds(1));
    test::searchField(screen())->setText(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(waitUntil([&] { return vm()->filteredPorts().size() == 3; }));
    const std::vector<PortInfo> shown = vm()->filteredPorts();

    QSignalSpy finished(screen(), &LocalPortsView::exportFinished);
    const QString jsonPath = dir.filePath(QStringLiteral("ports.json"));
    screen()->exportTo(jsonPath, ExportFormat::json);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(finished.at(0).at(1).toString().isEmpty());
    const QByteArray json = readAll(jsonPath);
    // The writer `wharvel-cli list --json` prints with.
    EXPECT_EQ(json.toStdString(), portsJson(shown));
    const auto parsed = nlohmann::json::parse(json.toStdString());
    ASSERT_EQ(parsed.size(), 3u);
    const auto odd =
        std::find_if(parsed.begin(), parsed.end(), [](const auto& e) { return e["port"] == 8443; });
    ASSERT_NE(odd, parsed.end());
    EXPECT_EQ((*odd)["processName"], "=cmd|\"a,b\"");
    EXPECT_EQ((*odd)["user"], "alice");
    EXPECT_EQ((*odd)["uid"], 1000);
    EXPECT_EQ((*odd)["id"], ports.back().id());
    EXPECT_TRUE((*odd)["remoteAddress"].is_null());

    const QString csvPath = dir.filePath(QStringLiteral("ports.csv"));
    screen()->exportTo(csvPath, ExportFormat::csv);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }));
    const auto rows = parseCsv(readAll(csvPath).toStdString());
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::string> keys = {"id",          "port",          "protocol",
                                           "state",       "localAddress",  "remoteAddress",
                                           "remotePort",  "pid",           "processName",
                                           "processPath", "uid",           "user",
                                           "bytesSent",   "bytesReceived", "rttMs",
                                           "unit",        "unitScope",     "containerEngine",
                                           "containerId", "containerName", "sandboxApp",
                                           "netns",       "forwardsTo"};
    EXPECT_EQ(rows[0], keys);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), keys.size());
        const auto& entry = parsed[r - 1];
        EXPECT_EQ(rows[r][0], entry["id"].get<std::string>());
        EXPECT_EQ(rows[r][1], std::to_string(entry["port"].get<int>()));
        EXPECT_EQ(rows[r][7], std::to_string(entry["pid"].get<int>()));
        EXPECT_EQ(rows[r][5], entry["remoteAddress"].is_null()
                                  ? std::string()
                                  : entry["remoteAddress"].get<std::string>());
    }
    const auto oddRow =
        std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row[1] == "8443"; });
    ASSERT_NE(oddRow, rows.end());
    // Kept whole, and never a formula for a spreadsheet.
    EXPECT_EQ((*oddRow)[8], "'=cmd|\"a,b\"");
    EXPECT_EQ((*oddRow)[11], "alice");

    // A folder that does not exist: the user is told, nothing is written.
    const QString nowhere = dir.filePath(QStringLiteral("missing/ports.csv"));
    screen()->exportTo(nowhere, ExportFormat::csv);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 3; }));
    EXPECT_FALSE(finished.at(2).at(1).toString().isEmpty());
    auto* box = screen()->findChild<QMessageBox*>(QStringLiteral("exportFailed"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QStringLiteral("ports.csv")));
    EXPECT_FALSE(QFile::exists(nowhere));

    // File > Export… is there for both screens.
    EXPECT_TRUE(window().fileMenu()->actions().contains(window().exportAction()));
    EXPECT_TRUE(window().exportAction()->isEnabled());
}

TEST_F(WindowTest, RemoteScanResultsExportAsTheTerminalToolPrintsThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    window().setSelectedItem(SidebarItem::remoteScan);
    RemoteScanView* view = window().remoteScanView();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->exportButton()->isEnabled());
    auto open = [](std::uint16_t port, std::optional<std::string> service,
                   std::optional<std::chrono::nanoseconds> latency) {
        ScanResult r;
        r.host = "127.0.0.1";
        r.port = port;
        r.isOpen = true;
        r.serviceName = std::move(service);
        r.latency = latency;
        return r;
    };
    const std::vector<ScanResult> found = {open(22, "SSH", std::chrono::microseconds(1500)),
                                           open(4242, std::nullopt, std::nullopt)};
    ON_CALL(*remote, scan(::testing::_, ::testing::_))
        .WillByDefault([&](const ScanConfiguration&, const ScanProgress&) {
            return RemoteScanOutcome(found);
        });
    view->hostField()->setText(QStringLiteral("127.0.0.1"));
    view->scanButton()->click();
    ASSERT_TRUE(waitUntil([&] { return remoteVM()->results().size() == 2; }));
    EXPECT_TRUE(view->exportButton()->isEnabled());
    EXPECT_TRUE(window().exportAction()->isEnabled());

    QSignalSpy finished(view, &RemoteScanView::exportFinished);
    const QString jsonPath = dir.filePath(QStringLiteral("scan.json"));
    view->exportTo(jsonPath, ExportFormat::json);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(readAll(jsonPath).toStdString(), scanResultsJson(remoteVM()->results()) + "\n");
    const auto parsed = nlohmann::json::parse(readAll(jsonPath).toStdString());
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0]["port"], 22);
    EXPECT_EQ(parsed[0]["serviceName"], "SSH");
    EXPECT_EQ(parsed[0]["latencyMs"], 1.5);
    EXPECT_TRUE(parsed[1]["serviceName"].is_null());
    EXPECT_TRUE(parsed[1]["latencyMs"].is_null());

    const QString csvPath = dir.filePath(QStringLiteral("scan.csv"));
    view->exportTo(csvPath, ExportFormat::csv);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }));
    const auto rows = parseCsv(readAll(csvPath).toStdString());
    const std::vector<std::vector<std::string>> expected = {
        {"address", "latencyMs", "port", "serviceName"},
        {"", "1.5", "22", "SSH"},
        {"", "", "4242", ""}};
    EXPECT_EQ(rows, expected);
}

TEST_F(WindowTest, RefreshesMarkWhatCameAndWentUnlessTheSettingIsOff)
{
    std::vector<PortInfo> ports = typicalPorts();
    setScan(ports);
    refreshNow();
    PortTableModel* model = test::tableView(screen())->model();
    // The first list marks nothing.
    for (int r = 0; r < model->rowCount(); ++r)
        EXPECT_FALSE(model->isNewRow(r) || model->isClosedRow(r)) << r;

    const PortInfo gone = ports[0];
    const PortInfo added = makePort(107, "redis-server", 6379, "127.0.0.1");
    ports.erase(ports.begin());
    ports.push_back(added);
    setScan(ports);
    refreshNow();
    EXPECT_TRUE(model->isClosedRow(model->rowOfId(gone.id())));
    EXPECT_TRUE(model->isNewRow(model->rowOfId(added.id())));
    EXPECT_EQ(model->rowCount(), static_cast<int>(ports.size()) + 1);
    // Delete on the closed row asks nothing: its socket is gone.
    test::tableView(screen())->tableView()->selectionModel()->setCurrentIndex(
        model->index(model->rowOfId(gone.id()), 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(test::tableView(screen())->selectedId().isEmpty());

    // A search is no refresh: what it leaves out did not close.
    vm()->setDebounceInterval(std::chrono::milliseconds(1));
    test::searchField(screen())->setText(QStringLiteral("redis"));
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 1 && !model->isUpdating(); }));
    EXPECT_FALSE(model->isClosedRow(0));

    // Settings > General turns the marking off.
    test::searchField(screen())->clear();
    ASSERT_TRUE(waitUntil([&] { return vm()->filteredPorts().size() == ports.size(); }));
    app().showSettings();
    SettingsDialog* settings = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<SettingsDialog*>(w))
            settings = dialog;
    }
    ASSERT_NE(settings, nullptr);
    QCheckBox* box = settings->highlightChangesBox();
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_FALSE(model->marksChanges());
    ports.push_back(makePort(108, "memcached", 11211, "127.0.0.1"));
    setScan(ports);
    refreshNow();
    EXPECT_FALSE(model->isNewRow(model->rowOfId(ports.back().id())));
    settings->close();

    // And it stays off at the next start.
    restart();
    setScan(ports);
    refreshNow();
    EXPECT_FALSE(test::tableView(screen())->model()->marksChanges());
}

TEST_F(WindowTest, TheQuitConfirmationNamesThePidWhenNamesAreShared)
{
    PortInfo nc1 = makePort(201, "nc", 7001);
    PortInfo nc2 = makePort(202, "nc", 7002);
    PortInfo nginx = makePort(203, "nginx", 80);
    setScan({nc1, nc2, nginx});
    refreshNow();
    ::testing::NiceMock<test::MockProcessManager>& m = *manager;
    EXPECT_CALL(m, quit(::testing::_, ::testing::_, ::testing::_)).Times(0);
    struct Case
    {
        PortInfo row;
        const char* title;
    };
    const Case cases[] = {{nc2, "Quit nc (PID 202)?"}, {nginx, "Quit nginx?"}};
    for (const Case& c : cases) {
        // The same from the table's menu, the Delete key and the grouped view: one flow.
        test::tableView(screen())->requestQuit(QString::fromStdString(c.row.id()));
        QMessageBox* box = test::quitFlow(screen())->quitDialog();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QString::fromUtf8(c.title));
        box->reject();
        vm()->setPendingKillPID(c.row.process->id);
        box = test::quitFlow(screen())->quitDialog();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QString::fromUtf8(c.title));
        vm()->setPendingKillPID(std::nullopt);
    }
    vm()->setPendingForceQuitPID(201);
    ASSERT_NE(test::quitFlow(screen())->forceQuitDialog(), nullptr);
    EXPECT_EQ(test::quitFlow(screen())->forceQuitDialog()->text(),
              QStringLiteral("nc (PID 201) didn't respond"));
    vm()->setPendingForceQuitPID(std::nullopt);
    // Once the second nc is gone, the name alone is enough again.
    setScan({nc1, nginx});
    refreshNow();
    EXPECT_FALSE(vm()->isProcessNameShared(201));
}

TEST_F(WindowTest, TheInspectorOfAnExitedProcessSaysSoAndKeepsItsLastFigures)
{
    PortInfo web = makePort(301, "web", 8080);
    setScan({web, makePort(302, "db", 5432)});
    refreshNow();
    selectRow(web);
    ProcessDetailView* inspector = test::inspector(screen());
    ASSERT_TRUE(waitUntil([&] { return !inspector->content().memoryBytes.has_value() == false; }));
    const QString memory = test::labelText(inspector, QStringLiteral("memoryFigure"));
    EXPECT_NE(memory, emDash());
    EXPECT_TRUE(test::shownLabelText(inspector, QStringLiteral("processExited")).isEmpty());
    EXPECT_EQ(test::labelText(inspector, QStringLiteral("memoryCaption")),
              QStringLiteral("Memory"));

    // The process goes: its statistics can no longer be read.
    ON_CALL(*manager, stats(301)).WillByDefault(::testing::Return(std::nullopt));
    setScan({makePort(302, "db", 5432)});
    refreshNow();
    ASSERT_TRUE(waitUntil([&] {
        return !test::shownLabelText(inspector, QStringLiteral("processExited")).isEmpty();
    }));
    EXPECT_EQ(test::shownLabelText(inspector, QStringLiteral("processExited")),
              QStringLiteral("This process has exited. The figures below are the last known."));
    EXPECT_EQ(test::labelText(inspector, QStringLiteral("detailTitle")), QStringLiteral("web"));
    // The figures are the last ones read, captioned as such, even after a failed sample.
    test::spin(std::chrono::milliseconds(2500));
    EXPECT_EQ(test::labelText(inspector, QStringLiteral("memoryFigure")), memory);
    EXPECT_EQ(test::labelText(inspector, QStringLiteral("memoryCaption")),
              QStringLiteral("Last memory"));
    EXPECT_EQ(test::labelText(inspector, QStringLiteral("uptimeCaption")),
              QStringLiteral("Uptime at exit"));
    EXPECT_EQ(test::labelText(inspector, QStringLiteral("connectionsTitle")),
              QStringLiteral("Connections (0)"));

    // Another, live process is live again.
    selectRow(makePort(302, "db", 5432));
    ASSERT_TRUE(waitUntil([&] {
        return test::labelText(inspector, QStringLiteral("detailTitle")) == QStringLiteral("db");
    }));
    EXPECT_TRUE(test::shownLabelText(inspector, QStringLiteral("processExited")).isEmpty());
    EXPECT_EQ(test::labelText(inspector, QStringLiteral("memoryCaption")),
              QStringLiteral("Memory"));
}

// Contrast of every text the inspector, its state badges and the table draw, against what
// it is drawn on, under a light and a dark palette.
class PaletteContrastTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        m_saved = QApplication::palette();
        QApplication::setPalette(GetParam() ? darkPalette() : lightPalette());
    }
    void TearDown() override { QApplication::setPalette(m_saved); }

    static void expectReadable(const QColor& text, const QColor& background, const QString& what)
    {
        const double ratio = contrastRatio(composited(text, background), background);
        EXPECT_GE(ratio, 4.5) << what.toStdString() << ": " << text.name().toStdString() << " on "
                              << background.name().toStdString();
    }

private:
    QPalette m_saved;
};

TEST_P(PaletteContrastTest, InspectorBadgesAndTableTextsReadAtFourAndAHalfToOne)
{
    const QPalette palette = QApplication::palette();
    ProcessDetailView inspector;
    ProcessDetailContent content;
    content.process = PortProcess{42, "nginx", "/usr/sbin/nginx", std::nullopt};
    PortInfo listen = makePort(42, "nginx", 80);
    PortInfo peer = makePort(42, "nginx", 443, "10.0.0.2", "10.0.0.9");
    peer.remotePort = 51000;
    PortInfo closing = peer;
    closing.port = 444;
    closing.state = SocketState::closeWait;
    PortInfo udp = makePort(42, "nginx", 53, "0.0.0.0", std::nullopt, TransportProtocol::udp,
                            SocketState::other);
    content.ports = {listen, peer, closing, udp};
    content.memoryBytes = 4 << 20;
    content.cpuPercent = 1.5;
    content.startDate = QDateTime::currentDateTimeUtc().addSecs(-3600);
    content.resolvedHostnames = {{QStringLiteral("10.0.0.9"), QStringLiteral("peer.example")}};
    content.exitedAt = QDateTime::currentDateTimeUtc();
    inspector.setContent(content);

    int badges = 0;
    int labels = 0;
    for (QLabel* label : inspector.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        ++labels;
        const QColor text = label->palette().color(QPalette::WindowText);
        if (label->objectName() == QStringLiteral("stateBadge")) {
            ++badges;
            expectReadable(text, label->property("pillColor").value<QColor>(),
                           QStringLiteral("badge ") + label->text());
            continue;
        }
        const auto surface =
            static_cast<QPalette::ColorRole>(label->property("surfaceRole").toInt());
        expectReadable(text, palette.color(surface), label->text());
    }
    EXPECT_EQ(badges, 4);
    EXPECT_GE(labels, 15);

    // The table: plain, closed and new rows on plain and alternate rows; the port's faint
    // protocol.
    PortTableView view(QuitRequest{});
    view.setPorts({listen, peer});
    ASSERT_TRUE(waitUntil([&] { return !view.model()->isUpdating(); }));
    view.setPorts({listen, udp}, true);
    ASSERT_TRUE(waitUntil([&] { return !view.model()->isUpdating(); }));
    PortTableModel* model = view.model();
    ASSERT_EQ(model->rowCount(), 3);
    bool sawClosed = false;
    bool sawNew = false;
    for (int row = 0; row < model->rowCount(); ++row) {
        sawClosed = sawClosed || model->isClosedRow(row);
        sawNew = sawNew || model->isNewRow(row);
        for (QPalette::ColorRole rowBase : {QPalette::Base, QPalette::AlternateBase}) {
            for (int column = 0; column < model->columnCount(); ++column) {
                const QModelIndex cell = model->index(row, column);
                const QVariant fg = cell.data(Qt::ForegroundRole);
                const QVariant bg = cell.data(Qt::BackgroundRole);
                const QColor text =
                    fg.isValid() ? fg.value<QBrush>().color() : palette.color(QPalette::Text);
                const QColor back =
                    bg.isValid() ? bg.value<QBrush>().color() : palette.color(rowBase);
                expectReadable(text, back, cell.data().toString());
                if (column == PortTableModel::portColumn)
                    expectReadable(secondaryTextColor(text, back), back,
                                   QStringLiteral("protocol"));
            }
        }
    }
    EXPECT_TRUE(sawClosed);
    EXPECT_TRUE(sawNew);
    // Messages in red, on the window.
    expectReadable(errorTextColor(palette), palette.color(QPalette::Window),
                   QStringLiteral("error"));
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, PaletteContrastTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

TEST(GenericIconTest, IsDrawnNeutralNotTheThemesWarningLikeBox)
{
    // Not the theme's "application-x-executable" (a box with "!" in Breeze).
    EXPECT_TRUE(symbolIcon(Symbol::application).name().isEmpty());
    EXPECT_TRUE(symbolIcon(Symbol::applicationDashed).name().isEmpty());
    // Drawn in the palette's text colour: visible on a dark window as on a light one.
    const QPalette saved = QApplication::palette();
    for (const QPalette& palette : {lightPalette(), darkPalette()}) {
        QApplication::setPalette(palette);
        const QImage image = symbolIcon(Symbol::application).pixmap(32, 32).toImage();
        double best = 1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 255)
                    best = std::max(best, contrastRatio(c, palette.color(QPalette::Window)));
            }
        }
        EXPECT_GE(best, 3.0) << "graphics need 3:1";
    }
    QApplication::setPalette(saved);
}

// New and closed rows across refreshes, on the table alone.
class ChangeMarkingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.setPorts(before);
        settle();
    }

    void settle()
    {
        ASSERT_TRUE(waitUntil([&] { return !view.model()->isUpdating(); }));
    }

    int rowOf(const PortInfo& p) { return view.model()->rowOfId(p.id()); }

    QStringList askedToQuit;
    PortTableView view{[&](const QString& rowID) { askedToQuit << rowID; }};
    const PortInfo kept = makePort(1, "kept", 22);
    const PortInfo gone = makePort(2, "gone", 80);
    const PortInfo added = makePort(3, "added", 443);
    const std::vector<PortInfo> before = {kept, gone};
    const std::vector<PortInfo> after = {kept, added};
};

TEST_F(ChangeMarkingTest, NewRowsAreTintedAndGoneRowsStayOneRefreshClosed)
{
    PortTableModel* model = view.model();
    model->setNewRowDuration(std::chrono::milliseconds(400));
    QAbstractItemModelTester tester(model);
    view.setSelectedId(QString::fromStdString(kept.id()));
    view.setPorts(after, true);
    settle();

    ASSERT_EQ(model->rowCount(), 3);
    // The closed row: still there, greyed and struck through, never selectable or quit.
    const int closed = rowOf(gone);
    ASSERT_GE(closed, 0);
    EXPECT_TRUE(model->isClosedRow(closed));
    EXPECT_FALSE(model->flags(model->index(closed, 0)) & Qt::ItemIsSelectable);
    EXPECT_TRUE(model->index(closed, PortTableModel::processColumn)
                    .data(Qt::FontRole)
                    .value<QFont>()
                    .strikeOut());
    EXPECT_TRUE(model->index(closed, 0).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(model->index(closed, 0).data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Closed since the last refresh"));
    std::unique_ptr<QMenu> menu(view.makeContextMenu(QString::fromStdString(gone.id()), nullptr));
    EXPECT_FALSE(menu->actions().first()->isEnabled());
    view.requestQuit(QString::fromStdString(gone.id()));
    EXPECT_TRUE(askedToQuit.isEmpty());
    // The new row is tinted; the one that stayed is neither; the selection did not move.
    EXPECT_TRUE(model->isNewRow(rowOf(added)));
    EXPECT_TRUE(model->index(rowOf(added), 0).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model->isNewRow(rowOf(kept)));
    EXPECT_FALSE(model->isClosedRow(rowOf(kept)));
    EXPECT_FALSE(model->index(rowOf(kept), 0).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(view.selectedIds(), QStringList{QString::fromStdString(kept.id())});
    // Select all leaves the closed row out.
    view.tableView()->selectAll();
    EXPECT_EQ(view.selectedIds().size(), 2);

    // One refresh later the closed row is gone; the tint ends on its own.
    view.setPorts(after, true);
    settle();
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(rowOf(gone), -1);
    EXPECT_TRUE(waitUntil([&] {
        return !model->isNewRow(rowOf(added)) &&
               !model->index(rowOf(added), 0).data(Qt::BackgroundRole).isValid();
    }));
    // A re-sort does not tint it again.
    view.tableView()->sortByColumn(PortTableModel::processColumn, Qt::AscendingOrder);
    settle();
    EXPECT_FALSE(model->isNewRow(rowOf(added)));
}

TEST_F(ChangeMarkingTest, AListThatIsNoRefreshOrMarkingTurnedOffMarksNothing)
{
    PortTableModel* model = view.model();
    // Filtered differently (markChanges false): the rows that left did not close.
    view.setPorts(after, false);
    settle();
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_FALSE(model->isNewRow(rowOf(added)));

    model->setMarksChanges(false);
    view.setPorts(before, true);
    settle();
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_FALSE(model->isNewRow(rowOf(gone)));
    EXPECT_EQ(rowOf(added), -1);
}

TEST_F(ChangeMarkingTest, ReducedMotionEndsTheTintWithoutFading)
{
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, false);
    PortTableModel* model = view.model();
    model->setNewRowDuration(std::chrono::milliseconds(1200));
    view.setPorts(after, true);
    settle();
    const QVariant full = model->index(rowOf(added), 0).data(Qt::BackgroundRole);
    ASSERT_TRUE(full.isValid());
    // Every look finds the full tint or none: nothing in between.
    ASSERT_TRUE(waitUntil([&] {
        const QVariant now = model->index(rowOf(added), 0).data(Qt::BackgroundRole);
        EXPECT_TRUE(!now.isValid() || now == full);
        return !now.isValid();
    }));
    QApplication::setEffectEnabled(Qt::UI_General, effects);
}

TEST(ExportFormatTest, TheSuffixNamesTheFormat)
{
    EXPECT_EQ(exportFormatOfSuffix(QStringLiteral("/tmp/a.csv")), ExportFormat::csv);
    EXPECT_EQ(exportFormatOfSuffix(QStringLiteral("/tmp/a.JSON")), ExportFormat::json);
    EXPECT_EQ(exportFormatOfSuffix(QStringLiteral("/tmp/a.txt")), std::nullopt);
    EXPECT_EQ(exportFormatOfSuffix(QStringLiteral("/tmp/csv")), std::nullopt);
}

} // namespace
} // namespace wharvel
