// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/PortTableView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QIODevice>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

#include "viewmodels/SocketOwnerTexts.h"
#include "views/Icons.h"
#include "views/PortTableModel.h"
#include "views/ViewText.h"

namespace wharvel {

namespace {

// What a cell's text is drawn on: the model's background, else the row's base colour.
QColor cellBackground(const QStyleOptionViewItem& option)
{
    if (option.backgroundBrush.style() != Qt::NoBrush)
        return option.backgroundBrush.color();
    return option.palette.color(option.features & QStyleOptionViewItem::Alternate
                                    ? QPalette::AlternateBase
                                    : QPalette::Base);
}

// "8080" followed, 6 pixels on, by "TCP" in a smaller, fainter font.
class PortCellDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int protocolGap = 6;

    static QFont protocolFont(const QFont& base)
    {
        QFont small = base;
        small.setPointSizeF(qMax(6.0, small.pointSizeF() * 0.8));
        return small;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString number = opt.text;
        opt.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const QRect textRect =
            style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, -2, 0);
        painter->save();
        const bool selected = opt.state & QStyle::State_Selected;
        QColor ink = selected ? opt.palette.color(QPalette::HighlightedText)
                              : opt.palette.color(QPalette::Text);
        // The model's own colour (a closed row's) wins over the palette's.
        if (!selected && index.data(Qt::ForegroundRole).canConvert<QBrush>() &&
            index.data(Qt::ForegroundRole).isValid())
            ink = index.data(Qt::ForegroundRole).value<QBrush>().color();
        painter->setFont(opt.font);
        painter->setPen(ink);
        QRect numberRect = textRect;
        painter->drawText(numberRect, Qt::AlignVCenter | Qt::AlignLeft, number, &numberRect);
        painter->setFont(protocolFont(opt.font));
        painter->setPen(selected ? ink : secondaryTextColor(ink, cellBackground(opt)));
        painter->drawText(textRect.adjusted(numberRect.width() + protocolGap, 0, 0, 0),
                          Qt::AlignVCenter | Qt::AlignLeft,
                          index.data(PortTableModel::protocolRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QFontMetrics small(protocolFont(option.font));
        size.rwidth() += protocolGap + small.horizontalAdvance(QStringLiteral("UDP")) + 4;
        return size;
    }
};

// Addresses keep both ends visible when cut: "fe80::1…%eth0", not "fe80::1c2…".
class AddressDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideMiddle;
    }
};

// A title wider than its column reads "Local Add…" rather than a clipped middle ("ocal
// Addres"): this Qt's styles draw header labels without eliding them. Only the painted text is
// cut; the sizes the fitting asks for still come from the whole title.
class ElidingHeader final : public QHeaderView
{
public:
    using QHeaderView::QHeaderView;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        QScopedValueRollback<int> painting(m_paintedWidth, rect.width());
        QHeaderView::paintSection(painter, rect, logicalIndex);
    }

    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        if (m_paintedWidth < 0)
            return;
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, option, this);
        int room = m_paintedWidth - 2 * margin;
        if (option->sortIndicator != QStyleOptionHeader::None)
            room -= style()->pixelMetric(QStyle::PM_HeaderMarkSize, option, this) + margin;
        option->text =
            option->fontMetrics.elidedText(option->text, Qt::ElideRight, std::max(room, 0));
    }

private:
    mutable int m_paintedWidth = -1;
};

// A table whose selection never jumps to a neighbour: when the current row goes away, Qt
// would make the next row current and select it, which would show another process in the
// inspector.
class StableSelectionTable final : public QTableView
{
public:
    using QTableView::QTableView;

protected:
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override
    {
        const QModelIndex current = currentIndex();
        if (current.isValid() && current.row() >= start && current.row() <= end)
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        QTableView::rowsAboutToBeRemoved(parent, start, end);
    }
};

QString cellText(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return out;
}

