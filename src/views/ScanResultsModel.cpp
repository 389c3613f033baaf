// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ScanResultsModel.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QLocale>
#include <QPalette>
#include <algorithm>
#include <chrono>

#include "views/ModelTexts.h"
#include "views/ViewText.h"

namespace wharvel {

namespace {

// "45.6 ms", with the decimal separator of the user's locale ("45,6 ms").
QString latencyText(std::chrono::nanoseconds latency)
{
    // Whole seconds and the rest apart, so that long latencies keep their precision.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(latency);
    const double ms = static_cast<double>(seconds.count()) * 1000.0 +
                      static_cast<double>((latency - seconds).count()) / 1e6;
    return ScanResultsModel::tr("%1 ms").arg(QLocale().toString(ms, 'f', 1));
}

} // namespace

ScanResultsModel::ScanResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

int ScanResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_sorted.size());
}

int ScanResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant ScanResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= m_sorted.size())
        return {};
    const ScanResult& r = m_sorted[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case 0:
            return QString::number(r.port);
        case 1:
            return r.serviceName ? serviceText(*r.serviceName) : tr("Unknown");
        case 2: {
            return r.latency ? latencyText(*r.latency) : emDash();
        }
        }
    }
    if (role == Qt::ForegroundRole && index.column() == 1 && !r.serviceName) {
        QColor c = QPalette().color(QPalette::Text);
        c.setAlphaF(0.6);
        return c;
    }
    if (role == Qt::FontRole && index.column() != 1) {
        static const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        return fixed;
    }
    return {};
}

QVariant ScanResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case 0:
        return tr("Port");
    case 1:
        return tr("Service");
    case 2:
        return tr("Latency");
    }
    return {};
}

void ScanResultsModel::sort(int column, Qt::SortOrder order)
{
    if (column != 0)
        return;
    m_order = order;
    m_isDefaultSort = false;
    resort();
}

void ScanResultsModel::setResults(std::vector<ScanResult> results)
{
    m_results = std::move(results);
    resort();
}

void ScanResultsModel::resort()
{
    std::vector<ScanResult> next = m_results;
    if (!m_isDefaultSort) {
        std::stable_sort(
            next.begin(), next.end(), [this](const ScanResult& a, const ScanResult& b) {
                return m_order == Qt::AscendingOrder ? a.port < b.port : a.port > b.port;
            });
    }
    if (next == m_sorted)
        return;
    beginResetModel();
    m_sorted = std::move(next);
    endResetModel();
}

} // namespace wharvel
