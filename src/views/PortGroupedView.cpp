// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/PortGroupedView.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include "viewmodels/ProcessDisplayName.h"
#include "viewmodels/SocketOwnerTexts.h"
#include "views/Icons.h"
#include "views/PortGroupedModel.h"
#include "views/ViewText.h"

namespace wharvel {

namespace {

constexpr int headerHeight = 34;
constexpr int infoSize = 18;

class GroupDelegate final : public QStyledItemDelegate
{
public:
    GroupDelegate(PortGroupedView* view, QObject* parent)
        : QStyledItemDelegate(parent), m_view(view)
    {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int line = option.fontMetrics.height();
        const bool header = index.data(PortGroupedModel::isHeaderRole).toBool();
        return {200, header ? qMax(headerHeight, line + 14) : line + 8};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        opt.text.clear();
        opt.icon = QIcon();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const bool selected = opt.state & QStyle::State_Selected;
        const QPalette::ColorRole textRole = selected ? QPalette::HighlightedText : QPalette::Text;
        QColor text = opt.palette.color(textRole);
        QColor secondary = text;
        QColor tertiary = text;
        if (!selected) {
            secondary.setAlphaF(0.65);
            tertiary.setAlphaF(0.45);
        }
        QFont caption = option.font;
        caption.setPointSizeF(qMax(6.0, caption.pointSizeF() * 0.85));
        const QFont fixed = [&] {
            QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            f.setPointSizeF(option.font.pointSizeF());
            return f;
        }();

        painter->save();
        QRect r = opt.rect.adjusted(4, 0, -6, 0);
        if (index.data(PortGroupedModel::isHeaderRole).toBool()) {
            const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
            const QRect iconRect(r.left(), r.center().y() - 10, 20, 20);
            icon.paint(painter, iconRect);
            r.setLeft(iconRect.right() + 8);

            const QRect info = PortGroupedView::infoButtonRect(opt.rect);
            symbolIcon(Symbol::info)
                .paint(painter, info, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
            r.setRight(info.left() - 8);

            // A group by owner has no pid to show.
            const QVariant pidValue = index.data(PortGroupedModel::pidRole);
            if (pidValue.isValid()) {
                painter->setFont(caption);
                painter->setPen(tertiary);
                const QString pid = PortGroupedView::tr("PID %1").arg(pidValue.toInt());
                QRect pidRect;
                painter->drawText(r, Qt::AlignVCenter | Qt::AlignRight, pid, &pidRect);
                r.setRight(pidRect.left() - 8);
            }

            QFont headline = option.font;
            headline.setBold(true);
            painter->setFont(headline);
            painter->setPen(text);
            const QString name =
                QFontMetrics(headline).elidedText(index.data(Qt::DisplayRole).toString(),
                                                  Qt::ElideRight, r.width() / 2 + r.width() / 4);
            QRect nameRect;
            painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, name, &nameRect);
            painter->setFont(option.font);
            painter->setPen(secondary);
            painter->drawText(
                r.adjusted(nameRect.width() + 8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                PortGroupedView::tr("(%Ln port(s))", nullptr,
                                    index.data(PortGroupedModel::portCountRole).toInt()));
        } else {
            const QIcon dot = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
            dot.paint(painter, QRect(r.left() - 4, r.center().y() - 8, 16, 16));
            r.setLeft(r.left() + 16);
            painter->setFont(fixed);
            painter->setPen(text);
            painter->drawText(QRect(r.left(), r.top(), 80, r.height()),
                              Qt::AlignVCenter | Qt::AlignLeft,
                              index.data(PortGroupedModel::portTextRole).toString());
            r.setLeft(r.left() + 88);
            const QString remote = index.data(PortGroupedModel::remoteTextRole).toString();
            QRect remoteRect;
            if (!remote.isEmpty()) {
                painter->setPen(tertiary);
                painter->drawText(r, Qt::AlignVCenter | Qt::AlignRight, remote, &remoteRect);
                r.setRight(remoteRect.left() - 8);
            }
            painter->setPen(secondary);
            painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft,
                              index.data(PortGroupedModel::localAddressRole).toString());
        }
        painter->restore();
    }

    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (event->type() != QEvent::MouseButtonRelease ||
            !index.data(PortGroupedModel::isHeaderRole).toBool())
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton ||
            !PortGroupedView::infoButtonRect(option.rect).contains(mouse->position().toPoint()))
            return false;
        m_view->showDetails(index.row());
        return true;
    }

private:
    PortGroupedView* m_view;
};

} // namespace

