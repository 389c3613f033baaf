// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/PortTableView.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

#include "models/ConnectionClosability.h"
#include "viewmodels/ProcessDisplayName.h"
#include "viewmodels/SocketOwnerTexts.h"
#include "views/ColumnFit.h"
#include "views/ColumnState.h"
#include "views/Contrast.h"
#include "views/Icons.h"
#include "views/PortTableModel.h"
#include "views/ViewText.h"
#include "views/widgets/AddressDelegate.h"
#include "views/widgets/ElidingHeader.h"
#include "views/widgets/PortCellDelegate.h"
#include "views/widgets/StableSelectionTable.h"

namespace wharvel {

namespace {

QString cellText(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return out;
}

} // namespace

PortTableView::PortTableView(QuitRequest requestQuit, QWidget* parent)
    : QWidget(parent), m_requestQuit(std::move(requestQuit)),
      m_table(new StableSelectionTable(this)), m_model(new PortTableModel(this)),
      m_fitTimer(new QTimer(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    m_table->setObjectName(QStringLiteral("portTable"));
    m_table->setAccessibleName(tr("Open ports"));
    {
        // As the table's own header is set up: clicking a title sorts.
        auto* titles = new ElidingHeader(Qt::Horizontal, m_table);
        titles->setSectionsClickable(true);
        m_table->setHorizontalHeader(titles);
    }
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next area of the window instead of walking its cells.
    m_table->setTabKeyNavigation(false);
    m_table->setAlternatingRowColors(true);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setIconSize(QSize(16, 16));
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 10);
    m_table->setItemDelegateForColumn(PortTableModel::portColumn, new PortCellDelegate(m_table));
    for (int c : {PortTableModel::localAddressColumn, PortTableModel::remoteAddressColumn})
        m_table->setItemDelegateForColumn(c, new AddressDelegate(m_table));
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    QHeaderView* header = m_table->horizontalHeader();
    // Narrow enough for a state column of just its coloured dot, or a process column of just
    // its icon, when the addresses need the room.
    header->setMinimumSectionSize(m_table->iconSize().width() + 12);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setResizeContentsPrecision(100);
    header->setSectionsMovable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int c = 0; c < m_model->columnCount(); ++c)
        header->setSectionHidden(c, PortTableModel::isHiddenByDefault(c));
    header->setSortIndicator(PortTableModel::portColumn, Qt::AscendingOrder);
    m_table->setSortingEnabled(true);
    // "Remote Address" does not sort: put the indicator back where the model's sort is.
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this, header](int column, Qt::SortOrder) {
                if (PortTableModel::isSortable(column)) {
                    Q_EMIT columnStateChanged();
                    return;
                }
                const auto& first = m_model->sortOrder().front();
                QSignalBlocker block(header);
                header->setSortIndicator(first.column, first.order);
            });
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int) {
        // Only a drag by the user: fitting resizes with m_fitting set.
        if (m_fitting)
            return;
        m_userSized.insert(column);
        Q_EMIT columnStateChanged();
    });
    connect(header, &QHeaderView::sectionMoved, this, [this] { Q_EMIT columnStateChanged(); });
    connect(header, &QWidget::customContextMenuRequested, this, &PortTableView::showHeaderMenu);

    // Fitting waits for the layout to settle: a resize comes with the scroll bars' own.
    m_fitTimer->setSingleShot(true);
    m_fitTimer->setInterval(0);
    connect(m_fitTimer, &QTimer::timeout, this, &PortTableView::fitColumns);
    m_table->viewport()->installEventFilter(this);

    m_copyAction = new QAction(tr("Copy"), this);
    m_copyAction->setShortcut(QKeySequence::Copy);
    m_copyAction->setShortcutContext(Qt::WidgetShortcut);
    connect(m_copyAction, &QAction::triggered, this, [this] {
        const QString text = selectedRowsText();
        if (!text.isEmpty())
            QGuiApplication::clipboard()->setText(text);
    });
    m_table->addAction(m_copyAction);

    connect(m_table, &QWidget::customContextMenuRequested, this, &PortTableView::showContextMenu);
    // Rows moving or a reset that restores the same rows are no change of selection.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_restoring)
            announceSelection();
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!m_restoring)
            announceSelection();
    });
    // A reset loses the selection and the scroll position; bring both back by id.
    connect(m_model, &PortTableModel::aboutToReplaceRows, this, [this] {
        m_savedSelection = selectedIds();
        const QModelIndex current = m_table->currentIndex();
        m_savedCurrent =
            current.isValid() ? current.data(PortTableModel::idRole).toString() : QString();
        m_savedScroll = m_table->verticalScrollBar()->value();
        m_restoring = true;
    });
    connect(m_model, &PortTableModel::rowsReplaced, this, [this] {
        restoreSelection();
        m_table->verticalScrollBar()->setValue(m_savedScroll);
        m_restoring = false;
        announceSelection();
    });
    connect(m_model, &PortTableModel::rowsApplied, this, [this] {
        // The first rows tell what the columns need; later refreshes leave the widths be.
        if (!m_fittedWithRows && m_model->rowCount() > 0) {
            m_fittedWithRows = true;
            scheduleFit();
        }
    });
}

