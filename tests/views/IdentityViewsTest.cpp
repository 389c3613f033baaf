// SPDX-License-Identifier: GPL-3.0-or-later
// What stands behind a socket, in the window: the Service column, the container named first on
// a forwarded port, the quit dialog of each route with its Stop Service and Stop Container,
// the inspector's identity rows and the grouping by service.

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/IdentityRecords.h"
#include "support/QtPrinters.h"
#include "views/ColumnState.h"
#include "views/PortGroupedModel.h"
#include "views/PortGroupedView.h"
#include "views/ProcessDetailView.h"
#include "views/ProcessQuitFlow.h"
#include "views/ScreenFixture.h"

using ::testing::_;
using ::testing::Return;

namespace wharvel::test {
namespace {

void settle(const PortTableModel& model)
{
    ASSERT_TRUE(waitUntil([&] { return !model.isUpdating(); }));
}

QString cell(const PortTableModel& model, int row, int column, int role = Qt::DisplayRole)
{
    return model.data(model.index(row, column), role).toString();
}

// A tooltip as the table gives it: plain text, kept as it is.
QString tip(const char* text)
{
    const QString plain = QString::fromUtf8(text);
    return plain.isEmpty() ? QString() : Qt::convertFromPlainText(plain, Qt::WhiteSpacePre);
}

QStringList buttonNames(const QMessageBox* box)
{
    QStringList names;
    for (const QAbstractButton* b : box->buttons())
        names << b->objectName();
    names.sort();
    return names;
}

QAbstractButton* buttonNamed(const QMessageBox* box, const QString& name)
{
    for (QAbstractButton* b : box->buttons()) {
        if (b->objectName() == name)
            return b;
    }
    return nullptr;
}

TEST(ServiceColumnTest, HiddenByDefaultShownOnRequestAndKeptBySavedStatesOldAndNew)
{
    PortTableView view(QuitRequest{});
    view.resize(900, 300);
    view.show();
    QHeaderView* header = view.tableView()->horizontalHeader();
    EXPECT_TRUE(header->isSectionHidden(PortTableModel::serviceColumn));
    EXPECT_EQ(
        view.model()->headerData(PortTableModel::serviceColumn, Qt::Horizontal, Qt::DisplayRole),
        QStringLiteral("Service"));

    // The header's menu lists it, unchecked; checking it shows the column.
    std::unique_ptr<QMenu> menu(view.makeHeaderMenu(nullptr));
    QAction* item = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->text() == QStringLiteral("Service"))
            item = a;
    }
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isChecked());
    QSignalSpy saved(&view, &PortTableView::columnStateChanged);
    item->trigger();
    EXPECT_FALSE(header->isSectionHidden(PortTableModel::serviceColumn));
    // The screen keeps the change (it saves the state shortly after each one).
    EXPECT_GE(saved.count(), 1);
    const QByteArray shown = view.saveColumnState();

    // A state saved before the column existed: what was hidden stays hidden, and the new
    // column keeps its default (hidden).
    ColumnState older;
    older.columnCount = PortTableModel::serviceColumn;
    older.hidden = {PortTableModel::userColumn};
    older.sortColumn = PortTableModel::processColumn;
    PortTableView fresh(QuitRequest{});
    ASSERT_TRUE(fresh.restoreColumnState(older.toBytes()));
    QHeaderView* freshHeader = fresh.tableView()->horizontalHeader();
    EXPECT_TRUE(freshHeader->isSectionHidden(PortTableModel::userColumn));
    EXPECT_TRUE(freshHeader->isSectionHidden(PortTableModel::serviceColumn));
    EXPECT_FALSE(freshHeader->isSectionHidden(PortTableModel::processColumn));
    EXPECT_EQ(freshHeader->sortIndicatorSection(), PortTableModel::processColumn);

    // A state saved with it shown brings it back.
    ASSERT_TRUE(fresh.restoreColumnState(shown));
    EXPECT_FALSE(freshHeader->isSectionHidden(PortTableModel::serviceColumn));
}

