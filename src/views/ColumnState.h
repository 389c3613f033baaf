// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

#include <QtCore/qnamespace.h>

namespace wharvel {

// The socket table's columns as the preferences keep them: order and widths (the header's
// own state), the hidden columns, the columns whose width the user chose, and the sort. The
// bytes start with a mark and a version, so that bytes of anything else, or of another
// layout, are refused rather than misread.
struct ColumnState
{
    int columnCount = 0;    // the columns of the build that saved it
    QByteArray headerState; // QHeaderView::saveState()
    QList<int> hidden;
    QList<int> userSized;
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;

    QByteArray toBytes() const;
    // Nothing when the bytes are not a column state of this layout.
    static std::optional<ColumnState> fromBytes(const QByteArray& bytes);

    bool operator==(const ColumnState&) const = default;
};

} // namespace wharvel