void PortTableView::restoreSelection()
{
    if (m_savedSelection.isEmpty())
        return;
    // One pass over the rows, however many were selected (Ctrl+A on a long list).
    std::unordered_set<std::string> wanted;
    for (const QString& id : std::as_const(m_savedSelection))
        wanted.insert(stdString(id));
    const std::string current = stdString(m_savedCurrent);
    QItemSelection selection;
    int runStart = -1;
    int currentRow = -1;
    const int rows = m_model->rowCount();
    const int lastColumn = m_model->columnCount() - 1;
    for (int row = 0; row <= rows; ++row) {
        const PortInfo* record = m_model->portAt(row);
        const bool selected = record && wanted.count(m_model->idAt(row)) > 0;
        if (record && !current.empty() && m_model->idAt(row) == current)
            currentRow = row;
        if (selected && runStart < 0)
            runStart = row;
        if (!selected && runStart >= 0) {
            selection.select(m_model->index(runStart, 0), m_model->index(row - 1, lastColumn));
            runStart = -1;
        }
    }
    QItemSelectionModel* model = m_table->selectionModel();
    if (currentRow >= 0)
        model->setCurrentIndex(m_model->index(currentRow, 0), QItemSelectionModel::NoUpdate);
    model->select(selection, QItemSelectionModel::ClearAndSelect);
}

void PortTableView::announceSelection()
{
    const QString id = selectedId();
    if (id == m_announcedSelection)
        return;
    m_announcedSelection = id;
    Q_EMIT selectionChanged(id);
}

void PortTableView::setPorts(std::vector<PortInfo> ports, bool markChanges)
{
    setPorts(std::make_shared<const std::vector<PortInfo>>(std::move(ports)), markChanges);
}

void PortTableView::setPorts(std::shared_ptr<const std::vector<PortInfo>> ports, bool markChanges)
{
    m_model->setPorts(std::move(ports), markChanges);
}

QString PortTableView::selectedId() const
{
    QItemSelectionModel* selection = m_table->selectionModel();
    const QModelIndex current = m_table->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row()))
        return current.data(PortTableModel::idRole).toString();
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? QString() : rows.first().data(PortTableModel::idRole).toString();
}

QStringList PortTableView::selectedIds() const
{
    QModelIndexList rows = m_table->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList ids;
    ids.reserve(rows.size());
    for (const QModelIndex& index : std::as_const(rows))
        ids.append(index.data(PortTableModel::idRole).toString());
    return ids;
}

