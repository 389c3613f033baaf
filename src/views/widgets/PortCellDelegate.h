// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QStyledItemDelegate>

namespace wharvel {

// The port column's cell: "8080" followed, protocolGap pixels on, by "TCP" in a smaller,
// fainter font (the model's protocolRole).
class PortCellDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int protocolGap = 6;

    // The protocol's font, from the cell's.
    static QFont protocolFont(const QFont& base);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace wharvel
