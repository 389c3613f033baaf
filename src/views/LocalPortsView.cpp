// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/LocalPortsView.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "formats/PortListFormats.h"
#include "models/RecordIdentity.h"
#include "settings/Preferences.h"
#include "settings/SettingsKeys.h"
#include "settings/StoredValue.h"
#include "viewmodels/ElevationViewModel.h"
#include "viewmodels/IdentityTexts.h"
#include "viewmodels/LocalPortsViewModel.h"
#include "viewmodels/ProcessDetailViewModel.h"
#include "viewmodels/ProcessDisplayName.h"
#include "viewmodels/SocketOwner.h"
#include "viewmodels/SocketOwnerTexts.h"
#include "views/Contrast.h"
#include "views/ElevationBar.h"
#include "views/Icons.h"
#include "views/PortGroupedModel.h"
#include "views/PortGroupedView.h"
#include "views/PortTableModel.h"
#include "views/PortTableView.h"
#include "views/ProcessDetailView.h"
#include "views/StateView.h"
#include "views/ToastView.h"
#include "views/ViewText.h"

namespace wharvel {

namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QToolButton* toolButton(QWidget* parent, const QString& name, const QString& description = {})
{
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIconSize(QSize(18, 18));
    b->setAccessibleName(name);
    b->setToolTip(name);
    if (!description.isEmpty())
        b->setAccessibleDescription(description);
    return b;
}

// The name shown in the alerts for a pid's records.
QString alertName(const std::vector<PortInfo>& records)
{
    if (records.empty() || !records.front().process)
        return processDisplayName(std::nullopt);
    return processDisplayName(records.front().process->name);
}

} // namespace