TEST(ServiceColumnTest, AForwardedRowNamesItsContainerFirstInTextTooltipCopyAndSort)
{
    PortTableModel model;
    const PortInfo forwarded = makeForwardedPort(40, 18080);
    const PortInfo unknownContainer = makeForwardedPort(41, 18081, std::nullopt);
    const PortInfo service = makeServicePort(20, "nginx", 80, "nginx.service");
    const PortInfo userService =
        makeServicePort(21, "syncthing", 8384, "syncthing.service", UnitScope::user);
    const PortInfo sandboxed = makeSandboxedPort(22, "app", 5000, "org.example.App");
    const PortInfo plain = makePort(23, "zsh", 22);
    model.setPorts({plain, forwarded, service, sandboxed, unknownContainer, userService});
    settle(model);

    const struct
    {
        const PortInfo& record;
        const char* process;
        const char* processTip;
        const char* service;
        const char* serviceTip;
    } cases[] = {
        {forwarded, "web (Docker)", "Forwarded by docker-proxy (PID 40)\n/usr/sbin/docker-proxy",
         "web", "Docker container web"},
        // Which container it forwards for is not known: the forwarder is what can be named.
        {unknownContainer, "docker-proxy",
         "Forwarded by docker-proxy (PID 41)\n/usr/sbin/docker-proxy", "docker.service",
         "systemd unit docker.service"},
        {service, "nginx", "/usr/bin/nginx", "nginx.service", "systemd unit nginx.service"},
        {userService, "syncthing", "/usr/bin/syncthing", "syncthing.service",
         "systemd unit syncthing.service (user)"},
        {sandboxed, "app", "/usr/bin/app", "org.example.App",
         "Sandboxed application org.example.App"},
        {plain, "zsh", "/usr/bin/zsh", "\u2014", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.process);
        const int row = model.rowOfId(c.record.id());
        ASSERT_GE(row, 0);
        EXPECT_EQ(cell(model, row, PortTableModel::processColumn), QString::fromUtf8(c.process));
        EXPECT_EQ(cell(model, row, PortTableModel::processColumn, PortTableModel::plainTextRole),
                  QString::fromUtf8(c.process));
        EXPECT_EQ(cell(model, row, PortTableModel::processColumn, Qt::ToolTipRole),
                  tip(c.processTip));
        EXPECT_EQ(cell(model, row, PortTableModel::serviceColumn), QString::fromUtf8(c.service));
        EXPECT_EQ(cell(model, row, PortTableModel::serviceColumn, Qt::ToolTipRole),
                  tip(c.serviceTip));
    }
    // Copied, a row without a service has an empty cell rather than the dash.
    EXPECT_EQ(cell(model, model.rowOfId(plain.id()), PortTableModel::serviceColumn,
                   PortTableModel::plainTextRole),
              QString());

    // By process, the forwarded row sorts as "web (Docker)" (between syncthing and zsh).
    model.sort(PortTableModel::processColumn, Qt::AscendingOrder);
    settle(model);
    std::vector<std::uint16_t> order;
    for (const PortInfo& p : model.sortedPorts())
        order.push_back(p.port);
    EXPECT_EQ(order, (std::vector<std::uint16_t>{5000, 18081, 80, 8384, 18080, 22}));
    // By service, rows without one come last in either direction.
    for (const auto& [direction, expected] :
         {std::pair{Qt::AscendingOrder,
                    std::vector<std::uint16_t>{18081, 80, 5000, 8384, 18080, 22}},
          std::pair{Qt::DescendingOrder,
                    std::vector<std::uint16_t>{18080, 8384, 5000, 80, 18081, 22}}}) {
        model.sort(PortTableModel::serviceColumn, direction);
        settle(model);
        order.clear();
        for (const PortInfo& p : model.sortedPorts())
            order.push_back(p.port);
        EXPECT_EQ(order, expected);
    }
}

class IdentityScreenTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        containers = std::make_shared<::testing::NiceMock<MockContainerControl>>();
        units = std::make_shared<::testing::NiceMock<MockUnitControl>>();
    }

    void useControls()
    {
        window();
        vm()->setContainerControl(containers);
        vm()->setUnitControl(units);
    }

    QMessageBox* askToQuit(const PortInfo& record)
    {
        EXPECT_TRUE(vm()->requestQuit(QString::fromStdString(record.id())));
        return quitFlow(screen())->quitDialog();
    }

    std::shared_ptr<::testing::NiceMock<MockContainerControl>> containers;
    std::shared_ptr<::testing::NiceMock<MockUnitControl>> units;
};

TEST_F(IdentityScreenTest, TheQuitDialogOffersWhatEachRouteAllows)
{
    const PortInfo plain = makePort(10, "sshd", 22);
    const PortInfo service = makeServicePort(20, "nginx", 80, "nginx.service");
    const PortInfo userService =
        makeServicePort(21, "syncthing", 8384, "syncthing.service", UnitScope::user);
    const PortInfo inContainer = makeContainerPort(30, "httpd", 8000);
    const PortInfo forwarded = makeForwardedPort(40, 18080);
    const PortInfo unknownForward = makeForwardedPort(41, 18081, std::nullopt, std::nullopt);
    const PortInfo engine = makeEnginePort(50, 2375);
    setScan({plain, service, userService, inContainer, forwarded, unknownForward, engine});
    refreshNow();
    useControls();
    ON_CALL(*units, restartSetting("nginx.service", UnitScope::system))
        .WillByDefault(Return(std::optional<std::string>("always")));

    const QString cancel = QStringLiteral("cancelButton");
    const QString quit = QStringLiteral("quitButton");
    const QString stopService = QStringLiteral("stopServiceButton");
    const QString stopContainer = QStringLiteral("stopContainerButton");
    const struct
    {
        const PortInfo& record;
        QStringList buttons;
        const char* title;
        const char* message;
    } cases[] = {
        {plain, {cancel, quit}, "Quit sshd?", "This will close all connections on port 22."},
        {service,
         {cancel, quit, stopService},
         "Quit nginx?",
         "systemd manages nginx as part of the service nginx.service and may start it again "
         "(Restart=always). Stop the service to keep it stopped.\n\nThis will close all "
         "connections on port 80."},
        {userService,
         {cancel, quit, stopService},
         "Quit syncthing?",
         "systemd manages syncthing as part of your user service syncthing.service and may "
         "start it again. Stop the service to keep it stopped.\n\nThis will close all "
         "connections on port 8384."},
        {inContainer,
         {cancel, quit, stopContainer},
         "Quit httpd?",
         "httpd runs in the Docker container web. Quitting it may stop the container, or "
         "Docker may start it again.\n\nThis will close all connections on port 8000."},
        {forwarded,
         {cancel, stopContainer},
         "This port belongs to the container web",
         "docker-proxy holds this port for the Docker container web; quitting docker-proxy "
         "would break the port and leave the container running. Its traffic goes to "
         "172.17.0.2:80. Stop the container instead."},
        {unknownForward,
         {cancel},
         "This port belongs to a container",
         "docker-proxy holds this port for a Docker container; quitting docker-proxy would "
         "break the port and leave the container running. Stop the container instead."},
        {engine,
         {cancel, quit},
         "Quit dockerd?",
         "dockerd is the Docker engine: quitting it stops every Docker container on this "
         "machine.\n\nThis will close all connections on port 2375."},
    };
    EXPECT_CALL(*manager, quit(_, _, _)).Times(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        QMessageBox* box = askToQuit(c.record);
        ASSERT_NE(box, nullptr);
        QStringList expected = c.buttons;
        expected.sort();
        EXPECT_EQ(buttonNames(box), expected);
        // The Restart= setting arrives from systemd after the dialog opened.
        ASSERT_TRUE(waitUntil([&] {
            return box->informativeText() == QString::fromUtf8(c.message);
        })) << box->informativeText().toStdString();
        EXPECT_EQ(box->text(), QString::fromUtf8(c.title));
        // Every button is named for screen readers; a stray Return or Escape cancels.
        for (const QAbstractButton* b : box->buttons())
            EXPECT_FALSE(b->accessibleName().isEmpty() && b->objectName() != cancel)
                << b->objectName().toStdString();
        EXPECT_EQ(box->defaultButton(), buttonNamed(box, cancel));
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_FALSE(vm()->pendingKillPID());
    }

    // Without controls the window offers neither stop, and never a quit of a forwarder.
    vm()->setContainerControl(nullptr);
    vm()->setUnitControl(nullptr);
    for (const auto& [record, buttons] : {std::pair{service, QStringList{cancel, quit}},
                                          std::pair{inContainer, QStringList{cancel, quit}},
                                          std::pair{forwarded, QStringList{cancel}}}) {
        QMessageBox* box = askToQuit(record);
        ASSERT_NE(box, nullptr);
        QStringList expected = buttons;
        expected.sort();
        EXPECT_EQ(buttonNames(box), expected);
        QTest::keyClick(box, Qt::Key_Escape);
    }
}

