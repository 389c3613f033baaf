// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/widgets/PortCellDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "views/Contrast.h"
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

} // namespace

QFont PortCellDelegate::protocolFont(const QFont& base)
{
    QFont small = base;
    small.setPointSizeF(qMax(6.0, small.pointSizeF() * 0.8));
    return small;
}

void PortCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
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
    QColor ink =
        selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text);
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

QSize PortCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QFontMetrics small(protocolFont(option.font));
    size.rwidth() += protocolGap + small.horizontalAdvance(QStringLiteral("UDP")) + 4;
    return size;
}

} // namespace wharvel