void PortTableView::setSelectedId(const QString& id)
{
    if (id == selectedId() && m_table->selectionModel()->selectedRows().size() <= 1)
        return;
    const int row = id.isEmpty() ? -1 : m_model->rowOfId(stdString(id));
    if (row < 0) {
        m_table->clearSelection();
        return;
    }
    m_table->selectionModel()->setCurrentIndex(
        m_model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_table->scrollTo(m_model->index(row, 0));
}

QString PortTableView::selectedRowsText() const
{
    QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const QHeaderView* header = m_table->horizontalHeader();
    std::vector<int> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns.push_back(logical);
    }
    QStringList line;
    for (int column : columns) {
        line.append(
            cellText(m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()));
        if (column == PortTableModel::portColumn)
            line.append(tr("Protocol"));
    }
    QString text = line.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const QModelIndex& row : std::as_const(rows)) {
        line.clear();
        for (int column : columns) {
            const QModelIndex cell = m_model->index(row.row(), column);
            line.append(cellText(cell.data(PortTableModel::plainTextRole).toString()));
            if (column == PortTableModel::portColumn)
                line.append(cell.data(PortTableModel::protocolRole).toString());
        }
        text += line.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

QMenu* PortTableView::makeContextMenu(const QString& id, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const int row = id.isEmpty() ? -1 : m_model->rowOfId(stdString(id));
    const PortInfo* record = m_model->portAt(row);
    if (!record)
        return menu;
    QAction* quit = menu->addAction(symbolIcon(Symbol::quit), KillDialogs::quitCommandText());
    menu->addSeparator();
    menu->addAction(m_copyAction);
    if (m_model->isClosedRow(row)) {
        // The socket is gone; its process may be too, or may be another one by now.
        quit->setEnabled(false);
        quit->setToolTip(tr("This socket has closed"));
        quit->setStatusTip(quit->toolTip());
        menu->setToolTipsVisible(true);
        return menu;
    }
    if (!record->process) {
        // Offered but disabled, so the menu itself says why this row cannot be quit.
        quit->setEnabled(false);
        quit->setToolTip(SocketOwnerTexts().quitRefusal(SocketOwner::of(*record)));
        quit->setStatusTip(quit->toolTip());
        menu->setToolTipsVisible(true);
        addCloseConnectionItem(menu, *record);
        return menu;
    }
    connect(quit, &QAction::triggered, this, [this, id] { requestQuit(id); });
    addCloseConnectionItem(menu, *record);
    return menu;
}

void PortTableView::addCloseConnectionItem(QMenu* menu, const PortInfo& record)
{
    // Only connections: a listener or a UDP socket has nothing to offer here.
    if (!m_connectionActions.close || !isClosableConnection(record))
        return;
    QAction* close = menu->addAction(tr("Close Connection…"));
    if (const std::optional<QString> reason = m_connectionActions.blocker(record)) {
        close->setEnabled(false);
        close->setToolTip(*reason);
        close->setStatusTip(*reason);
        menu->setToolTipsVisible(true);
        return;
    }
    connect(close, &QAction::triggered, this,
            [this, record] { confirmCloseConnection(this, record, m_connectionActions); });
}

void PortTableView::setConnectionActions(ConnectionActions actions)
{
    m_connectionActions = std::move(actions);
}

void PortTableView::showContextMenu(const QPoint& pos)
{
    const QModelIndex at = m_table->indexAt(pos);
    const QString id = at.isValid() ? at.data(PortTableModel::idRole).toString() : selectedId();
    // A right click outside the selection selects the clicked row, as file managers do, so
    // "Copy" copies what the menu was opened on.
    if (at.isValid() && !m_table->selectionModel()->isRowSelected(at.row()) &&
        m_model->flags(at) & Qt::ItemIsSelectable)
        setSelectedId(id);
    QMenu* menu = makeContextMenu(id, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(m_table->viewport()->mapToGlobal(pos));
}

QMenu* PortTableView::makeHeaderMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setTitle(tr("Columns"));
    QHeaderView* header = m_table->horizontalHeader();
    int visibleCount = 0;
    for (int c = 0; c < m_model->columnCount(); ++c)
        visibleCount += header->isSectionHidden(c) ? 0 : 1;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        QAction* item =
            menu->addAction(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        item->setCheckable(true);
        item->setChecked(!header->isSectionHidden(c));
        // The last shown column stays: a table without columns could not bring any back.
        item->setEnabled(header->isSectionHidden(c) || visibleCount > 1);
        connect(item, &QAction::toggled, this, [this, c](bool on) { setColumnHidden(c, !on); });
    }
    menu->addSeparator();
    QAction* reset = menu->addAction(tr("Fit Columns to Window"));
    connect(reset, &QAction::triggered, this, &PortTableView::resetColumnWidths);
    return menu;
}

void PortTableView::showHeaderMenu(const QPoint& pos)
{
    QMenu* menu = makeHeaderMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_table->horizontalHeader()->mapToGlobal(pos));
}

