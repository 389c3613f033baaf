#include "views/PortTableView.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "viewmodels/SocketOwnerTexts.h"
#include "views/Icons.h"
#include "views/PortTableModel.h"
#include "views/ViewText.h"

namespace wharvel {

namespace {

// "8080" followed, 6 pixels on, by "TCP" in a smaller, fainter font.
class PortCellDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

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
        const QPalette::ColorRole textRole = selected ? QPalette::HighlightedText : QPalette::Text;
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(textRole));
        QRect numberRect = textRect;
        painter->drawText(numberRect, Qt::AlignVCenter | Qt::AlignLeft, number, &numberRect);
        QFont small = option.font;
        small.setPointSizeF(qMax(6.0, small.pointSizeF() * 0.8));
        painter->setFont(small);
        QColor faint = opt.palette.color(textRole);
        if (!selected)
            faint.setAlphaF(0.45);
        painter->setPen(faint);
        painter->drawText(textRect.adjusted(numberRect.width() + 6, 0, 0, 0),
                          Qt::AlignVCenter | Qt::AlignLeft,
                          index.data(PortTableModel::protocolRole).toString());
        painter->restore();
    }
};

// A table whose selection never jumps to a neighbour: when the current row goes away, Qt
// would make the next row current and, in single selection, select it, which would show
// another process in the inspector.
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

} // namespace

PortTableView::PortTableView(QuitActions quitActions, PortsForProcess portsForProcess,
                             QWidget* parent)
    : QWidget(parent), m_portsForProcess(std::move(portsForProcess)),
      m_quitFlow(new ProcessQuitFlow(this, std::move(quitActions))),
      m_table(new StableSelectionTable(this)), m_model(new PortTableModel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    m_table->setObjectName(QStringLiteral("portTable"));
    m_table->setAccessibleName(tr("Open ports"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setIconSize(QSize(16, 16));
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 10);
    m_table->setItemDelegateForColumn(PortTableModel::portColumn, new PortCellDelegate(m_table));
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    QHeaderView* header = m_table->horizontalHeader();
    header->setMinimumSectionSize(80);
    header->setStretchLastSection(true);
    header->setHighlightSections(false);
    const int widths[] = {100, 110, 160, 90, 130, 150, 90, 90, 90};
    static_assert(std::size(widths) == PortTableModel::columnCount_);
    for (int c = 0; c < PortTableModel::columnCount_; ++c)
        header->resizeSection(c, widths[c]);
    // The traffic columns are for those who look for them: shown from the header's menu.
    for (const int c :
         {PortTableModel::sentColumn, PortTableModel::receivedColumn, PortTableModel::rateColumn})
        m_table->setColumnHidden(c, true);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint& pos) {
        QMenu* menu = makeHeaderMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(header->mapToGlobal(pos));
    });
    header->setSortIndicator(PortTableModel::portColumn, Qt::AscendingOrder);
    m_table->setSortingEnabled(true);
    // "Remote Address" does not sort: put the indicator back where the model's sort is.
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this, header](int column, Qt::SortOrder) {
                if (PortTableModel::isSortable(column))
                    return;
                const auto& first = m_model->sortOrder().front();
                QSignalBlocker block(header);
                header->setSortIndicator(first.column, first.order);
            });

    connect(m_table, &QWidget::customContextMenuRequested, this, &PortTableView::showContextMenu);
    // Rows moving or a reset that restores the same row are no change of selection.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_restoring)
            announceSelection();
    });
    // A reset loses the selection and the scroll position; bring both back by id.
    connect(m_model, &PortTableModel::aboutToReplaceRows, this, [this] {
        m_savedSelection = selectedId();
        m_savedScroll = m_table->verticalScrollBar()->value();
        m_restoring = true;
    });
    connect(m_model, &PortTableModel::rowsReplaced, this, [this] {
        const int row =
            m_savedSelection.isEmpty() ? -1 : m_model->rowOfId(stdString(m_savedSelection));
        if (row >= 0)
            m_table->selectionModel()->select(m_model->index(row, 0),
                                              QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
        m_table->verticalScrollBar()->setValue(m_savedScroll);
        m_restoring = false;
        announceSelection();
    });
}

void PortTableView::announceSelection()
{
    const QString id = selectedId();
    if (id == m_announcedSelection)
        return;
    m_announcedSelection = id;
    Q_EMIT selectionChanged(id);
}

void PortTableView::setPorts(std::vector<PortInfo> ports)
{
    m_model->setPorts(std::move(ports));
}

QString PortTableView::selectedId() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    return rows.isEmpty() ? QString() : rows.first().data(PortTableModel::idRole).toString();
}

void PortTableView::setSelectedId(const QString& id)
{
    if (id == selectedId())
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

QMenu* PortTableView::makeContextMenu(const QString& id, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const int row = id.isEmpty() ? -1 : m_model->rowOfId(stdString(id));
    const PortInfo* record = m_model->portAt(row);
    if (!record)
        return menu;
    QAction* quit = menu->addAction(symbolIcon(Symbol::quit), KillDialogs::quitCommandText());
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

QMenu* PortTableView::makeHeaderMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // The port names the row: it stays.
    for (int c = PortTableModel::stateColumn; c < PortTableModel::columnCount_; ++c) {
        QAction* action =
            menu->addAction(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        action->setCheckable(true);
        action->setChecked(!m_table->isColumnHidden(c));
        connect(action, &QAction::toggled, this,
                [this, c](bool shown) { m_table->setColumnHidden(c, !shown); });
    }
    return menu;
}

void PortTableView::showContextMenu(const QPoint& pos)
{
    const QModelIndex at = m_table->indexAt(pos);
    const QString id = at.isValid() ? at.data(PortTableModel::idRole).toString() : selectedId();
    QMenu* menu = makeContextMenu(id, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(m_table->viewport()->mapToGlobal(pos));
}

void PortTableView::requestQuit(const QString& id)
{
    const PortInfo* record = m_model->portAt(m_model->rowOfId(stdString(id)));
    if (!record || !record->process)
        return;
    // The row names the process; the message lists every port it holds right now.
    QuitSubject subject{record->process->id, processDisplayName(record->process->name), {}};
    for (const PortInfo& p : m_portsForProcess(record->process->id))
        subject.ports.push_back(p.port);
    m_quitFlow->setPendingQuit(std::move(subject));
}

} // namespace wharvel
