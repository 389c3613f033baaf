// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QBoxLayout>
#include <QSize>
#include <QWidget>

namespace wharvel {

// Widgets side by side where they fit, one above the other where they do not (the figure
// cards in a narrow inspector). Its minimum width is that of its widest widget.
class AdaptiveRow final : public QWidget
{
public:
    explicit AdaptiveRow(QWidget* parent);

    QBoxLayout* boxLayout() const { return m_layout; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QBoxLayout* m_layout;
};

} // namespace wharvel