void PortTableView::setColumnHidden(int column, bool hidden)
{
    QHeaderView* header = m_table->horizontalHeader();
    if (column < 0 || column >= header->count() || header->isSectionHidden(column) == hidden)
        return;
    header->setSectionHidden(column, hidden);
    fitColumns();
    Q_EMIT columnStateChanged();
}

void PortTableView::requestQuit(const QString& id)
{
    const int row = m_model->rowOfId(stdString(id));
    // A closed row's socket is gone; its id may name nothing the screen still lists.
    if (m_model->portAt(row) && !m_model->isClosedRow(row) && m_requestQuit)
        m_requestQuit(id);
}

bool PortTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        scheduleFit();
    return QWidget::eventFilter(watched, event);
}

void PortTableView::scheduleFit()
{
    if (!m_fitTimer->isActive())
        m_fitTimer->start();
}

void PortTableView::resetColumnWidths()
{
    m_userSized.clear();
    fitColumns();
    Q_EMIT columnStateChanged();
}

void PortTableView::fitColumns()
{
    if (m_fitting)
        return;
    QScopedValueRollback<bool> guard(m_fitting, true);
    QHeaderView* header = m_table->horizontalHeader();
    ColumnFit fit;
    fit.available = m_table->viewport()->width();
    if (fit.available <= 0)
        return;
    fit.smallest = header->minimumSectionSize();

    // A cell's text is laid out inside these margins on either side (QCommonStyle).
    const int margin =
        (m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1) * 2;
    const QFontMetrics fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const int icon = m_table->iconSize().width();

    // What each column needs: its header (with the sort indicator) and its contents, as
    // the delegates size them for the rows Qt samples (the visible ones, and a hundred
    // more: laying out the texts of a thousand rows per column took the GUI thread about
    // 80 ms on a long list, at every resize).
    const int columns = m_model->columnCount();
    fit.columns.resize(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        ColumnFit::Column& column = fit.columns[static_cast<std::size_t>(c)];
        column.shown = !header->isSectionHidden(c);
        if (!column.shown)
            continue;
        if (m_userSized.contains(c)) {
            column.userWidth = header->sectionSize(c);
            continue;
        }
        const int headerNeed = header->sectionSizeHint(c);
        const QAbstractItemView* view = m_table;
        int contentNeed = m_model->rowCount() > 0 ? view->sizeHintForColumn(c) : 0;
        switch (c) {
        case PortTableModel::portColumn: {
            const QFontMetrics small(PortCellDelegate::protocolFont(m_table->font()));
            contentNeed =
                std::max(contentNeed, fixed.horizontalAdvance(QStringLiteral("65535")) +
                                          PortCellDelegate::protocolGap +
                                          small.horizontalAdvance(QStringLiteral("UDP")) + 10);
            break;
        }
        case PortTableModel::processColumn:
            // Down to its icon (the tooltip has the executable's path).
            column.shrink = ColumnFit::Shrink::toCompact;
            column.grows = true;
            column.compact = icon + 2 * margin;
            break;
        case PortTableModel::stateColumn: {
            // Every state's name, so the column does not change when a new state shows up.
            int widest = 0;
            for (SocketState s : allSocketStates)
                widest = std::max(
                    widest, m_table->fontMetrics().horizontalAdvance(PortTableModel::stateText(s)));
            contentNeed = std::max(contentNeed, widest + icon + 3 * margin);
            // The coloured dot still tells the state; the name is in the tooltip and is
            // read out by screen readers.
            column.shrink = ColumnFit::Shrink::toCompact;
            column.compact = icon + 3 * margin;
            break;
        }
        case PortTableModel::localAddressColumn:
        case PortTableModel::remoteAddressColumn: {
            // A header wider than the addresses under it is cut first; then the addresses,
            // in the middle (with the whole text as the tooltip), beyond IPv4's length: IPv6
            // addresses give way, IPv4 ones do not.
            const QString widestIpv4 = c == PortTableModel::localAddressColumn
                                           ? QStringLiteral("255.255.255.255")
                                           : QStringLiteral("255.255.255.255:65535");
            column.shrink = ColumnFit::Shrink::headerThenCompact;
            column.grows = true;
            column.compact = fixed.horizontalAdvance(widestIpv4) + margin + 2;
            break;
        }
        default:
            break;
        }
        column.need = std::max(headerNeed, contentNeed);
        column.contentNeed = contentNeed;
    }

    const std::vector<std::optional<int>> widths = fit.widths();
    for (int c = 0; c < columns; ++c) {
        if (const std::optional<int> width = widths[static_cast<std::size_t>(c)])
            header->resizeSection(c, *width);
    }
}