LocalPortsView::LocalPortsView(LocalPortsViewModel* viewModel,
                               std::shared_ptr<Preferences> preferences,
                               const DetailViewModelFactory& makeDetailViewModel, QWidget* parent)
    : QWidget(parent), m_vm(viewModel), m_preferences(std::move(preferences)),
      m_detailVM(makeDetailViewModel(this))
{
    setObjectName(QStringLiteral("localPortsView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    buildHeader(header);
    column->addWidget(header);
    column->addWidget(divider(this));

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    column->addWidget(m_splitter, 1);

    // Search bar, divider, content.
    auto* left = new QWidget(m_splitter);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    auto* searchBar = new QWidget(left);
    auto* searchRow = new QHBoxLayout(searchBar);
    searchRow->setContentsMargins(12, 7, 12, 7);
    searchRow->setSpacing(8);
    m_search = new QLineEdit(searchBar);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(tr("Filter by port, app, user, or address"));
    m_search->setAccessibleName(tr("Filter ports"));
    m_search->setFrame(false);
    // The magnifier is drawn as a button, and a screen reader announces it as one.
    QAction* searchIcon =
        m_search->addAction(symbolIcon(Symbol::search), QLineEdit::LeadingPosition);
    searchIcon->setText(tr("Search"));
    m_clearSearch = m_search->addAction(symbolIcon(Symbol::clearText), QLineEdit::TrailingPosition);
    m_clearSearch->setText(tr("Clear search"));
    m_clearSearch->setToolTip(tr("Clear search"));
    m_clearSearch->setVisible(false);
    m_clearSearch->setObjectName(QStringLiteral("clearSearch"));
    // Escape clears the field, Down goes into the list.
    m_search->installEventFilter(this);
    searchRow->addWidget(m_search);
    leftColumn->addWidget(searchBar);
    leftColumn->addWidget(divider(left));

    m_contentArea = new QWidget(left);
    auto* contentLayout = new QVBoxLayout(m_contentArea);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(m_contentArea);
    m_stack->setObjectName(QStringLiteral("content"));
    contentLayout->addWidget(m_stack);
    leftColumn->addWidget(m_contentArea, 1);

    // Says why some rows name no process, and what would show them.
    m_notice = new QWidget(left);
    m_notice->setObjectName(QStringLiteral("otherUsersNotice"));
    auto* noticeRow = new QHBoxLayout(m_notice);
    noticeRow->setContentsMargins(12, 5, 12, 5);
    noticeRow->setSpacing(6);
    auto* noticeIcon = new QLabel(m_notice);
    noticeIcon->setPixmap(symbolIcon(Symbol::locked).pixmap(14, 14));
    m_noticeText = new QLabel(m_notice);
    m_noticeText->setObjectName(QStringLiteral("otherUsersNoticeText"));
    m_noticeText->setTextFormat(Qt::PlainText);
    m_noticeText->setWordWrap(true);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_noticeText->setFont(small);
    setTextOpacity(m_noticeText, 0.7);
    noticeRow->addWidget(noticeIcon, 0, Qt::AlignTop);
    noticeRow->addWidget(m_noticeText, 1);
    m_notice->setToolTip(SocketOwnerTexts::administratorHint());
    m_notice->setVisible(false);
    leftColumn->addWidget(m_notice);

    m_empty = new StateView(Symbol::networkOff, tr("No Open Ports"),
                            tr("No network ports are currently in use."), m_stack);
    m_empty->setObjectName(QStringLiteral("noOpenPorts"));
    m_error = new StateView(Symbol::warning, tr("Unable to Read Ports"), QString(), m_stack);
    m_error->setObjectName(QStringLiteral("scanError"));
    m_error->addAction(tr("Retry"));
    connect(m_error->actionButton(), &QPushButton::clicked, this, [this] { m_vm->refresh(); });

    // Every quit command asks the view model; the screen's one flow shows what is pending.
    const QuitRequest requestQuit = [vm = QPointer(m_vm)](const QString& rowID) {
        if (vm)
            vm->requestQuit(rowID);
    };
    m_table = new PortTableView(requestQuit, m_stack);
    m_table->setObjectName(QStringLiteral("portTableView"));
    m_grouped = new PortGroupedView(
        requestQuit,
        [this](const ProcessGroup& group) {
            // The info button asks for the inspector, also when it was turned off.
            m_vm->setShowsInspector(true);
            if (group.process)
                m_detailVM->inspectProcess(group.process->id);
            else
                m_detailVM->inspectOwner(SocketOwner{group.uid, group.user});
        },
        m_stack);
    m_grouped->setObjectName(QStringLiteral("portGroupedView"));
    m_noMatches = new StateView(Symbol::search, tr("No Matches"), QString(), m_stack);
    m_noMatches->setObjectName(QStringLiteral("noMatches"));
    m_noMatches->addAction(tr("Clear Search"));
    m_noMatches->actionButton()->setAccessibleDescription(tr("Shows every port again"));
    connect(m_noMatches->actionButton(), &QPushButton::clicked, this, [this] {
        m_search->clear();
        m_search->setFocus(Qt::OtherFocusReason);
    });
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_error);
    m_stack->addWidget(m_noMatches);
    m_stack->addWidget(m_table);
    m_stack->addWidget(m_grouped);

    m_toast = new ToastView(m_contentArea);
    m_toastTimer = new QTimer(this);
    m_toastTimer->setSingleShot(true);
    m_toastTimer->setTimerType(Qt::PreciseTimer);
    m_toastTimer->setInterval(3000);
    connect(m_toastTimer, &QTimer::timeout, this, [this] { m_vm->setToastMessage(std::nullopt); });

    m_inspector = new ProcessDetailView(m_splitter);
    m_inspector->setObjectName(QStringLiteral("inspector"));
    m_inspector->setMinimumWidth(220);
    m_inspector->setMaximumWidth(340);
    m_splitter->addWidget(left);
    m_splitter->addWidget(m_inspector);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    // A little under the inspector's ideal 260, so the table keeps room for its addresses in
    // a 900-pixel window.
    m_splitter->setSizes({620, 240});

    QuitActions quitActions;
    quitActions.answerQuit = [vm = QPointer(m_vm)](bool confirmed) {
        if (vm)
            vm->answerPendingQuit(confirmed);
    };
    quitActions.answerForceQuit = [vm = QPointer(m_vm)](bool confirmed) {
        if (vm)
            vm->answerPendingForceQuit(confirmed);
    };
    quitActions.stopService = [vm = QPointer(m_vm)] {
        if (vm)
            vm->stopService();
    };
    quitActions.stopContainer = [vm = QPointer(m_vm)] {
        if (vm)
            vm->stopContainer();
    };
    quitActions.nameShared = [vm = QPointer(m_vm)](pid_t pid) {
        return vm && vm->isProcessNameShared(pid);
    };
    m_quitFlow = new ProcessQuitFlow(this, quitActions);
    m_quitFlow->setObjectName(QStringLiteral("quitFlow"));

    // Keyboard: Delete quits the selected row's process, Ctrl+F goes to the search field.
    m_deleteAction = new QAction(tr("Quit Selected Process"), this);
    m_deleteAction->setShortcut(QKeySequence::Delete);
    m_deleteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_deleteAction, &QAction::triggered, this, &LocalPortsView::deleteSelected);
    addAction(m_deleteAction);
    m_findAction = new QAction(tr("Find"), this);
    m_findAction->setShortcut(QKeySequence::Find);
    m_findAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_findAction, &QAction::triggered, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    addAction(m_findAction);

    // Bindings.
    m_search->setText(m_vm->searchText());
    m_clearSearch->setVisible(!m_vm->searchText().isEmpty());
    // textChanged, not textEdited: assistive technologies set the text programmatically.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text != m_vm->searchText())
            m_vm->setSearchText(text);
    });
    connect(m_clearSearch, &QAction::triggered, this, [this] { m_vm->setSearchText(QString()); });
    connect(m_vm, &LocalPortsViewModel::searchTextChanged, this, [this] {
        if (m_search->text() != m_vm->searchText())
            m_search->setText(m_vm->searchText());
        m_clearSearch->setVisible(!m_vm->searchText().isEmpty());
    });
    connect(m_vm, &LocalPortsViewModel::portsChanged, this, &LocalPortsView::updateContent);
    // The inspector's subject is looked up in every record, not in the rows a search shows.
    connect(m_vm, &LocalPortsViewModel::portsChanged, this,
            [this] { m_detailVM->setRecords(m_vm->portsShared()); });
    connect(m_vm, &LocalPortsViewModel::errorMessageChanged, this, &LocalPortsView::updateContent);
    connect(m_vm, &LocalPortsViewModel::errorMessageChanged, this, &LocalPortsView::updateNotice);
    connect(m_vm, &LocalPortsViewModel::otherUsersPortCountChanged, this,
            &LocalPortsView::updateNotice);
    connect(m_vm, &LocalPortsViewModel::isGroupedViewChanged, this, &LocalPortsView::updateContent);
    connect(m_vm, &LocalPortsViewModel::groupsByServiceChanged, this, [this] {
        m_grouped->model()->setNamesServices(m_vm->groupsByService());
        updateViewModeButtons();
    });
    connect(m_vm, &LocalPortsViewModel::filteredPortsRecomputed, this, [this] {
        m_filteredSearch = m_vm->searchText();
        updateContent();
    });
    connect(m_vm, &LocalPortsViewModel::filteredPortsChanged, this,
            &LocalPortsView::onFilteredPortsChanged);
    connect(m_vm, &LocalPortsViewModel::groupedPortsChanged, this,
            [this] { m_grouped->setGroups(m_vm->groupedPortsShared()); });
    connect(m_vm, &LocalPortsViewModel::isPausedChanged, this, [this] {
        updateSubtitle();
        updatePauseButton();
    });
    connect(m_vm, &LocalPortsViewModel::toastMessageChanged, this, &LocalPortsView::updateToast);
    bindQuitFlow();
    connect(m_vm, &LocalPortsViewModel::selectedProcessPIDChanged, this, [this] {
        // A process chosen anywhere (another window shares the view model) is shown here.
        if (const auto pid = m_vm->selectedProcessPID())
            m_detailVM->inspectProcess(*pid);
        else if (m_detailVM->hasSubject() && !m_detailVM->hiddenOwner())
            m_detailVM->clearSubject();
    });
    connect(m_table, &PortTableView::selectionChanged, this,
            &LocalPortsView::onSelectedPortChanged);
    connect(m_vm, &LocalPortsViewModel::showsInspectorChanged, this, [this] {
        if (!m_vm->showsInspector())
            closeInspector();
        else if (!m_selectedPortID.isEmpty())
            onSelectedPortChanged(m_selectedPortID);
    });

    // Column and inspector widths are kept a moment after the user stops changing them.
    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(500);
    connect(m_saveTimer, &QTimer::timeout, this, &LocalPortsView::saveViewState);
    connect(m_table, &PortTableView::columnStateChanged, m_saveTimer, qOverload<>(&QTimer::start));
    connect(m_splitter, &QSplitter::splitterMoved, m_saveTimer, qOverload<>(&QTimer::start));
    if (m_preferences) {
        connect(m_preferences.get(), &Preferences::refreshIntervalChanged, this, [this] {
            updateSubtitle();
            m_vm->startTimer();
        });
        m_table->model()->setMarksChanges(
            storedBool(*m_preferences, SettingsKeys::highlightChanges()).value_or(true));
        connect(m_preferences.get(), &Preferences::valueChanged, this, [this](const QString& key) {
            if (key == SettingsKeys::highlightChanges())
                m_table->model()->setMarksChanges(
                    storedBool(*m_preferences, SettingsKeys::highlightChanges()).value_or(true));
        });
    }
    connect(m_detailVM, &ProcessDetailViewModel::subjectChanged, this,
            &LocalPortsView::onDetailSubjectChanged);
    connect(m_table->model(), &PortTableModel::rowsApplied, this,
            &LocalPortsView::selectFollowedRow);
    for (auto signal :
         {&ProcessDetailViewModel::subjectChanged, &ProcessDetailViewModel::exitedAtChanged,
          &ProcessDetailViewModel::processInfoChanged, &ProcessDetailViewModel::portsChanged,
          &ProcessDetailViewModel::memoryBytesChanged, &ProcessDetailViewModel::cpuPercentChanged,
          &ProcessDetailViewModel::startDateChanged,
          &ProcessDetailViewModel::resolvedHostnamesChanged,
          &ProcessDetailViewModel::throughputChanged})
        connect(m_detailVM, signal, this, &LocalPortsView::updateInspector);

    m_tableSearch = m_vm->searchText();
    m_filteredSearch = m_vm->searchText();
    // Each refresh's rates: the table's Rate column, and a sample of the inspected process.
    connect(m_vm, &LocalPortsViewModel::trafficRatesChanged, this, [this] {
        m_table->model()->setRates(m_vm->sharedTrafficRates());
        if (m_detailVM->hasSubject())
            m_detailVM->addThroughputSample(m_vm->trafficRates());
    });
    ConnectionActions connectionActions{
        [this](const PortInfo& port) { return m_vm->closeConnectionBlocker(port); },
        [this](const PortInfo& port) { return m_vm->closeConnectionQuestion(port); },
        [this](const PortInfo& port) { m_vm->closeConnection(port); }};
    m_table->setConnectionActions(connectionActions);
    m_inspector->setConnectionActions(connectionActions);

    m_detailVM->setRecords(m_vm->portsShared());
    // A process chosen before this screen was made (the selection is shared) is shown again.
    if (const auto pid = m_vm->selectedProcessPID())
        m_detailVM->inspectProcess(*pid);
    m_table->setPorts(m_vm->filteredPortsShared());
    m_grouped->model()->setNamesServices(m_vm->groupsByService());
    m_grouped->setGroups(m_vm->groupedPortsShared());
    updateContent();
    updateSubtitle();
    updatePauseButton();
    updateInspector();
    updateNotice();
    restoreViewState();
    setTabOrder();
    setFocusProxy(m_table->tableView());
}