TEST_F(IdentityScreenTest, StopButtonsStopThroughTheControlsAndTheToastSaysHowItWent)
{
    const PortInfo service = makeServicePort(20, "nginx", 80, "nginx.service");
    const PortInfo forwarded = makeForwardedPort(40, 18080);
    setScan({service, forwarded});
    refreshNow();
    useControls();
    EXPECT_CALL(*manager, quit(_, _, _)).Times(0);
    EXPECT_CALL(*manager, forceQuit(_, _, _)).Times(0);

    EXPECT_CALL(*units, stopUnit("nginx.service", UnitScope::system))
        .WillOnce(Return(UnitStopOutcome{UnitStopResult::accessDenied, ""}));
    QMessageBox* box = askToQuit(service);
    ASSERT_NE(box, nullptr);
    buttonNamed(box, QStringLiteral("stopServiceButton"))->click();
    EXPECT_EQ(quitFlow(screen())->quitDialog(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return vm()->toastMessage().has_value(); }));
    EXPECT_EQ(*vm()->toastMessage(),
              QStringLiteral("Permission denied — systemd refused to stop nginx.service"));

    vm()->setToastMessage(std::nullopt);
    EXPECT_CALL(*containers, stopContainer(webContainer()))
        .WillOnce(Return(ContainerStopOutcome{ContainerStopResult::stopped, "", std::nullopt}));
    box = askToQuit(forwarded);
    ASSERT_NE(box, nullptr);
    // Keyboard: Tab moves from Cancel to the stop button, Space presses it.
    QAbstractButton* stop = buttonNamed(box, QStringLiteral("stopContainerButton"));
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(), QStringLiteral("Stop Container"));
    stop->setFocus();
    QTest::keyClick(stop, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return vm()->toastMessage().has_value(); }));
    EXPECT_EQ(*vm()->toastMessage(), QStringLiteral("Stopped the Docker container web"));
}

