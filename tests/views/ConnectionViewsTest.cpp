// SPDX-License-Identifier: GPL-3.0-or-later
// The window's parts for connections: the traffic columns, Close Connection… with its
// confirmation, and the throughput chart, offscreen.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include "support/FakeServices.h"
#include "support/QtWait.h"
#include "views/InspectorLabels.h"
#include "views/PortTableModel.h"
#include "views/PortTableView.h"
#include "views/ProcessDetailView.h"
#include "views/ThroughputChart.h"

namespace wharvel {
namespace {

using namespace std::chrono_literals;
using test::makePort;

PortInfo connection(std::uint16_t localPort, std::uint16_t remotePort, std::uint64_t sent,
                    std::uint64_t received)
{
    PortInfo port = makePort(812, "nginx", localPort, "127.0.0.1", "127.0.0.1");
    port.remotePort = remotePort;
    port.bytesSent = sent;
    port.bytesReceived = received;
    port.rttMicroseconds = 1500;
    return port;
}

QMessageBox* openConfirmation()
{
    QMessageBox* found = nullptr;
    test::waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QStringLiteral("closeConnectionConfirmation") && w->isVisible())
                found = qobject_cast<QMessageBox*>(w);
        }
        if (!found) {
            for (QWidget* w : QApplication::allWidgets()) {
                if (w->objectName() == QStringLiteral("closeConnectionConfirmation") &&
                    w->isVisible())
                    found = qobject_cast<QMessageBox*>(w);
            }
        }
        return found != nullptr;
    });
    return found;
}

QAbstractButton* destructiveButton(QMessageBox* box)
{
    for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            return button;
    }
    return nullptr;
}

QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

TEST(ConnectionViews, TrafficColumnsAreHiddenUntilShownAndSortByRate)
{
    PortTableView view(QuitRequest{});
    view.resize(900, 300);
    view.show();
    PortTableModel* model = view.model();
    const PortInfo slow = connection(5432, 40001, 10, 10);
    const PortInfo fast = connection(5432, 40002, 20, 20);
    const PortInfo listener = makePort(812, "nginx", 5432);
    view.setPorts({slow, fast, listener});
    ASSERT_TRUE(test::waitUntil([&] { return !model->isUpdating(); }));

    QTableView* table = view.tableView();
    for (const int c :
         {PortTableModel::sentColumn, PortTableModel::receivedColumn, PortTableModel::rateColumn})
        EXPECT_TRUE(table->isColumnHidden(c)) << c;

    // The header's menu shows them, one item each.
    std::unique_ptr<QMenu> menu(view.makeHeaderMenu(nullptr));
    QAction* rate = actionNamed(menu.get(), QStringLiteral("Rate"));
    ASSERT_NE(rate, nullptr);
    EXPECT_FALSE(rate->isChecked());
    rate->trigger();
    EXPECT_FALSE(table->isColumnHidden(PortTableModel::rateColumn));
    EXPECT_TRUE(table->isColumnHidden(PortTableModel::sentColumn));

    // Rates by id; the fastest first when sorted descending, the listener (no rate) last.
    model->setRates(std::make_shared<const TrafficRateMap>(
        TrafficRateMap{{slow.id(), {100, 0}}, {fast.id(), {3000, 72}}}));
    model->sort(PortTableModel::rateColumn, Qt::DescendingOrder);
    ASSERT_TRUE(test::waitUntil([&] { return !model->isUpdating(); }));
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->portAt(0)->remotePort, fast.remotePort);
    EXPECT_EQ(model->portAt(2)->state, SocketState::listen);
    EXPECT_EQ(model->index(0, PortTableModel::rateColumn).data().toString(),
              QStringLiteral("3.0 kB/s"));
    EXPECT_EQ(model->index(2, PortTableModel::rateColumn).data().toString(),
              QStringLiteral("\u2014"));
    EXPECT_EQ(model->index(0, PortTableModel::sentColumn).data().toString(),
              QStringLiteral("20 bytes"));

    // New rates re-sort: the other connection speeds up.
    model->setRates(std::make_shared<const TrafficRateMap>(
        TrafficRateMap{{slow.id(), {9000, 0}}, {fast.id(), {10, 0}}}));
    ASSERT_TRUE(test::waitUntil([&] { return !model->isUpdating(); }));
    EXPECT_EQ(model->portAt(0)->remotePort, slow.remotePort);
}