PortGroupedView::PortGroupedView(QuitRequest requestQuit, GroupSelection onSelect, QWidget* parent)
    : QWidget(parent), m_requestQuit(std::move(requestQuit)), m_onSelect(std::move(onSelect)),
      m_tree(new QTreeView(this)), m_model(new PortGroupedModel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);

    m_tree->setObjectName(QStringLiteral("groupedPorts"));
    m_tree->setAccessibleName(tr("Open ports by application"));
    m_tree->setAccessibleDescription(tr(
        "Press Return on an application to show its details; open the context menu to quit it."));
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    m_tree->setAlternatingRowColors(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setItemDelegate(new GroupDelegate(this, m_tree));
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setExpandsOnDoubleClick(true);
    m_tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tree->setMouseTracking(true);

    connect(m_tree, &QWidget::customContextMenuRequested, this, &PortGroupedView::showContextMenu);
    connect(m_tree, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        m_expanded.insert(i.data(PortGroupedModel::groupKeyRole).toString());
    });
    connect(m_tree, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
        m_expanded.remove(i.data(PortGroupedModel::groupKeyRole).toString());
    });
    // Return on a header shows the process in the inspector, like the info button.
    connect(m_tree, &QAbstractItemView::activated, this, [this](const QModelIndex& i) {
        if (i.data(PortGroupedModel::isHeaderRole).toBool() &&
            QApplication::mouseButtons() == Qt::NoButton)
            showDetails(i.row());
    });
    connect(m_model, &PortGroupedModel::aboutToReplaceGroups, this,
            [this] { m_savedScroll = m_tree->verticalScrollBar()->value(); });
    connect(m_model, &PortGroupedModel::groupsReplaced, this, [this] {
        for (int row = 0; row < m_model->rowCount(); ++row) {
            const QModelIndex i = m_model->index(row, 0);
            if (m_expanded.contains(i.data(PortGroupedModel::groupKeyRole).toString()))
                m_tree->expand(i);
        }
        m_tree->verticalScrollBar()->setValue(m_savedScroll);
    });
}

void PortGroupedView::setGroups(std::vector<ProcessGroup> groups)
{
    setGroups(std::make_shared<const std::vector<ProcessGroup>>(std::move(groups)));
}

void PortGroupedView::setGroups(std::shared_ptr<const std::vector<ProcessGroup>> groups)
{
    // Sections of processes that are gone forget that they were open.
    QSet<QString> present;
    for (const ProcessGroup& g : *groups)
        present.insert(qs(g.key()));
    m_expanded.intersect(present);
    m_model->setGroups(std::move(groups));
}

QRect PortGroupedView::infoButtonRect(const QRect& row)
{
    return {row.right() - infoSize - 8, row.center().y() - infoSize / 2, infoSize, infoSize};
}

void PortGroupedView::showDetails(int groupRow)
{
    if (groupRow < 0 || static_cast<std::size_t>(groupRow) >= m_model->groups().size())
        return;
    m_onSelect(m_model->groups()[static_cast<std::size_t>(groupRow)]);
}

void PortGroupedView::startQuit(int groupRow)
{
    if (groupRow < 0 || static_cast<std::size_t>(groupRow) >= m_model->groups().size())
        return;
    const ProcessGroup& g = m_model->groups()[static_cast<std::size_t>(groupRow)];
    // Any of its sockets names the process; the screen decides what the dialog says.
    if (g.process && !g.ports.empty() && m_requestQuit)
        m_requestQuit(qs(g.ports.front().id()));
}

QMenu* PortGroupedView::makeContextMenu(int groupRow, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    if (groupRow < 0 || static_cast<std::size_t>(groupRow) >= m_model->groups().size())
        return menu;
    const ProcessGroup& group = m_model->groups()[static_cast<std::size_t>(groupRow)];
    const std::string key = group.key();
    QAction* quit = menu->addAction(symbolIcon(Symbol::quit), KillDialogs::quitCommandText());
    if (group.process) {
        connect(quit, &QAction::triggered, this,
                [this, key] { startQuit(m_model->rowOfGroupKey(key)); });
    } else {
        quit->setEnabled(false);
        quit->setToolTip(SocketOwnerTexts().quitRefusal(SocketOwner{group.uid, group.user}));
        quit->setStatusTip(quit->toolTip());
        menu->setToolTipsVisible(true);
    }
    QAction* details = menu->addAction(symbolIcon(Symbol::info), tr("Show Details"));
    connect(details, &QAction::triggered, this,
            [this, key] { showDetails(m_model->rowOfGroupKey(key)); });
    return menu;
}

void PortGroupedView::showContextMenu(const QPoint& pos)
{
    QModelIndex at = m_tree->indexAt(pos);
    if (!at.isValid())
        at = m_tree->currentIndex();
    if (!at.isValid() || !at.data(PortGroupedModel::isHeaderRole).toBool())
        return;
    QMenu* menu = makeContextMenu(at.row(), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_tree->viewport()->mapToGlobal(pos));
}

} // namespace wharvel
