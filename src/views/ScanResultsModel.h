// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "models/ScanResult.h"

namespace wharvel {

// The open ports of a scan: "Port", "Service", "Latency". Rows come in the view model's
// order (ascending port) until the user sorts by the Port column; then they keep the
// user's order, also for later results.
class ScanResultsModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ScanResultsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    void setResults(std::vector<ScanResult> results);
    const std::vector<ScanResult>& sortedResults() const { return m_sorted; }
    bool isDefaultSort() const { return m_isDefaultSort; }

private:
    void resort();

    std::vector<ScanResult> m_results;
    std::vector<ScanResult> m_sorted;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    bool m_isDefaultSort = true;
};

} // namespace wharvel
