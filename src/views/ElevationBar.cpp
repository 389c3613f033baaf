// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ElevationBar.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "viewmodels/ElevationViewModel.h"
#include "views/Icons.h"

namespace wharvel {

ElevationBar::ElevationBar(ElevationViewModel* elevation, QWidget* parent)
    : QWidget(parent), m_elevation(elevation)
{
    setObjectName(QStringLiteral("elevationBar"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 5, 8, 5);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("elevationText"));
    // The failure texts hold what pkexec said in part; they are shown as text, never markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_stop = new QPushButton(tr("Show Only My Processes"), this);
    m_stop->setObjectName(QStringLiteral("showOwnProcessesButton"));
    m_dismiss = new QToolButton(this);
    m_dismiss->setAutoRaise(true);
    m_dismiss->setIcon(symbolIcon(Symbol::clearText));
    m_dismiss->setAccessibleName(tr("Dismiss message"));
    m_dismiss->setToolTip(tr("Dismiss message"));
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    row->addWidget(m_stop);
    row->addWidget(m_dismiss);

    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_elevation)
            m_elevation->showOwnProcessesOnly();
    });
    connect(m_dismiss, &QToolButton::clicked, this, [this] {
        if (m_elevation)
            m_elevation->setFailureMessage(std::nullopt);
    });
    if (m_elevation) {
        for (auto signal :
             {&ElevationViewModel::isElevatedChanged, &ElevationViewModel::isAuthenticatingChanged,
              &ElevationViewModel::failureMessageChanged})
            connect(m_elevation, signal, this, &ElevationBar::update);
    }
    update();
}

QString ElevationBar::text() const
{
    return isVisibleTo(parentWidget()) ? m_text->text() : QString();
}

void ElevationBar::update()
{
    const bool elevated = m_elevation && m_elevation->isElevated();
    const bool authenticating = m_elevation && m_elevation->isAuthenticating();
    const auto failure = m_elevation ? m_elevation->failureMessage() : std::nullopt;
    QString text;
    Symbol symbol = Symbol::info;
    if (failure) {
        text = *failure;
        symbol = Symbol::warning;
    } else if (authenticating) {
        text = tr("Waiting for authentication to show every user's processes…");
    } else if (elevated) {
        text = tr("Showing every user's processes, as administrator.");
        symbol = Symbol::locked;
    }
    m_showsMarker = elevated && !failure;
    m_icon->setPixmap(symbolIcon(symbol).pixmap(16, 16));
    const bool changed = m_text->text() != text;
    m_text->setText(text);
    m_stop->setVisible(elevated || authenticating);
    m_stop->setText(authenticating ? tr("Cancel") : tr("Show Only My Processes"));
    m_dismiss->setVisible(failure.has_value());
    setAccessibleName(text);
    setVisible(!text.isEmpty());
    // A failure is news the user did not ask for: screen readers hear it at once.
    if (changed && failure) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

} // namespace wharvel
