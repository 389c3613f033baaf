#include "views/PortTableModel.h"

#include <QFontDatabase>
#include <algorithm>
#include <unordered_map>

#include "views/Icons.h"
#include "views/ProcessIconProvider.h"
#include "views/ViewText.h"

namespace wharvel {

namespace {

// Beyond this many separate inserted or removed runs a reset is cheaper for the view than
// one signal per run.
constexpr int maxIncrementalRuns = 32;

bool isAscii(const std::string& s)
{
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Orders texts by Unicode scalar values after canonical composition; case-sensitive and
// independent of the locale. UTF-8 byte order equals scalar order, so ASCII needs no work.
int compareText(const std::string& a, const std::string& b)
{
    if (isAscii(a) && isAscii(b))
        return a.compare(b);
    const QList<uint> ua = qs(a).normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> ub = qs(b).normalized(QString::NormalizationForm_C).toUcs4();
    const auto r =
        std::lexicographical_compare_three_way(ua.begin(), ua.end(), ub.begin(), ub.end());
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int compareBy(const PortInfo& a, const PortInfo& b, PortTableModel::Column column)
{
    switch (column) {
    case PortTableModel::portColumn:
        return a.port < b.port ? -1 : (a.port > b.port ? 1 : 0);
    case PortTableModel::stateColumn:
        return std::string_view(rawValue(a.state)).compare(rawValue(b.state));
    case PortTableModel::processColumn:
        return compareText(a.process.name, b.process.name);
    case PortTableModel::localAddressColumn:
        return compareText(a.localAddress, b.localAddress);
    default:
        return 0;
    }
}

} // namespace

PortTableModel::PortTableModel(QObject* parent) : QAbstractTableModel(parent)
{
    connect(&ProcessIconProvider::instance(), &ProcessIconProvider::iconLoaded, this,
            &PortTableModel::onIconLoaded);
}

int PortTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int PortTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant PortTableModel::data(const QModelIndex& index, int role) const
{
    const PortInfo* p = portAt(index.row());
    if (!p)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case portColumn:
            return QString::number(p->port);
        case stateColumn:
            return qs(displayName(p->state));
        case processColumn:
            return processDisplayName(p->process.name);
        case localAddressColumn:
            return qs(p->localAddress);
        case remoteAddressColumn:
            return p->remoteAddress ? qs(*p->remoteAddress) : emDash();
        }
        break;
    case Qt::AccessibleTextRole:
        if (index.column() == portColumn)
            return QStringLiteral("%1 %2").arg(p->port).arg(qs(rawValue(p->transportProtocol)));
        return data(index, Qt::DisplayRole);
    case Qt::DecorationRole:
        if (index.column() == stateColumn) {
            static const QIcon green = dotIcon(statusQColor(StatusColor::green));
            static const QIcon orange = dotIcon(statusQColor(StatusColor::orange));
            static const QIcon gray = dotIcon(statusQColor(StatusColor::gray));
            switch (statusColor(p->state)) {
            case StatusColor::green:
                return green;
            case StatusColor::orange:
                return orange;
            case StatusColor::gray:
                return gray;
            }
        }
        if (index.column() == processColumn) {
            if (!p->process.path)
                return symbolIcon(Symbol::applicationDashed);
            return ProcessIconProvider::instance().icon(qs(*p->process.path));
        }
        break;
    case Qt::FontRole:
        if (index.column() == portColumn || index.column() == localAddressColumn ||
            index.column() == remoteAddressColumn) {
            static const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            return fixed;
        }
        break;
    case Qt::ToolTipRole:
        if (index.column() == processColumn && p->process.path)
            return qs(*p->process.path);
        break;
    case idRole:
        return qs(m_ids[static_cast<std::size_t>(index.row())]);
    case pidRole:
        return p->process.id;
    case protocolRole:
        return qs(rawValue(p->transportProtocol));
    case pathRole:
        if (p->process.path)
            return qs(*p->process.path);
        break;
    }
    return {};
}

QVariant PortTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case portColumn:
        return tr("Port");
    case stateColumn:
        return tr("State");
    case processColumn:
        return tr("Process");
    case localAddressColumn:
        return tr("Local Address");
    case remoteAddressColumn:
        return tr("Remote Address");
    }
    return {};
}

bool PortTableModel::isSortable(int column)
{
    return column >= portColumn && column <= localAddressColumn;
}

void PortTableModel::sort(int column, Qt::SortOrder order)
{
    if (!isSortable(column))
        return;
    const SortKey key{static_cast<Column>(column), order};
    if (!m_sortOrder.empty() && m_sortOrder.front() == key)
        return;
    std::erase_if(m_sortOrder, [&](const SortKey& k) { return k.column == key.column; });
    m_sortOrder.insert(m_sortOrder.begin(), key);
    applySorted(sorted(m_ports, m_sortOrder));
}

