// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/widgets/AddressDelegate.h"

namespace wharvel {

void AddressDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideMiddle;
}

} // namespace wharvel
