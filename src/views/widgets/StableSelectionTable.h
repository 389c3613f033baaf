// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTableView>

namespace wharvel {

// A table whose selection never jumps to a neighbour: when the current row goes away, Qt
// would make the next row current and select it, which would show another process in the
// inspector.
class StableSelectionTable final : public QTableView
{
public:
    using QTableView::QTableView;

protected:
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
};

} // namespace wharvel