constexpr quint32 columnStateMagic = 0x57'43'4f'4c; // "WCOL"
constexpr quint32 columnStateVersion = 1;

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
    if (!m_connectionActions.close || record.transportProtocol != TransportProtocol::tcp ||
        !record.remotePort || record.state == SocketState::listen)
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
    const int available = m_table->viewport()->width();
    if (available <= 0)
        return;

    // A cell's text is laid out inside these margins on either side (QCommonStyle).
    const int margin =
        (m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1) * 2;
    const QFontMetrics fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    // What each column needs: its header (with the sort indicator) and its contents, as
    // the delegates size them for the rows Qt samples (the visible ones, and a hundred
    // more: laying out the texts of a thousand rows per column took the GUI thread about
    // 80 ms on a long list, at every resize).
    const int columns = m_model->columnCount();
    const auto at = [](int c) { return static_cast<std::size_t>(c); };
    std::vector<int> need(at(columns), 0);
    // How far a column gives way when the table is too narrow, in two steps: first the
    // process and the state (down to the process's icon and the state's dot), while the
    // addresses keep their whole text (their headers may be cut); then the addresses, but
    // not below what a whole IPv4 address (with the peer's port) needs, so "127.0.0.1"
    // never reads "127…0.1".
    std::vector<int> headerFloor(at(columns), 0); // before all that: headers may be cut
    std::vector<int> firstFloor(at(columns), 0);
    std::vector<int> secondFloor(at(columns), 0);
    for (int c = 0; c < columns; ++c) {
        if (header->isSectionHidden(c))
            continue;
        const int headerNeed = header->sectionSizeHint(c);
        const QAbstractItemView* view = m_table;
        int contentNeed = m_model->rowCount() > 0 ? view->sizeHintForColumn(c) : 0;
        if (c == PortTableModel::stateColumn) {
            // Every state's name, so the column does not change when a new state shows up.
            int widest = 0;
            for (SocketState s : allSocketStates)
                widest = std::max(
                    widest, m_table->fontMetrics().horizontalAdvance(PortTableModel::stateText(s)));
            contentNeed = std::max(contentNeed, widest + m_table->iconSize().width() + 3 * margin);
        }
        if (c == PortTableModel::portColumn) {
            const QFontMetrics small(PortCellDelegate::protocolFont(m_table->font()));
            contentNeed =
                std::max(contentNeed, fixed.horizontalAdvance(QStringLiteral("65535")) +
                                          PortCellDelegate::protocolGap +
                                          small.horizontalAdvance(QStringLiteral("UDP")) + 10);
        }
        need[at(c)] = std::max(headerNeed, contentNeed);
        const int smallest = header->minimumSectionSize();
        headerFloor[at(c)] = need[at(c)];
        switch (c) {
        case PortTableModel::processColumn:
            // Down to its icon (the tooltip has the executable's path).
            firstFloor[at(c)] =
                std::max(smallest, std::min(need[at(c)], m_table->iconSize().width() + 2 * margin));
            secondFloor[at(c)] = firstFloor[at(c)];
            break;
        case PortTableModel::stateColumn:
            // The coloured dot still tells the state; the name is in the tooltip and is
            // read out by screen readers.
            firstFloor[at(c)] =
                std::max(smallest, std::min(need[at(c)], m_table->iconSize().width() + 3 * margin));
            secondFloor[at(c)] = firstFloor[at(c)];
            break;
        case PortTableModel::localAddressColumn:
        case PortTableModel::remoteAddressColumn: {
            // Cut in the middle (with the whole text as the tooltip) beyond IPv4's length:
            // IPv6 addresses give way, IPv4 ones do not.
            const QString widestIpv4 = c == PortTableModel::localAddressColumn
                                           ? QStringLiteral("255.255.255.255")
                                           : QStringLiteral("255.255.255.255:65535");
            // A header wider than the addresses under it is cut first.
            headerFloor[at(c)] = std::max(smallest, std::min(need[at(c)], contentNeed));
            firstFloor[at(c)] = headerFloor[at(c)];
            secondFloor[at(c)] = std::max(
                smallest, std::min(contentNeed, fixed.horizontalAdvance(widestIpv4) + margin + 2));
            break;
        }
        default:
            firstFloor[at(c)] = secondFloor[at(c)] = need[at(c)];
            break;
        }
    }

    // Port, user and the columns the user sized keep their width; the others share the
    // rest.
    int fixedTotal = 0;
    std::vector<int> flexible;
    for (int c = 0; c < columns; ++c) {
        if (header->isSectionHidden(c))
            continue;
        if (m_userSized.contains(c)) {
            fixedTotal += header->sectionSize(c);
        } else if (c == PortTableModel::processColumn || c == PortTableModel::stateColumn ||
                   c == PortTableModel::localAddressColumn ||
                   c == PortTableModel::remoteAddressColumn) {
            flexible.push_back(c);
        } else {
            header->resizeSection(c, need[at(c)]);
            fixedTotal += need[at(c)];
        }
    }
    if (flexible.empty())
        return;
    const long long rest = available - fixedTotal;
    const auto sumOf = [&](const std::vector<int>& widths) {
        long long sum = 0;
        for (int c : flexible)
            sum += widths[at(c)];
        return sum;
    };
    std::vector<int> widths(at(columns), 0);
    const long long wanted = sumOf(need);
    if (rest >= wanted) {
        // Room to spare: process and addresses grow in proportion to what they show.
        long long sharedNeed = 0;
        for (int c : flexible) {
            if (c != PortTableModel::stateColumn)
                sharedNeed += need[at(c)];
        }
        for (int c : flexible) {
            widths[at(c)] = need[at(c)];
            if (c != PortTableModel::stateColumn && sharedNeed > 0)
                widths[at(c)] += static_cast<int>((rest - wanted) * need[at(c)] / sharedNeed);
        }
    } else {
        // Too little: each step takes what it may from the widths of the step before, in
        // proportion to what each column can give; the last step leaves only the header's
        // smallest section.
        std::vector<int> smallestFloor(at(columns), header->minimumSectionSize());
        const std::vector<int>* steps[] = {&need, &headerFloor, &firstFloor, &secondFloor,
                                           &smallestFloor};
        bool placed = false;
        for (std::size_t step = 1; step < std::size(steps) && !placed; ++step) {
            const std::vector<int>& from = *steps[step - 1];
            const std::vector<int>& floor = *steps[step];
            const long long floorTotal = sumOf(floor);
            if (rest < floorTotal)
                continue;
            const long long slack = sumOf(from) - floorTotal;
            for (int c : flexible) {
                widths[at(c)] =
                    floor[at(c)] +
                    static_cast<int>(
                        slack > 0 ? (rest - floorTotal) * (from[at(c)] - floor[at(c)]) / slack : 0);
            }
            placed = true;
        }
        if (!placed) {
            for (int c : flexible)
                widths[at(c)] = header->minimumSectionSize();
        }
    }
    // Rounding leaves a pixel or two: the last shared column in view takes them.
    int sum = 0;
    for (int c : flexible)
        sum += widths[at(c)];
    if (sum < rest)
        widths[at(flexible.back())] += static_cast<int>(rest - sum);
    for (int c : flexible)
        header->resizeSection(c, widths[at(c)]);
}