LocalPortsView::~LocalPortsView()
{
    if (m_saveTimer->isActive())
        saveViewState();
}

void LocalPortsView::exportList()
{
    const auto choice = askExportPath(this, tr("Export Ports"), tr("ports"));
    if (choice)
        exportTo(choice->path, choice->format);
}

void LocalPortsView::exportTo(const QString& path, ExportFormat format)
{
    auto ports = m_vm->filteredPortsShared();
    const auto count = static_cast<qint64>(ports->size());
    writeExportFile(
        this, path,
        [ports = std::move(ports), format] {
            return format == ExportFormat::json ? portsJson(*ports) : portsCsv(*ports);
        },
        [this, path, count](std::optional<QString> error) {
            if (error) {
                showExportFailure(
                    this,
                    tr("The list could not be saved to “%1”.").arg(QFileInfo(path).fileName()),
                    *error);
            } else {
                m_vm->setToastMessage(
                    tr("Saved %Ln socket(s) to “%1”", nullptr, static_cast<int>(count))
                        .arg(QFileInfo(path).fileName()));
            }
            Q_EMIT exportFinished(path, error.value_or(QString()));
        });
}

void LocalPortsView::restoreViewState()
{
    if (!m_preferences)
        return;
    const QByteArray columns = storedBytes(*m_preferences, SettingsKeys::tableColumns());
    if (!columns.isEmpty())
        m_table->restoreColumnState(columns);
    const QByteArray splitter = storedBytes(*m_preferences, SettingsKeys::inspectorSplitter());
    if (!splitter.isEmpty())
        m_splitter->restoreState(splitter);
}

