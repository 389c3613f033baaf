// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SidebarView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

#include "viewmodels/LocalPortsViewModel.h"
#include "viewmodels/RemoteScanViewModel.h"
#include "views/Contrast.h"
#include "views/Icons.h"
#include "views/ViewText.h"

namespace wharvel {

namespace {

// Draws section headers small and faint, and the count badge at the row's trailing edge.
class SidebarDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        const bool header = index.data(SidebarView::kindRole).toInt() == SidebarView::sectionHeader;
        s.setHeight(option.fontMetrics.height() + (header ? 14 : 12));
        return s;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const int kind = index.data(SidebarView::kindRole).toInt();
        if (kind == SidebarView::sectionHeader) {
            painter->save();
            QFont f = option.font;
            f.setBold(true);
            f.setPointSizeF(f.pointSizeF() * 0.85);
            painter->setFont(f);
            painter->setPen(secondaryTextColor(option.palette.color(QPalette::Text),
                                               option.palette.color(QPalette::Base), 0.55));
            painter->drawText(option.rect.adjusted(8, 4, -8, 0), Qt::AlignBottom | Qt::AlignLeft,
                              index.data(Qt::DisplayRole).toString());
            painter->restore();
            return;
        }
        QStyleOptionViewItem opt = option;
        if (kind == SidebarView::recentHost)
            opt.rect.adjust(12, 0, 0, 0);
        QStyledItemDelegate::paint(painter, opt, index);
        const qint64 badge = index.data(SidebarView::badgeRole).toLongLong();
        if (badge <= 0)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QFont f = option.font;
        f.setPointSizeF(f.pointSizeF() * 0.85);
        painter->setFont(f);
        const QString text = QString::number(badge);
        const int w = QFontMetrics(f).horizontalAdvance(text) + 12;
        const int h = QFontMetrics(f).height() + 2;
        const QRect pill(option.rect.right() - w - 8, option.rect.center().y() - h / 2, w, h);
        const bool selected = option.state & QStyle::State_Selected;
        QColor fill = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        fill.setAlphaF(0.15);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(pill, h / 2.0, h / 2.0);
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(pill, Qt::AlignCenter, text);
        painter->restore();
    }
};

QListWidgetItem* makeHeader(const QString& title)
{
    auto* item = new QListWidgetItem(title);
    item->setFlags(Qt::NoItemFlags);
    item->setData(SidebarView::kindRole, SidebarView::sectionHeader);
    return item;
}

} // namespace

SidebarView::SidebarView(LocalPortsViewModel* localPorts, RemoteScanViewModel* remoteScan,
                         QWidget* parent)
    : QListWidget(parent), m_localPorts(localPorts), m_remoteScan(remoteScan)
{
    setObjectName(QStringLiteral("sidebar"));
    setAccessibleName(tr("Sections"));
    setItemDelegate(new SidebarDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setIconSize(QSize(18, 18));
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAutoFillBackground(true);

    addItem(makeHeader(tr("Monitor")));
    m_localItem = new QListWidgetItem(symbolIcon(Symbol::network), tr("Local Ports"));
    m_localItem->setData(kindRole, sectionItem);
    addItem(m_localItem);
    addItem(makeHeader(tr("Scan")));
    m_remoteItem = new QListWidgetItem(symbolIcon(Symbol::remoteScan), tr("Remote Scan"));
    m_remoteItem->setData(kindRole, sectionItem);
    m_remoteItem->setData(Qt::AccessibleTextRole, tr("Remote Scan"));
    addItem(m_remoteItem);

    connect(this, &QListWidget::itemSelectionChanged, this,
            [this] { Q_EMIT selectionChanged(selection()); });
    auto activate = [this](QListWidgetItem* item) {
        if (item && item->data(kindRole).toInt() == recentHost)
            rescan(item->data(hostRole).toString());
    };
    connect(this, &QListWidget::itemClicked, this, activate);
    connect(this, &QListWidget::itemActivated, this, activate);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QListWidgetItem* item = itemAt(pos);
        if (!item)
            item = currentItem();
        if (!item || item->data(kindRole).toInt() != recentHost)
            return;
        QMenu* menu = makeContextMenu(item, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(viewport()->mapToGlobal(pos));
    });
    connect(m_localPorts, &LocalPortsViewModel::openPortCountChanged, this,
            &SidebarView::updateBadge);
    connect(m_remoteScan, &RemoteScanViewModel::recentHostsChanged, this,
            &SidebarView::rebuildRecentHosts);
    updateBadge();
    rebuildRecentHosts();
}

std::optional<SidebarItem> SidebarView::selection() const
{
    if (m_localItem->isSelected())
        return SidebarItem::localPorts;
    if (m_remoteItem->isSelected())
        return SidebarItem::remoteScan;
    return std::nullopt;
}

void SidebarView::setSelection(std::optional<SidebarItem> item)
{
    if (item == selection())
        return;
    if (!item) {
        clearSelection();
        return;
    }
    QListWidgetItem* target = itemFor(*item);
    setCurrentItem(target, QItemSelectionModel::ClearAndSelect);
}

QListWidgetItem* SidebarView::itemFor(SidebarItem item) const
{
    return item == SidebarItem::localPorts ? m_localItem : m_remoteItem;
}

QListWidgetItem* SidebarView::recentHostItem(const QString& host) const
{
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* it = item(i);
        if (it->data(kindRole).toInt() == recentHost && it->data(hostRole).toString() == host)
            return it;
    }
    return nullptr;
}

QMenu* SidebarView::makeContextMenu(QListWidgetItem* item, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const QString host = item->data(hostRole).toString();
    QAction* remove = menu->addAction(tr("Remove"));
    connect(remove, &QAction::triggered, this,
            [this, host] { m_remoteScan->removeRecentHost(host); });
    return menu;
}

void SidebarView::rescan(const QString& host)
{
    setSelection(SidebarItem::remoteScan);
    m_remoteScan->setHost(host);
    m_remoteScan->startScan();
}

void SidebarView::rebuildRecentHosts()
{
    const int first = row(m_remoteItem) + 1;
    while (count() > first)
        delete takeItem(first);
    for (const QString& host : m_remoteScan->recentHosts()) {
        auto* item = new QListWidgetItem(symbolIcon(Symbol::recent), host);
        // A button, not a section: it does not take part in the selection.
        item->setFlags(Qt::ItemIsEnabled);
        item->setData(kindRole, recentHost);
        item->setData(hostRole, host);
        item->setData(Qt::AccessibleTextRole, tr("Scan %1 again").arg(host));
        item->setToolTip(plainToolTip(tr("Scan %1 again").arg(host)));
        addItem(item);
    }
}

void SidebarView::updateBadge()
{
    const qint64 n = m_localPorts->openPortCount();
    m_localItem->setData(badgeRole, n);
    m_localItem->setData(Qt::AccessibleTextRole,
                         tr("Local Ports, %Ln open", nullptr, static_cast<int>(n)));
}

} // namespace wharvel
