// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHeaderView>

namespace wharvel {

// A title wider than its column reads "Local Add…" rather than a clipped middle ("ocal
// Addres"): this Qt's styles draw header labels without eliding them. Only the painted text is
// cut; the sizes the fitting asks for still come from the whole title.
class ElidingHeader final : public QHeaderView
{
public:
    using QHeaderView::QHeaderView;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;

private:
    // The width of the section being painted, or -1 outside paintSection().
    mutable int m_paintedWidth = -1;
};

} // namespace wharvel