void LocalPortsView::saveViewState()
{
    m_saveTimer->stop();
    if (!m_preferences)
        return;
    storeBytes(*m_preferences, SettingsKeys::tableColumns(), m_table->saveColumnState());
    storeBytes(*m_preferences, SettingsKeys::inspectorSplitter(), m_splitter->saveState());
}

void LocalPortsView::setTabOrder()
{
    // Tab walks the areas of the screen: search, toolbar, list, inspector. Hidden widgets
    // (the close button without an inspector) are skipped by Qt.
    QWidget* chain[] = {m_search,
                        m_closeInspector,
                        m_flatButton,
                        m_groupedButton,
                        m_serviceGroupedButton,
                        m_pauseButton,
                        m_table->tableView(),
                        m_grouped->treeView(),
                        m_inspector->focusTarget()};
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i], chain[i + 1]);
}

void LocalPortsView::enterList()
{
    if (m_stack->currentWidget() == m_table) {
        QTableView* table = m_table->tableView();
        table->setFocus(Qt::TabFocusReason);
        if (!table->currentIndex().isValid() && table->model()->rowCount() > 0)
            table->selectionModel()->setCurrentIndex(table->model()->index(0, 0),
                                                     QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    } else if (m_stack->currentWidget() == m_grouped) {
        QTreeView* tree = m_grouped->treeView();
        tree->setFocus(Qt::TabFocusReason);
        if (!tree->currentIndex().isValid() && tree->model()->rowCount() > 0)
            tree->setCurrentIndex(tree->model()->index(0, 0));
    } else {
        m_stack->currentWidget()->setFocus(Qt::TabFocusReason);
    }
}

bool LocalPortsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
            !m_search->text().isEmpty()) {
            m_search->clear();
            return true;
        }
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier) {
            enterList();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LocalPortsView::buildHeader(QWidget* header)
{
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 10, 8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = new QLabel(tr("Local Ports"), header);
    m_title->setObjectName(QStringLiteral("screenTitle"));
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 1.25);
    big.setBold(true);
    m_title->setFont(big);
    m_subtitle = new QLabel(header);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    setTextOpacity(m_subtitle, 0.65);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    row->addLayout(titles, 1);

    m_closeInspector = toolButton(header, tr("Close inspector"));
    m_closeInspector->setObjectName(QStringLiteral("closeInspector"));
    m_closeInspector->setIcon(symbolIcon(Symbol::closeInspector));
    connect(m_closeInspector, &QToolButton::clicked, this, &LocalPortsView::closeInspector);
    row->addWidget(m_closeInspector);

    m_viewMode = new QWidget(header);
    m_viewMode->setAccessibleName(tr("View mode"));
    m_viewMode->setToolTip(tr("View Mode"));
    auto* segments = new QHBoxLayout(m_viewMode);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_flatButton = toolButton(m_viewMode, tr("Flat list view"));
    m_flatButton->setObjectName(QStringLiteral("flatListButton"));
    m_flatButton->setIcon(symbolIcon(Symbol::flatList));
    m_groupedButton = toolButton(m_viewMode, tr("Grouped by app view"));
    m_groupedButton->setObjectName(QStringLiteral("groupedListButton"));
    m_groupedButton->setIcon(symbolIcon(Symbol::groupedList));
    m_serviceGroupedButton = toolButton(m_viewMode, tr("Grouped by service view"),
                                        tr("One section per service or container; other "
                                           "ports by their app"));
    m_serviceGroupedButton->setObjectName(QStringLiteral("serviceGroupedListButton"));
    m_serviceGroupedButton->setIcon(symbolIcon(Symbol::groupedByService));
    m_viewModeGroup = new QButtonGroup(this);
    m_viewModeGroup->setExclusive(true);
    for (QToolButton* b : {m_flatButton, m_groupedButton, m_serviceGroupedButton}) {
        b->setCheckable(true);
        m_viewModeGroup->addButton(b);
        segments->addWidget(b);
    }
    updateViewModeButtons();
    // toggled, not clicked: assistive technologies toggle the segment without a click.
    connect(m_flatButton, &QToolButton::toggled, this, [this](bool on) {
        if (on && m_vm->isGroupedView())
            m_vm->setGroupedView(false);
    });
    for (QToolButton* b : {m_groupedButton, m_serviceGroupedButton}) {
        connect(b, &QToolButton::toggled, this,
                [this, byService = b == m_serviceGroupedButton](bool on) {
                    if (!on)
                        return;
                    if (m_vm->groupsByService() != byService)
                        m_vm->setGroupsByService(byService);
                    if (!m_vm->isGroupedView())
                        m_vm->setGroupedView(true);
                });
    }
    row->addWidget(m_viewMode);

    m_pauseButton = toolButton(header, QString());
    m_pauseButton->setObjectName(QStringLiteral("pauseButton"));
    connect(m_pauseButton, &QToolButton::clicked, this,
            [this] { m_vm->setPaused(!m_vm->isPaused()); });
    row->addWidget(m_pauseButton);
}

