// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/AppContext.h"
#include "app/SidebarView.h"
#include "settings/Preferences.h"
#include "settings/SettingsKeys.h"
#include "settings/StoredValue.h"
#include "translations/Translations.h"
#include "viewmodels/ElevationViewModel.h"
#include "viewmodels/LocalPortsViewModel.h"
#include "views/Icons.h"
#include "views/LocalPortsView.h"
#include "views/RemoteScanView.h"
#include "views/StateView.h"

namespace wharvel {

QUrl supportPageUrl(const QString& site, const QLocale& locale)
{
    const bool spanish = locale.language() == QLocale::Spanish;
    return QUrl(site + (spanish ? QStringLiteral("/es/support") : QStringLiteral("/support")));
}

MainWindow::MainWindow(AppContext& context, QWidget* parent)
    : QMainWindow(parent), m_context(context)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Wharvel"));
    resize(900, 600);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_sidebar = new SidebarView(m_context.localPorts, m_context.remoteScan, m_splitter);
    m_sidebar->setMinimumWidth(180);
    m_sidebar->setMaximumWidth(260);
    m_detailHost = new QWidget(m_splitter);
    auto* detailLayout = new QVBoxLayout(m_detailHost);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detailHost);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({180, 720});
    setCentralWidget(m_splitter);

    buildMenus();
    restoreWindowState();
    m_sidebar->setSelection(m_selectedItem);
    connect(m_sidebar, &SidebarView::selectionChanged, this,
            [this](std::optional<SidebarItem> item) { setSelectedItem(item); });
    showDetail();
    if (m_context.windowCreated)
        m_context.windowCreated(*this);
}

