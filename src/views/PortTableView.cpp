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

// Column fitting: the share of the width a column wants.
enum class Fit
{
    content, // port, state, user: exactly what the contents need
    shared,  // process and addresses: what is left, in proportion to their contents
};

Fit fitOf(int column)
{
    switch (column) {
    case PortTableModel::processColumn:
    case PortTableModel::localAddressColumn:
    case PortTableModel::remoteAddressColumn:
        return Fit::shared;
    default:
        return Fit::content;
    }
}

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

PortTableView::PortTableView(QuitActions quitActions, PortsForProcess portsForProcess,
                             QWidget* parent)
    : QWidget(parent), m_portsForProcess(std::move(portsForProcess)),
      m_quitFlow(new ProcessQuitFlow(this, std::move(quitActions))),
      m_table(new StableSelectionTable(this)), m_model(new PortTableModel(this)),
      m_fitTimer(new QTimer(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    m_table->setObjectName(QStringLiteral("portTable"));
    m_table->setAccessibleName(tr("Open ports"));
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
    header->setMinimumSectionSize(header->fontMetrics().horizontalAdvance(QStringLiteral("Port")) +
                                  16);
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
    const PortInfo* record = m_model->portAt(row);
    if (!record || !record->process || m_model->isClosedRow(row))
        return;
    // The row names the process; the message lists every port it holds right now.
    QuitSubject subject{record->process->id, processDisplayName(record->process->name), {}};
    for (const PortInfo& p : m_portsForProcess(record->process->id))
        subject.ports.push_back(p.port);
    m_quitFlow->setPendingQuit(std::move(subject));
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

    // What each column needs: its header (with the sort indicator) and its contents, as
    // the delegates size them for the rows Qt samples (the visible ones, and a hundred
    // more: laying out the texts of a thousand rows per column took the GUI thread about
    // 80 ms on a long list, at every resize).
    const int columns = m_model->columnCount();
    std::vector<int> need(static_cast<std::size_t>(columns), 0);
    std::vector<int> least(static_cast<std::size_t>(columns), 0);
    for (int c = 0; c < columns; ++c) {
        if (header->isSectionHidden(c))
            continue;
        const int headerNeed = header->sectionSizeHint(c);
        const QAbstractItemView* view = m_table;
        int contentNeed = m_model->rowCount() > 0 ? view->sizeHintForColumn(c) : 0;
        if (c == PortTableModel::stateColumn) {
            // Every state's name, so the column does not change when a new state shows up.
            const int text = [&] {
                int widest = 0;
                for (SocketState s : allSocketStates)
                    widest = std::max(widest, m_table->fontMetrics().horizontalAdvance(
                                                  PortTableModel::stateText(s)));
                return widest;
            }();
            const int margin =
                (m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) +
                 1) *
                2;
            contentNeed = std::max(contentNeed, text + m_table->iconSize().width() + 3 * margin);
        }
        if (c == PortTableModel::portColumn) {
            const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            const QFontMetrics digits(fixed);
            const QFontMetrics small(PortCellDelegate::protocolFont(m_table->font()));
            contentNeed =
                std::max(contentNeed, digits.horizontalAdvance(QStringLiteral("65535")) +
                                          PortCellDelegate::protocolGap +
                                          small.horizontalAdvance(QStringLiteral("UDP")) + 10);
        }
        need[static_cast<std::size_t>(c)] = std::max(headerNeed, contentNeed);
        // A shared column may cut its header and cells (the addresses in the middle, with
        // the whole text as the tooltip) rather than push the table into scrolling.
        least[static_cast<std::size_t>(c)] = header->minimumSectionSize();
        // The process name is what most rows are looked at for: it keeps room for a short
        // name while the addresses give way.
        if (c == PortTableModel::processColumn)
            least[static_cast<std::size_t>(c)] =
                std::max(header->minimumSectionSize(),
                         std::min(need[static_cast<std::size_t>(c)],
                                  m_table->iconSize().width() + 20 +
                                      8 * m_table->fontMetrics().averageCharWidth()));
    }

    int fixedTotal = 0;
    std::vector<int> shared;
    for (int c = 0; c < columns; ++c) {
        if (header->isSectionHidden(c))
            continue;
        const auto i = static_cast<std::size_t>(c);
        if (m_userSized.contains(c)) {
            fixedTotal += header->sectionSize(c);
        } else if (fitOf(c) == Fit::content) {
            header->resizeSection(c, need[i]);
            fixedTotal += need[i];
        } else {
            shared.push_back(c);
        }
    }
    if (shared.empty())
        return;
    const int rest = available - fixedTotal;
    long long wanted = 0;
    long long leastTotal = 0;
    for (int c : shared) {
        wanted += need[static_cast<std::size_t>(c)];
        leastTotal += least[static_cast<std::size_t>(c)];
    }
    if (rest < leastTotal) {
        // Not even that: every shared column down to the smallest a section may be.
        leastTotal = 0;
        for (int c : shared) {
            least[static_cast<std::size_t>(c)] = header->minimumSectionSize();
            leastTotal += header->minimumSectionSize();
        }
    }
    std::vector<int> widths;
    if (rest >= wanted) {
        // Room to spare: each grows in proportion to what it shows.
        for (int c : shared)
            widths.push_back(static_cast<int>(need[static_cast<std::size_t>(c)] +
                                              (rest - wanted) * need[static_cast<std::size_t>(c)] /
                                                  std::max<long long>(1, wanted)));
    } else if (rest > leastTotal) {
        // Too little: each gives up in proportion to what it could give.
        const long long slack = wanted - leastTotal;
        for (int c : shared) {
            const auto i = static_cast<std::size_t>(c);
            widths.push_back(
                static_cast<int>(least[i] + (rest - leastTotal) * (need[i] - least[i]) /
                                                std::max<long long>(1, slack)));
        }
    } else {
        for (int c : shared)
            widths.push_back(least[static_cast<std::size_t>(c)]);
    }
    // Rounding leaves a pixel or two: the last shared column in view takes them.
    int sum = 0;
    for (int w : widths)
        sum += w;
    if (rest > leastTotal && sum < rest)
        widths.back() += rest - sum;
    for (std::size_t k = 0; k < shared.size(); ++k)
        header->resizeSection(shared[k], widths[k]);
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