TEST(ConnectionViews, CloseConnectionAsksNamingBothEndsOrSaysWhyNot)
{
    PortTableView view(QuitRequest{});
    const PortInfo accepted = connection(5432, 51234, 0, 0);
    const PortInfo listener = makePort(812, "nginx", 5432);
    view.setPorts({accepted, listener});
    ASSERT_TRUE(test::waitUntil([&] { return !view.model()->isUpdating(); }));

    std::optional<QString> blocker;
    std::vector<PortInfo> closed;
    view.setConnectionActions({[&](const PortInfo&) { return blocker; },
                               [](const PortInfo&) {
                                   return QStringLiteral(
                                       "Close the connection from 127.0.0.1:51234 to "
                                       "127.0.0.1:5432? nginx (pid 812) keeps running.");
                               },
                               [&](const PortInfo& port) { closed.push_back(port); }});
    const QString id = QString::fromStdString(accepted.id());
    const QString closeText = QStringLiteral("Close Connection…");

    // A listener has no such item.
    std::unique_ptr<QMenu> listenerMenu(
        view.makeContextMenu(QString::fromStdString(listener.id()), nullptr));
    EXPECT_EQ(actionNamed(listenerMenu.get(), closeText), nullptr);

    // Without the privilege: offered, disabled, and the reason is shown.
    blocker = QStringLiteral("Closing a connection needs administrator rights (CAP_NET_ADMIN)");
    std::unique_ptr<QMenu> denied(view.makeContextMenu(id, nullptr));
    QAction* disabled = actionNamed(denied.get(), closeText);
    ASSERT_NE(disabled, nullptr);
    EXPECT_FALSE(disabled->isEnabled());
    EXPECT_EQ(disabled->toolTip(), *blocker);
    EXPECT_TRUE(denied->toolTipsVisible());

    // Allowed: a confirmation naming both ends; nothing happens until it is accepted.
    blocker.reset();
    std::unique_ptr<QMenu> menu(view.makeContextMenu(id, nullptr));
    QAction* close = actionNamed(menu.get(), closeText);
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->isEnabled());
    close->trigger();
    QMessageBox* box = openConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Close the connection from 127.0.0.1:51234 to "
                                          "127.0.0.1:5432? nginx (pid 812) keeps running."));
    EXPECT_TRUE(closed.empty());
    QAbstractButton* confirm = destructiveButton(box);
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    ASSERT_EQ(closed.size(), 1U);
    EXPECT_EQ(closed.front(), accepted);
}

TEST(ConnectionViews, InspectorShowsEachConnectionsRttAndItsCloseButton)
{
    ProcessDetailView inspector;
    inspector.setConnectionActions({[](const PortInfo&) { return std::optional<QString>(); },
                                    [](const PortInfo&) { return QString(); },
                                    [](const PortInfo&) {}});
    ProcessDetailContent content;
    content.process = PortProcess{812, "nginx", std::nullopt, std::nullopt};
    content.ports = {makePort(812, "nginx", 5432), connection(5432, 51234, 10, 10)};
    inspector.setContent(content);
    const QStringList rows = test::connectionTexts(&inspector);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[0].contains(QStringLiteral("RTT")));
    EXPECT_TRUE(rows[1].contains(QStringLiteral("RTT 1.50 ms"))) << rows[1].toStdString();
    // One close button: the listener has none.
    EXPECT_EQ(inspector.findChildren<QToolButton*>(QStringLiteral("closeConnection")).size(), 1);
}

// A fixed series drawn offscreen: the newest sample at the right edge, scaled to the peak.
TEST(ConnectionViews, ChartDrawsAFixedSeriesScaledToItsPeak)
{
    ThroughputChart chart;
    chart.resize(300, 120);
    EXPECT_EQ(chart.accessibleDescription(), QStringLiteral("No traffic measured yet"));

    // Idle for four minutes, then sending at 4 kB/s for the last minute; nothing received.
    std::vector<ThroughputChart::Sample> samples;
    for (int second = 0; second <= 300; second += 10)
        samples.push_back({std::chrono::seconds(second), second >= 240 ? 4096.0 : 0.0, 0.0});
    chart.setSamples(samples, 5min);
    EXPECT_EQ(chart.accessibleDescription(),
              QStringLiteral("Now sending 4.0 kB/s and receiving 0 bytes/s; at most "
                             "4.0 kB/s in the last minutes"));

    QImage image(chart.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    chart.render(&image);
    const auto hasColor = [&](QRect area, const QColor& color) {
        area = area.intersected(image.rect());
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (std::abs(pixel.red() - color.red()) < 40 &&
                    std::abs(pixel.green() - color.green()) < 40 &&
                    std::abs(pixel.blue() - color.blue()) < 40)
                    return true;
            }
        }
        return false;
    };
    const int w = image.width();
    const int h = image.height();
    const QColor sent = ThroughputChart::sentColor();
    // The last fifth of the width is at the top (the peak), the start is at the bottom.
    EXPECT_TRUE(hasColor(QRect(w * 85 / 100, 0, w * 12 / 100, h / 2), sent));
    EXPECT_FALSE(hasColor(QRect(4, 0, w / 2, h / 2), sent));
    EXPECT_TRUE(hasColor(QRect(4, h * 3 / 4, w / 2, h / 4), sent));
    // Received stays flat at the bottom the whole way.
    EXPECT_TRUE(hasColor(QRect(w * 85 / 100, h * 3 / 4, w * 12 / 100, h / 4),
                         ThroughputChart::receivedColor()));
}

} // namespace
} // namespace wharvel