void MainWindow::buildMenus()
{
    m_fileMenu = menuBar()->addMenu(tr("&File"));
    QAction* newWindow = m_fileMenu->addAction(tr("New Window"));
    newWindow->setShortcut(QKeySequence::New);
    connect(newWindow, &QAction::triggered, this, [this] {
        if (m_context.newWindow)
            m_context.newWindow();
    });
    m_exportAction = m_fileMenu->addAction(tr("Export…"));
    m_exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_exportAction->setStatusTip(tr("Saves what the screen lists as CSV or JSON"));
    connect(m_exportAction, &QAction::triggered, this, [this] {
        if (LocalPortsView* local = localPortsView())
            local->exportList();
        else if (RemoteScanView* remote = remoteScanView())
            remote->exportResults();
    });
    m_fileMenu->addSeparator();
    m_settingsAction = m_fileMenu->addAction(symbolIcon(Symbol::settings), tr("Settings…"));
    m_settingsAction->setShortcut(QKeySequence(tr("Ctrl+,")));
    m_settingsAction->setMenuRole(QAction::PreferencesRole);
    connect(m_settingsAction, &QAction::triggered, this, [this] {
        if (m_context.showSettings)
            m_context.showSettings();
    });
    m_fileMenu->addSeparator();
    QAction* close = m_fileMenu->addAction(tr("Close Window"));
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &QWidget::close);
    QAction* quit = m_fileMenu->addAction(tr("Quit"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows);

    buildViewMenu();

    m_helpMenu = menuBar()->addMenu(tr("&Help"));
    m_helpAction = m_helpMenu->addAction(tr("Wharvel Help"));
    m_helpAction->setShortcuts({QKeySequence::HelpContents, QKeySequence(tr("Ctrl+?"))});
    connect(m_helpAction, &QAction::triggered, this, [this] {
        QDesktopServices::openUrl(supportPageUrl(m_context.supportSite, translationLanguage()));
    });
    m_helpMenu->addSeparator();
    m_aboutAction = m_helpMenu->addAction(tr("About Wharvel"));
    m_aboutAction->setMenuRole(QAction::AboutRole);
    connect(m_aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::buildViewMenu()
{
    // Every item of the View menu is made here; other parts add theirs through viewMenu().
    LocalPortsViewModel* vm = m_context.localPorts;
    m_viewMenu = menuBar()->addMenu(tr("&View"));

    auto* mode = new QActionGroup(this);
    mode->setExclusive(true);
    m_flatAction = m_viewMenu->addAction(symbolIcon(Symbol::flatList), tr("As a Flat List"));
    m_flatAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    m_groupedAction = m_viewMenu->addAction(symbolIcon(Symbol::groupedList), tr("Grouped by App"));
    m_groupedAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    m_groupedByServiceAction =
        m_viewMenu->addAction(symbolIcon(Symbol::groupedByService), tr("Grouped by Service"));
    m_groupedByServiceAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_3));
    for (QAction* a : {m_flatAction, m_groupedAction, m_groupedByServiceAction}) {
        a->setCheckable(true);
        mode->addAction(a);
    }
    connect(m_flatAction, &QAction::triggered, this, [vm] { vm->setGroupedView(false); });
    connect(m_groupedAction, &QAction::triggered, this, [vm] {
        vm->setGroupsByService(false);
        vm->setGroupedView(true);
    });
    connect(m_groupedByServiceAction, &QAction::triggered, this, [vm] {
        vm->setGroupsByService(true);
        vm->setGroupedView(true);
    });
    connect(vm, &LocalPortsViewModel::isGroupedViewChanged, this, &MainWindow::updateViewMenu);
    connect(vm, &LocalPortsViewModel::groupsByServiceChanged, this, &MainWindow::updateViewMenu);

    m_showInspectorAction = m_viewMenu->addAction(tr("Show Inspector"));
    m_showInspectorAction->setCheckable(true);
    m_showInspectorAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    connect(m_showInspectorAction, &QAction::toggled, this,
            [vm](bool on) { vm->setShowsInspector(on); });
    connect(vm, &LocalPortsViewModel::showsInspectorChanged, this, &MainWindow::updateViewMenu);
    m_viewMenu->addSeparator();

    m_pauseAction = m_viewMenu->addAction(tr("Pause Auto-Refresh"));
    m_pauseAction->setCheckable(true);
    m_pauseAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(m_pauseAction, &QAction::toggled, this, [vm](bool on) { vm->setPaused(on); });
    connect(vm, &LocalPortsViewModel::isPausedChanged, this, &MainWindow::updateViewMenu);
    m_refreshAction = m_viewMenu->addAction(tr("Refresh"));
    m_refreshAction->setShortcut(QKeySequence(tr("Ctrl+R")));
    // The view model skips the refresh while paused or while one is running.
    connect(m_refreshAction, &QAction::triggered, this, [vm] { vm->refresh(); });
    if (m_context.elevation && m_context.elevation->isAvailable()) {
        m_viewMenu->addSeparator();
        // Checked while every user's processes are shown; choosing it again goes back.
        m_showAllAction = m_viewMenu->addAction(tr("Show All Processes…"));
        m_showAllAction->setCheckable(true);
        connect(m_showAllAction, &QAction::triggered, this, [this](bool checked) {
            if (checked)
                m_context.elevation->showAllProcesses();
            else
                m_context.elevation->showOwnProcessesOnly();
            updateShowAllAction();
        });
        connect(m_context.elevation, &ElevationViewModel::isElevatedChanged, this,
                &MainWindow::updateShowAllAction);
        connect(m_context.elevation, &ElevationViewModel::isAuthenticatingChanged, this,
                &MainWindow::updateShowAllAction);
        updateShowAllAction();
    }
    updateViewMenu();
}

void MainWindow::updateViewMenu()
{
    const LocalPortsViewModel* vm = m_context.localPorts;
    m_flatAction->setChecked(!vm->isGroupedView());
    m_groupedAction->setChecked(vm->isGroupedView() && !vm->groupsByService());
    m_groupedByServiceAction->setChecked(vm->isGroupedView() && vm->groupsByService());
    {
        QSignalBlocker block(m_showInspectorAction);
        m_showInspectorAction->setChecked(vm->showsInspector());
    }
    {
        QSignalBlocker block(m_pauseAction);
        m_pauseAction->setChecked(vm->isPaused());
    }
    // The list's commands act on the Local Ports screen; elsewhere they would change what
    // the user does not see.
    const bool local = localPortsView() != nullptr;
    for (QAction* a :
         {m_flatAction, m_groupedAction, m_groupedByServiceAction, m_showInspectorAction})
        a->setEnabled(local);
    if (m_exportAction)
        m_exportAction->setEnabled(local || remoteScanView());
}