void LocalPortsView::setToastDuration(int milliseconds)
{
    m_toastTimer->setInterval(milliseconds);
}

bool LocalPortsView::reduceMotion() const
{
    // The desktop's animation switch, as the platform theme reports it to Qt.
    return !QApplication::isEffectEnabled(Qt::UI_General);
}

void LocalPortsView::updateContent()
{
    QWidget* next;
    if (m_vm->ports().empty() && !m_vm->errorMessage())
        next = m_empty;
    else if (m_vm->errorMessage()) {
        m_error->setDescription(*m_vm->errorMessage());
        next = m_error;
    } else if (m_vm->filteredPorts().empty() && !m_filteredSearch.isEmpty()) {
        m_noMatches->setDescription(tr("No matches for “%1”").arg(m_filteredSearch));
        next = m_noMatches;
    } else
        next = m_vm->isGroupedView() ? static_cast<QWidget*>(m_grouped) : m_table;
    updateViewModeButtons();
    if (m_stack->currentWidget() == next)
        return;
    const bool listSwitch = (next == m_grouped && m_stack->currentWidget() == m_table) ||
                            (next == m_table && m_stack->currentWidget() == m_grouped);
    m_stack->setCurrentWidget(next);
    if (listSwitch && !reduceMotion() && isVisible()) {
        auto* effect = new QGraphicsOpacityEffect(next);
        next->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", next);
        fade->setDuration(200);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setEasingCurve(QEasingCurve::InOutQuad);
        connect(fade, &QPropertyAnimation::finished, next,
                [next] { next->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void LocalPortsView::updateViewModeButtons()
{
    const bool grouped = m_vm->isGroupedView();
    m_flatButton->setChecked(!grouped);
    m_groupedButton->setChecked(grouped && !m_vm->groupsByService());
    m_serviceGroupedButton->setChecked(grouped && m_vm->groupsByService());
}

void LocalPortsView::updateSubtitle()
{
    if (m_vm->isPaused()) {
        m_subtitle->setText(tr("Paused"));
        return;
    }
    // The period the timer really runs with, so a stored 0 or -1 reads as the 3 s it means.
    const auto period = LocalPortsViewModel::refreshPeriod(
        m_preferences ? m_preferences->storedRefreshInterval() : std::nullopt);
    const auto seconds = static_cast<long long>(period.count() / 1000);
    m_subtitle->setText(tr("Refreshing every %L1s").arg(seconds));
}

void LocalPortsView::updatePauseButton()
{
    const bool paused = m_vm->isPaused();
    m_pauseButton->setIcon(symbolIcon(paused ? Symbol::play : Symbol::pause));
    m_pauseButton->setAccessibleName(paused ? tr("Resume auto-refresh") : tr("Pause auto-refresh"));
    m_pauseButton->setToolTip(m_pauseButton->accessibleName());
    m_pauseButton->setAccessibleDescription(paused ? tr("Resumes automatic port scanning")
                                                   : tr("Pauses automatic port scanning"));
}

void LocalPortsView::updateInspector()
{
    const bool open = m_detailVM->hasSubject();
    m_closeInspector->setVisible(open);
    m_inspector->setVisible(open);
    if (!open)
        return;
    ProcessDetailContent content;
    content.ports = m_detailVM->ports();
    if (const auto owner = m_detailVM->hiddenOwner()) {
        content.process.reset();
        content.owner = *owner;
        content.wholeOwner = m_detailVM->showsWholeOwner();
    } else if (const auto info = m_detailVM->processInfo()) {
        content.process = *info;
        // The socket table knows the owner of every socket, the process record does not.
        if (!content.process->user && !content.ports.empty())
            content.process->user = content.ports.front().user;
    } else {
        content.process = PortProcess{0, "\u2014", std::nullopt, std::nullopt};
    }
    content.exitedAt = m_detailVM->exitedAt();
    content.memoryBytes = m_detailVM->memoryBytes();
    content.cpuPercent = m_detailVM->cpuPercent();
    content.startDate = m_detailVM->startDate();
    content.resolvedHostnames = m_detailVM->resolvedHostnames();
    content.throughput = m_detailVM->throughput();
    content.identity = IdentityTexts::identityRows(content.ports);
    // Without the helper the scan sees only this network namespace: a container's own
    // sockets (its side of a published port) are not listed.
    const bool elevated = m_elevation && m_elevation->isElevated();
    if (!elevated && std::any_of(content.ports.begin(), content.ports.end(),
                                 [](const PortInfo& p) { return containerOf(p) != nullptr; }))
        content.identityNote = IdentityTexts::containerSocketsNote();
    m_inspector->setContent(content);
}

void LocalPortsView::setElevation(ElevationViewModel* elevation)
{
    if (m_elevation || !elevation || !elevation->isAvailable())
        return;
    m_elevation = elevation;
    m_elevationBar = new ElevationBar(elevation, m_contentArea->parentWidget());
    auto* column = static_cast<QVBoxLayout*>(m_contentArea->parentWidget()->layout());
    column->insertWidget(column->indexOf(m_contentArea), m_elevationBar);

    m_showAll = new QPushButton(tr("Show All Processes…"), m_notice);
    m_showAll->setObjectName(QStringLiteral("showAllProcessesButton"));
    m_showAll->setAccessibleDescription(
        tr("Asks for the administrator password, then lists every user's processes"));
    m_showAll->setFlat(true);
    static_cast<QHBoxLayout*>(m_notice->layout())->addWidget(m_showAll, 0, Qt::AlignVCenter);
    connect(m_showAll, &QPushButton::clicked, this, [this] {
        if (m_elevation)
            m_elevation->showAllProcesses();
    });
    connect(elevation, &ElevationViewModel::isAuthenticatingChanged, this,
            &LocalPortsView::updateNotice);
    connect(elevation, &ElevationViewModel::isElevatedChanged, this,
            &LocalPortsView::updateInspector);
    updateNotice();
}

void LocalPortsView::updateNotice()
{
    const qint64 count = m_vm->otherUsersPortCount();
    const bool shown = count > 0 && !m_vm->errorMessage();
    if (shown) {
        // With the helper at hand the button says what shows them; the terminal is the
        // way without it.
        m_noticeText->setText(m_showAll
                                  ? SocketOwnerTexts::otherUsersNotice(count)
                                  : SocketOwnerTexts::otherUsersNotice(count) + QLatin1Char(' ') +
                                        SocketOwnerTexts::administratorHint());
    }
    if (m_showAll)
        m_showAll->setEnabled(m_elevation && !m_elevation->isAuthenticating());
    m_notice->setVisible(shown);
}

void LocalPortsView::updateToast()
{
    const auto message = m_vm->toastMessage();
    if (!message) {
        m_toastTimer->stop();
        m_toast->dismiss(reduceMotion());
        return;
    }
    m_toast->setMessage(*message, false);
    m_toast->present(reduceMotion());
    m_toastTimer->start();
}

std::optional<QuitSubject> LocalPortsView::quitSubject(std::optional<qint32> pid) const
{
    if (!pid)
        return std::nullopt;
    const std::vector<PortInfo> records = m_vm->portsForProcess(*pid);
    QuitSubject subject{*pid, alertName(records), {}};
    for (const PortInfo& p : records)
        subject.ports.push_back(p.port);
    return subject;
}

std::optional<QuitSubject> LocalPortsView::pendingQuitSubject() const
{
    std::optional<QuitSubject> subject = quitSubject(m_vm->pendingKillPID());
    if (!subject)
        return subject;
    subject->guidance = m_vm->pendingQuitGuidance().value_or(QuitGuidance());
    subject->restartSetting = m_vm->pendingRestartSetting();
    subject->canStopService = m_vm->canStopServices();
    subject->canStopContainer = m_vm->canStopContainers();
    return subject;
}

void LocalPortsView::bindQuitFlow()
{
    // The view model holds which pid each dialog asks about (another window may share it);
    // the flow shows it, and gives the user's answer to the view model.
    connect(m_vm, &LocalPortsViewModel::pendingKillPIDChanged, this,
            [this] { m_quitFlow->setPendingQuit(pendingQuitSubject()); });
    // The service's Restart= arrives after the question opened: the open dialog says it.
    connect(m_vm, &LocalPortsViewModel::pendingQuitGuidanceChanged, this,
            [this] { m_quitFlow->setPendingQuit(pendingQuitSubject()); });
    connect(m_vm, &LocalPortsViewModel::pendingForceQuitPIDChanged, this,
            [this] { m_quitFlow->setPendingForceQuit(quitSubject(m_vm->pendingForceQuitPID())); });
}

void LocalPortsView::onSelectedPortChanged(const QString& id)
{
    m_selectedPortID = id;
    if (id.isEmpty())
        return; // a row that went keeps the inspector on what it showed
    m_followedRow.clear();
    if (m_vm->showsInspector())
        m_detailVM->inspectRow(stdString(id));
}

void LocalPortsView::onDetailSubjectChanged()
{
    // Only a process is the shared selection; sockets without one are this screen's.
    m_vm->setSelectedProcessPID(m_detailVM->hiddenOwner() ? std::nullopt
                                                          : m_detailVM->selectedPID());
    const QString row = qs(m_detailVM->subjectRowID());
    if (!row.isEmpty() && row != m_selectedPortID) {
        m_followedRow = row;
        selectFollowedRow();
    }
}

void LocalPortsView::selectFollowedRow()
{
    // Rows still on their way to the table would be selected where the old ones stand, and
    // the row may still be listed as closed from an earlier refresh (never selectable).
    PortTableModel* model = m_table->model();
    const int row = m_followedRow.isEmpty() ? -1 : model->rowOfId(stdString(m_followedRow));
    if (row < 0 || model->isUpdating() || model->isClosedRow(row))
        return;
    m_table->setSelectedId(std::exchange(m_followedRow, QString()));
}

void LocalPortsView::onFilteredPortsChanged()
{
    const bool sameSearch = m_vm->searchText() == m_tableSearch;
    m_tableSearch = m_vm->searchText();
    m_table->setPorts(m_vm->filteredPortsShared(), sameSearch);
}

void LocalPortsView::closeInspector()
{
    m_followedRow.clear();
    m_detailVM->clearSubject();
}

void LocalPortsView::deleteSelected()
{
    // A row whose process cannot be seen is refused by the view model, which says why.
    if (!m_selectedPortID.isEmpty())
        m_vm->requestQuit(m_selectedPortID);
}

} // namespace wharvel
