// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>
#include <optional>

#include "app/SidebarItem.h"

class QAction;
class QMenu;
class QSplitter;
class QStackedWidget;

namespace wharvel {

struct AppContext;
class LocalPortsView;
class RemoteScanView;
class SidebarView;
class StateView;

// The support page for a locale: "/es/support" for Spanish, "/support" otherwise.
QUrl supportPageUrl(const QString& site, const QLocale& locale);

// A main window: the sidebar and the chosen section's screen, plus the menus. Several
// may be open; they share the view models of the context. The refresh timer runs while a
// window is shown and stops when one is hidden or closed.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(AppContext& context, QWidget* parent = nullptr);

    std::optional<SidebarItem> selectedItem() const { return m_selectedItem; }
    void setSelectedItem(std::optional<SidebarItem> item);

    SidebarView* sidebar() const { return m_sidebar; }
    // The screen in the detail column (LocalPortsView, RemoteScanView or the placeholder).
    QWidget* detail() const { return m_detail; }
    LocalPortsView* localPortsView() const;
    RemoteScanView* remoteScanView() const;

    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* viewMenu() const { return m_viewMenu; }
    QMenu* helpMenu() const { return m_helpMenu; }
    // "About Wharvel": items that belong after it (such as "Check for Updates…") go here.
    QAction* aboutAction() const { return m_aboutAction; }
    QAction* refreshAction() const { return m_refreshAction; }
    QAction* helpAction() const { return m_helpAction; }
    QAction* settingsAction() const { return m_settingsAction; }
    // View menu: what the local ports toolbar does, with shortcuts.
    QAction* flatAction() const { return m_flatAction; }
    QAction* groupedAction() const { return m_groupedAction; }
    QAction* groupedByServiceAction() const { return m_groupedByServiceAction; }
    QAction* showInspectorAction() const { return m_showInspectorAction; }
    QAction* pauseAction() const { return m_pauseAction; }
    // File > Export…: saves what the current screen lists.
    QAction* exportAction() const { return m_exportAction; }
    // "Show All Processes…" in the View menu; null when the helper is not offered.
    QAction* showAllProcessesAction() const { return m_showAllAction; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildViewMenu();
    void updateViewMenu();
    void restoreWindowState();
    void saveWindowState();
    void showDetail();
    void showAbout();
    void updateShowAllAction();

    AppContext& m_context;
    std::optional<SidebarItem> m_selectedItem = SidebarItem::localPorts;
    QSplitter* m_splitter;
    SidebarView* m_sidebar;
    QWidget* m_detailHost;
    QPointer<QWidget> m_detail;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_refreshAction = nullptr;
    QAction* m_helpAction = nullptr;
    QAction* m_settingsAction = nullptr;
    QAction* m_flatAction = nullptr;
    QAction* m_groupedAction = nullptr;
    QAction* m_groupedByServiceAction = nullptr;
    QAction* m_showInspectorAction = nullptr;
    QAction* m_pauseAction = nullptr;
    QAction* m_exportAction = nullptr;
    QAction* m_showAllAction = nullptr;
};

} // namespace wharvel