void MainWindow::restoreWindowState()
{
    if (!m_context.preferences)
        return;
    const Preferences& p = *m_context.preferences;
    const QByteArray geometry = storedBytes(p, SettingsKeys::windowGeometry());
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    const QByteArray state = storedBytes(p, SettingsKeys::windowState());
    if (!state.isEmpty())
        restoreState(state);
    const QByteArray sidebar = storedBytes(p, SettingsKeys::sidebarSplitter());
    if (!sidebar.isEmpty())
        m_splitter->restoreState(sidebar);
}

void MainWindow::saveWindowState()
{
    if (LocalPortsView* local = localPortsView())
        local->saveViewState();
    if (!m_context.preferences)
        return;
    Preferences& p = *m_context.preferences;
    storeBytes(p, SettingsKeys::windowGeometry(), saveGeometry());
    storeBytes(p, SettingsKeys::windowState(), saveState());
    storeBytes(p, SettingsKeys::sidebarSplitter(), m_splitter->saveState());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Kept when the window closes, not on every move: one write, and the size the user
    // left it at.
    saveWindowState();
    QMainWindow::closeEvent(event);
}

void MainWindow::showAbout()
{
    QMessageBox::about(this, tr("About Wharvel"),
                       tr("Wharvel %1\nWhat is listening on this port?")
                           .arg(QString::fromLatin1(WHARVEL_VERSION)));
}

void MainWindow::setSelectedItem(std::optional<SidebarItem> item)
{
    if (item == m_selectedItem)
        return;
    m_selectedItem = item;
    m_sidebar->setSelection(item);
    showDetail();
}

LocalPortsView* MainWindow::localPortsView() const
{
    return qobject_cast<LocalPortsView*>(m_detail.data());
}

RemoteScanView* MainWindow::remoteScanView() const
{
    return qobject_cast<RemoteScanView*>(m_detail.data());
}

void MainWindow::showDetail()
{
    // Each screen's own state (selection, cached texts, inspector model) starts afresh
    // whenever its section is chosen again.
    const bool hadFocus = m_detail && m_detail->isAncestorOf(QApplication::focusWidget());
    delete m_detail;
    QWidget* next;
    if (!m_selectedItem) {
        next =
            new StateView(Symbol::sidebar, tr("Select a Section"),
                          tr("Choose Local Ports or Remote Scan from the sidebar."), m_detailHost);
        next->setObjectName(QStringLiteral("placeholder"));
    } else if (*m_selectedItem == SidebarItem::localPorts) {
        auto* ports = new LocalPortsView(m_context.localPorts, m_context.preferences,
                                         m_context.makeDetailViewModel, m_detailHost);
        ports->setElevation(m_context.elevation);
        next = ports;
    } else {
        next = new RemoteScanView(m_context.remoteScan, m_detailHost);
    }
    m_detailHost->layout()->addWidget(next);
    m_detail = next;
    if (m_flatAction)
        updateViewMenu();
    const QString section =
        m_selectedItem == SidebarItem::localPorts ? tr("Local Ports") : tr("Remote Scan");
    setWindowTitle(m_selectedItem ? tr("%1 — Wharvel").arg(section) : QStringLiteral("Wharvel"));
    if (hadFocus)
        next->setFocus();
}

void MainWindow::updateShowAllAction()
{
    if (!m_showAllAction)
        return;
    const bool authenticating = m_context.elevation->isAuthenticating();
    m_showAllAction->setChecked(m_context.elevation->isElevated() || authenticating);
    m_showAllAction->setEnabled(!authenticating);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    m_context.localPorts->startTimer();
}

void MainWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    m_context.localPorts->stopTimer();
}

} // namespace wharvel