TEST_F(IdentityScreenTest, TheInspectorListsWhatStandsBehindTheProcessAndWhatItCannotSee)
{
    const PortInfo forwarded = makeForwardedPort(40, 18080);
    const PortInfo service = makeServicePort(20, "nginx", 80, "nginx.service");
    const PortInfo plain = makePort(10, "sshd", 22);
    PortInfo namespaced = makePort(60, "dnsmasq", 53);
    namespaced.netns = NetworkNamespaceTag{"blue", std::nullopt};
    setScan({forwarded, service, plain, namespaced});
    refreshNow();

    const auto identityOf = [&] {
        std::vector<std::pair<QString, QString>> rows;
        const ProcessDetailView* view = inspector(screen());
        auto* section = view->findChild<QWidget*>(QStringLiteral("identity"));
        if (!section || !section->isVisibleTo(view))
            return rows;
        for (const QLabel* value : section->findChildren<QLabel*>(QStringLiteral("identityValue")))
            rows.emplace_back(value->accessibleName(), value->text());
        return rows;
    };
    const auto noteOf = [&]() -> std::optional<QString> {
        auto* note = inspector(screen())->findChild<QLabel*>(QStringLiteral("identityNote"));
        if (!note || !note->isVisibleTo(inspector(screen())))
            return std::nullopt;
        return note->text();
    };
    using Rows = std::vector<std::pair<QString, QString>>;
    const struct
    {
        const PortInfo& record;
        Rows rows;
        bool note;
    } cases[] = {
        {forwarded,
         {{QStringLiteral("Service"), QStringLiteral("docker.service")},
          {QStringLiteral("Container"), QStringLiteral("web (Docker, 3f2a1b0c9d8e)")},
          {QStringLiteral("Forwarded to"), QStringLiteral("172.17.0.2:80")}},
         true},
        {service, {{QStringLiteral("Service"), QStringLiteral("nginx.service")}}, false},
        {plain, {}, false},
        {namespaced, {{QStringLiteral("Network namespace"), QStringLiteral("blue")}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record.process->name);
        selectRow(c.record);
        ASSERT_TRUE(waitUntil([&] { return identityOf() == c.rows; }));
        EXPECT_EQ(noteOf().has_value(), c.note);
    }
    selectRow(forwarded);
    ASSERT_TRUE(waitUntil([&] { return noteOf().has_value(); }));
    EXPECT_EQ(*noteOf(), QStringLiteral("The container's own sockets, inside its network, are "
                                        "listed with “Show All Processes”."));
    // The values can be selected, to copy an id into a terminal.
    auto* value = inspector(screen())->findChild<QLabel*>(QStringLiteral("identityValue"));
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(IdentityScreenTest, GroupingByServiceGathersAContainersPortsUnderItsName)
{
    const PortInfo forwarded = makeForwardedPort(40, 18080);
    const PortInfo inContainer = makeContainerPort(30, "httpd", 80);
    const PortInfo plain = makePort(10, "sshd", 22);
    setScan({forwarded, inContainer, plain});
    refreshNow();

    auto* byService = screen()->findChild<QToolButton*>(QStringLiteral("serviceGroupedListButton"));
    ASSERT_NE(byService, nullptr);
    EXPECT_FALSE(byService->accessibleName().isEmpty());
    byService->click();
    EXPECT_TRUE(vm()->isGroupedView());
    EXPECT_TRUE(vm()->groupsByService());
    EXPECT_TRUE(byService->isChecked());
    EXPECT_FALSE(groupedButton(screen())->isChecked());
    PortGroupedModel* model = groupedView(screen())->model();
    const auto headers = [&] {
        QStringList names;
        for (int r = 0; r < model->rowCount(); ++r)
            names << model->data(model->index(r, 0), Qt::DisplayRole).toString();
        return names;
    };
    ASSERT_TRUE(waitUntil([&] {
        return headers() == QStringList{QStringLiteral("web"), QStringLiteral("sshd")};
    })) << headers().join(u',').toStdString();
    EXPECT_EQ(model->data(model->index(0, 0), PortGroupedModel::portCountRole).toInt(), 2);
    EXPECT_EQ(model->data(model->index(0, 0), Qt::ToolTipRole).toString(),
              QStringLiteral("Docker container web"));

    // Back to one group per application.
    groupedButton(screen())->click();
    EXPECT_FALSE(vm()->groupsByService());
    ASSERT_TRUE(waitUntil([&] {
        return headers() == QStringList{QStringLiteral("docker-proxy"), QStringLiteral("httpd"),
                                        QStringLiteral("sshd")};
    })) << headers().join(u',').toStdString();
}

} // namespace
} // namespace wharvel::test
