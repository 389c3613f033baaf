// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/StateView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/Contrast.h"

namespace wharvel {

StateView::StateView(Symbol symbol, const QString& title, const QString& description,
                     QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    auto* icon = new QLabel(this);
    icon->setPixmap(symbolIcon(symbol).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    // Decorative: the title says what the state is.
    icon->setAccessibleName(QString());
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("stateTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setTextFormat(Qt::PlainText);
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    m_title->setFont(big);
    m_description = new QLabel(description, this);
    m_description->setObjectName(QStringLiteral("stateDescription"));
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextOpacity(m_description, 0.65);
    column->addWidget(icon);
    column->addWidget(m_title);
    column->addWidget(m_description);
    column->addStretch(1);
    setAccessibleName(title);
}

void StateView::setDescription(const QString& description)
{
    m_description->setText(description);
}

QPushButton* StateView::addAction(const QString& text)
{
    if (m_action)
        return m_action;
    m_action = new QPushButton(text, this);
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertWidget(column->count() - 1, m_action, 0, Qt::AlignHCenter);
    return m_action;
}

QString StateView::title() const
{
    return m_title->text();
}

QString StateView::description() const
{
    return m_description->text();
}

} // namespace wharvel
