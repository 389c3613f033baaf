// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/widgets/ElidingHeader.h"

#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionHeader>
#include <algorithm>

namespace wharvel {

void ElidingHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    QScopedValueRollback<int> painting(m_paintedWidth, rect.width());
    QHeaderView::paintSection(painter, rect, logicalIndex);
}

void ElidingHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    if (m_paintedWidth < 0)
        return;
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, option, this);
    int room = m_paintedWidth - 2 * margin;
    if (option->sortIndicator != QStyleOptionHeader::None)
        room -= style()->pixelMetric(QStyle::PM_HeaderMarkSize, option, this) + margin;
    option->text = option->fontMetrics.elidedText(option->text, Qt::ElideRight, std::max(room, 0));
}

} // namespace wharvel