QByteArray PortTableView::saveColumnState() const
{
    const QHeaderView* header = m_table->horizontalHeader();
    ColumnState state;
    state.columnCount = m_model->columnCount();
    state.headerState = header->saveState();
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            state.hidden.append(c);
    }
    state.userSized = m_userSized.values();
    std::sort(state.userSized.begin(), state.userSized.end());
    state.sortColumn = header->sortIndicatorSection();
    state.sortOrder = header->sortIndicatorOrder();
    return state.toBytes();
}

bool PortTableView::restoreColumnState(const QByteArray& bytes)
{
    const std::optional<ColumnState> state = ColumnState::fromBytes(bytes);
    if (!state)
        return false;
    QHeaderView* header = m_table->horizontalHeader();
    const int columns = m_model->columnCount();
    // Saved by a build with other columns: the order and widths do not apply, but columns
    // keep their numbers (new ones come last), so what was hidden stays hidden.
    const bool sameColumns =
        state->columnCount == columns && header->restoreState(state->headerState);
    if (!sameColumns) {
        for (int c = 0; c < columns; ++c) {
            if (c < state->columnCount)
                header->setSectionHidden(c, state->hidden.contains(c));
        }
    }
    // Never a table without a column.
    bool anyShown = false;
    for (int c = 0; c < columns; ++c)
        anyShown = anyShown || !header->isSectionHidden(c);
    if (!anyShown)
        header->setSectionHidden(PortTableModel::portColumn, false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    m_userSized.clear();
    for (int c : std::as_const(state->userSized)) {
        if (c >= 0 && c < columns && sameColumns)
            m_userSized.insert(c);
    }
    if (PortTableModel::isSortable(state->sortColumn) && state->sortColumn < columns) {
        QSignalBlocker block(header);
        header->setSortIndicator(state->sortColumn, state->sortOrder);
        m_model->sort(state->sortColumn, state->sortOrder);
    } else {
        const auto& first = m_model->sortOrder().front();
        QSignalBlocker block(header);
        header->setSortIndicator(first.column, first.order);
    }
    fitColumns();
    return true;
}

} // namespace wharvel
