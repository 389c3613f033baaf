// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QSize>
#include <QString>

namespace wharvel {

// A label that gives way to its neighbours in a narrow panel: it asks for the width of its
// text but makes do with an ellipsis, and draws its text cut to the width it gets. Whoever
// sets the text sets the whole text as the tooltip where it matters.
class ElidedLabel final : public QLabel
{
public:
    ElidedLabel(QWidget* parent, Qt::TextElideMode mode);

    QSize minimumSizeHint() const override;
    // What the label shows in its current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode m_mode;
};

} // namespace wharvel
