// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QLayout>
#include <QString>
#include <QStringList>
#include <QWidget>

// The inspector's texts as a user sees them, found by the object names the inspector gives
// its labels: detailTitle, detailPid, detailApplicationId, memoryFigure, cpuFigure,
// uptimeFigure (and …Caption), connectionsTitle, executablePath, processExited,
// hiddenProcessExplanation, and the rows in "connections".
namespace wharvel::test {

inline QString labelText(const QWidget* inspector, const QString& name)
{
    const auto* label = inspector ? inspector->findChild<QLabel*>(name) : nullptr;
    return label ? label->text() : QStringLiteral("<no label %1>").arg(name);
}

// Empty while the label is hidden (the exit notice of a running process, say).
inline QString shownLabelText(const QWidget* inspector, const QString& name)
{
    const auto* label = inspector ? inspector->findChild<QLabel*>(name) : nullptr;
    return label && label->isVisibleTo(inspector) ? label->text() : QString();
}

// One entry per connection row, in order: what a screen reader hears for it, or the line
// that says there are none.
inline QStringList connectionTexts(const QWidget* inspector)
{
    QStringList out;
    const auto* rows =
        inspector ? inspector->findChild<QWidget*>(QStringLiteral("connections")) : nullptr;
    if (!rows || !rows->layout())
        return out;
    for (int i = 0; i < rows->layout()->count(); ++i) {
        QWidget* w = rows->layout()->itemAt(i)->widget();
        if (auto* label = qobject_cast<QLabel*>(w))
            out << label->text();
        else if (w)
            out << w->accessibleName();
    }
    return out;
}

} // namespace wharvel::test
