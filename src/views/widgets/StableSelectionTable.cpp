// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/widgets/StableSelectionTable.h"

#include <QItemSelectionModel>

namespace wharvel {

void StableSelectionTable::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() >= start && current.row() <= end)
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

} // namespace wharvel
