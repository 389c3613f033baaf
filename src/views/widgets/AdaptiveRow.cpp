// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/widgets/AdaptiveRow.h"

#include <QResizeEvent>
#include <algorithm>

namespace wharvel {

AdaptiveRow::AdaptiveRow(QWidget* parent)
    : QWidget(parent), m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    // The layout would otherwise hold the widget to the width of the whole row.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
}

QSize AdaptiveRow::minimumSizeHint() const
{
    int widest = 0;
    for (int i = 0; i < m_layout->count(); ++i)
        widest = std::max(widest, m_layout->itemAt(i)->minimumSize().width());
    return {widest, m_layout->minimumSize().height()};
}

void AdaptiveRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    int row = 0;
    for (int i = 0; i < m_layout->count(); ++i)
        row += m_layout->itemAt(i)->sizeHint().width() + (i > 0 ? m_layout->spacing() : 0);
    const auto direction = width() >= row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (direction != m_layout->direction()) {
        m_layout->setDirection(direction);
        updateGeometry();
    }
}

} // namespace wharvel
