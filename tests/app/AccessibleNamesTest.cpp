// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader finds on each screen: every control it can reach has a name. Walks the
// accessible tree the way an assistive technology does (QAccessible interfaces, not widgets),
// so the controls Qt makes itself (a line edit's action buttons, a tab bar's scroll buttons)
// are found too.
#include <QAccessible>
#include <QApplication>
#include <QTemporaryDir>
#include <memory>

#include <gmock/gmock.h>

#include "app/MainWindow.h"
#include "app/SettingsDialog.h"
#include "app/SidebarView.h"
#include "app/WharvelApp.h"
#include "settings/Preferences.h"
#include "support/FakeServices.h"
#include "support/QtWait.h"
#include "viewmodels/LocalPortsViewModel.h"
#include "viewmodels/RemoteScanViewModel.h"
#include "views/LocalPortsView.h"
#include "views/PortTableModel.h"
#include "views/PortTableView.h"
#include "views/ProcessDetailView.h"
#include "views/ScreenParts.h"

namespace wharvel {
namespace {

using ::testing::NiceMock;
using ::testing::Return;

bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ProgressBar:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::PageTab:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::List:
    case QAccessible::MenuItem:
        return true;
    default:
        return false;
    }
}

QString describe(QAccessibleInterface* iface)
{
    QObject* object = iface->object();
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QString::number(iface->role(), 16),
             object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("-"),
             object ? object->objectName() : QString());
}

// The controls below `iface` that have no accessible name. Hidden ones count: they show up
// as the screen changes (the search field's clear button appears with the first letter).
void collectUnnamed(QAccessibleInterface* iface, QStringList& unnamed, QStringList& named,
                    int depth = 0)
{
    if (!iface || depth > 60)
        return;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child)
            continue;
        const QAccessible::Role role = child->role();
        if (isControl(role)) {
            if (child->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << describe(child);
            else
                named << child->text(QAccessible::Name);
        }
        // A view's cells are named by their data; its header and scroll bars are walked.
        if (role == QAccessible::Cell || role == QAccessible::ListItem ||
            role == QAccessible::TreeItem || role == QAccessible::Row)
            continue;
        collectUnnamed(child, unnamed, named, depth + 1);
    }
}

class AccessibleNamesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        auto scanner = std::make_shared<NiceMock<test::MockPortScanner>>();
        ON_CALL(*scanner, scanLocalPorts())
            .WillByDefault(Return(PortScanOutcome{std::vector<PortInfo>{
                test::makePort(10, "node", 3000), test::makePort(11, "postgres", 5432, "::")}}));
        AppServices services;
        services.portScanner = scanner;
        services.remoteScanner = std::make_shared<NiceMock<test::MockRemoteScanner>>();
        // The inspector reads the selected process's figures.
        auto manager = std::make_shared<NiceMock<test::MockProcessManager>>();
        ON_CALL(*manager, stats(::testing::_))
            .WillByDefault(Return(ProcessStats{4 << 20, 1'000'000, 1.7e9}));
        services.processManager = manager;
        services.statsReader = manager;
        services.makeHostnameResolver = [] {
            auto resolver = std::make_shared<NiceMock<test::MockHostnameResolver>>();
            ON_CALL(*resolver, resolve(::testing::_)).WillByDefault(Return(std::nullopt));
            return resolver;
        };
        m_app = std::make_unique<WharvelApp>(
            services, std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("w.ini"))));
        m_window.reset(m_app->newWindow());
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        m_window->show();
        LocalPortsViewModel* vm = m_app->context().localPorts;
        ASSERT_TRUE(test::waitUntil([&] { return !vm->filteredPorts().empty(); }));
    }

    void TearDown() override
    {
        m_window.reset();
        m_app.reset();
    }

    // The unnamed controls of a window, with the names found, for the failure message.
    static void expectAllNamed(QWidget* window, const QStringList& mustFind)
    {
        QStringList unnamed;
        QStringList named;
        collectUnnamed(QAccessible::queryAccessibleInterface(window), unnamed, named);
        EXPECT_TRUE(unnamed.isEmpty())
            << "unnamed: " << unnamed.join(QStringLiteral(", ")).toStdString()
            << "\nnamed: " << named.join(QStringLiteral(", ")).toStdString();
        // The walk reached the screen's own controls, so an empty list means something.
        for (const QString& name : mustFind)
            EXPECT_TRUE(named.contains(name)) << name.toStdString();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<WharvelApp> m_app;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(AccessibleNamesTest, EveryControlOfTheLocalPortsScreenHasAName)
{
    expectAllNamed(m_window.get(), {QStringLiteral("Filter ports"), QStringLiteral("Open ports"),
                                    QStringLiteral("Clear search"), QStringLiteral("Search")});
    // With the inspector open on a row, then grouped.
    LocalPortsView* screen = m_window->localPortsView();
    ASSERT_NE(screen, nullptr);
    const PortInfo first = m_app->context().localPorts->filteredPorts().front();
    ASSERT_TRUE(test::waitUntil([&] { return !test::tableView(screen)->model()->isUpdating(); }));
    test::tableView(screen)->setSelectedId(QString::fromStdString(first.id()));
    ASSERT_TRUE(test::inspector(screen)->isVisibleTo(screen));
    expectAllNamed(m_window.get(), {QStringLiteral("Close inspector")});
    m_app->context().localPorts->setGroupedView(true);
    QCoreApplication::processEvents();
    expectAllNamed(m_window.get(), {QStringLiteral("Open ports by application")});
}

TEST_F(AccessibleNamesTest, EveryControlOfTheRemoteScanScreenHasAName)
{
    m_window->sidebar()->setSelection(SidebarItem::remoteScan);
    m_app->context().remoteScan->setShowAdvancedOptions(true);
    QCoreApplication::processEvents();
    expectAllNamed(m_window.get(),
                   {QStringLiteral("Host to scan"), QStringLiteral("Start scan"),
                    QStringLiteral("Start port"), QStringLiteral("End port"),
                    QStringLiteral("Connection timeout"), QStringLiteral("Clear host")});
}

TEST_F(AccessibleNamesTest, EveryControlOfTheSettingsWindowHasAName)
{
    m_app->showSettings();
    ASSERT_NE(m_app->settingsDialog(), nullptr);
    expectAllNamed(m_app->settingsDialog(),
                   {QStringLiteral("Clear Scan History"), QStringLiteral("Refresh interval")});
    m_app->settingsDialog()->close();
}

} // namespace
} // namespace wharvel