QByteArray PortTableView::saveColumnState() const
{
    const QHeaderView* header = m_table->horizontalHeader();
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    QList<int> hidden;
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            hidden.append(c);
    }
    QList<int> userSized = m_userSized.values();
    std::sort(userSized.begin(), userSized.end());
    out << columnStateMagic << columnStateVersion << qint32(m_model->columnCount())
        << header->saveState() << hidden << userSized << qint32(header->sortIndicatorSection())
        << qint32(header->sortIndicatorOrder());
    return bytes;
}

bool PortTableView::restoreColumnState(const QByteArray& state)
{
    QDataStream in(state);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint32 version = 0;
    qint32 columnCount = 0;
    QByteArray headerState;
    QList<int> hidden;
    QList<int> userSized;
    qint32 sortColumn = -1;
    qint32 sortOrder = 0;
    in >> magic >> version >> columnCount >> headerState >> hidden >> userSized >> sortColumn >>
        sortOrder;
    if (in.status() != QDataStream::Ok || magic != columnStateMagic ||
        version != columnStateVersion)
        return false;
    QHeaderView* header = m_table->horizontalHeader();
    const int columns = m_model->columnCount();
    // Saved by a build with other columns: the order and widths do not apply, but columns
    // keep their numbers (new ones come last), so what was hidden stays hidden.
    const bool sameColumns = columnCount == columns && header->restoreState(headerState);
    if (!sameColumns) {
        for (int c = 0; c < columns; ++c) {
            if (c < columnCount)
                header->setSectionHidden(c, hidden.contains(c));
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
    for (int c : std::as_const(userSized)) {
        if (c >= 0 && c < columns && sameColumns)
            m_userSized.insert(c);
    }
    if (PortTableModel::isSortable(sortColumn) && sortColumn < columns) {
        const auto order =
            sortOrder == Qt::DescendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        QSignalBlocker block(header);
        header->setSortIndicator(sortColumn, order);
        m_model->sort(sortColumn, order);
    } else {
        const auto& first = m_model->sortOrder().front();
        QSignalBlocker block(header);
        header->setSortIndicator(first.column, first.order);
    }
    fitColumns();
    return true;
}

} // namespace wharvel