std::vector<PortInfo> PortTableModel::sorted(const std::vector<PortInfo>& ports,
                                             const std::vector<SortKey>& keys)
{
    std::vector<PortInfo> out = ports;
    std::stable_sort(out.begin(), out.end(), [&keys](const PortInfo& a, const PortInfo& b) {
        for (const SortKey& k : keys) {
            const int c = compareBy(a, b, k.column);
            if (c != 0)
                return k.order == Qt::AscendingOrder ? c < 0 : c > 0;
        }
        return false;
    });
    return out;
}

void PortTableModel::setPorts(std::vector<PortInfo> ports)
{
    m_ports = std::move(ports);
    applySorted(sorted(m_ports, m_sortOrder));
}

int PortTableModel::rowOfId(const std::string& id) const
{
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    return it == m_ids.end() ? -1 : static_cast<int>(it - m_ids.begin());
}

const PortInfo* PortTableModel::portAt(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return nullptr;
    return &m_rows[static_cast<std::size_t>(row)];
}

void PortTableModel::applySorted(std::vector<PortInfo> next)
{
    if (next == m_rows)
        return;
    std::vector<std::string> nextIds;
    nextIds.reserve(next.size());
    for (const PortInfo& p : next)
        nextIds.push_back(p.id());

    const int lastColumn = columnCount_ - 1;
    if (nextIds == m_ids) {
        // Same rows in the same order: only contents changed.
        for (std::size_t i = 0; i < next.size();) {
            if (next[i] == m_rows[i]) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < next.size() && !(next[j] == m_rows[j]))
                ++j;
            for (std::size_t k = i; k < j; ++k)
                m_rows[k] = next[k];
            Q_EMIT dataChanged(index(static_cast<int>(i), 0),
                               index(static_cast<int>(j - 1), lastColumn));
            i = j;
        }
        return;
    }

    std::unordered_map<std::string_view, std::size_t> newRowOf;
    newRowOf.reserve(nextIds.size());
    for (std::size_t i = 0; i < nextIds.size(); ++i)
        newRowOf.emplace(nextIds[i], i);

    // Runs of removed old rows, and whether the surviving rows keep their relative order.
    std::vector<std::pair<int, int>> removedRuns; // [first, last]
    bool keptInOrder = true;
    std::size_t lastNew = 0;
    bool anyKept = false;
    std::vector<char> kept(nextIds.size(), 0);
    for (std::size_t i = 0; i < m_ids.size(); ++i) {
        const auto it = newRowOf.find(m_ids[i]);
        if (it == newRowOf.end()) {
            if (!removedRuns.empty() && removedRuns.back().second == static_cast<int>(i) - 1)
                removedRuns.back().second = static_cast<int>(i);
            else
                removedRuns.emplace_back(static_cast<int>(i), static_cast<int>(i));
            continue;
        }
        if (anyKept && it->second < lastNew)
            keptInOrder = false;
        lastNew = it->second;
        anyKept = true;
        kept[it->second] = 1;
    }
    std::vector<std::pair<int, int>> insertedRuns;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i])
            continue;
        if (!insertedRuns.empty() && insertedRuns.back().second == static_cast<int>(i) - 1)
            insertedRuns.back().second = static_cast<int>(i);
        else
            insertedRuns.emplace_back(static_cast<int>(i), static_cast<int>(i));
    }

    if (!keptInOrder ||
        removedRuns.size() + insertedRuns.size() > static_cast<std::size_t>(maxIncrementalRuns)) {
        Q_EMIT aboutToReplaceRows();
        beginResetModel();
        m_rows = std::move(next);
        m_ids = std::move(nextIds);
        endResetModel();
        Q_EMIT rowsReplaced();
        return;
    }

    for (auto run = removedRuns.rbegin(); run != removedRuns.rend(); ++run) {
        beginRemoveRows({}, run->first, run->second);
        m_rows.erase(m_rows.begin() + run->first, m_rows.begin() + run->second + 1);
        m_ids.erase(m_ids.begin() + run->first, m_ids.begin() + run->second + 1);
        endRemoveRows();
    }
    // The survivors are now in their final relative order; each inserted run goes to its
    // final row, in ascending order, so earlier rows are already in place.
    for (const auto& [first, last] : insertedRuns) {
        beginInsertRows({}, first, last);
        m_rows.insert(m_rows.begin() + first, next.begin() + first, next.begin() + last + 1);
        m_ids.insert(m_ids.begin() + first, nextIds.begin() + first, nextIds.begin() + last + 1);
        endInsertRows();
    }
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (!(m_rows[i] == next[i])) {
            m_rows[i] = next[i];
            Q_EMIT dataChanged(index(static_cast<int>(i), 0),
                               index(static_cast<int>(i), lastColumn));
        }
    }
}

void PortTableModel::onIconLoaded(const QString& path)
{
    Q_UNUSED(path);
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0, processColumn), index(rowCount() - 1, processColumn),
                           {Qt::DecorationRole});
}

} // namespace wharvel
