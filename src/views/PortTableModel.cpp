// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/PortTableModel.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLocale>
#include <QPalette>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_set>

#include "concurrency/Executor.h"
#include "concurrency/GuiThread.h"
#include "concurrency/ReleaseOnWorker.h"
#include "viewmodels/IdentityTexts.h"
#include "views/Contrast.h"
#include "views/Icons.h"
#include "views/ModelTexts.h"
#include "views/PortTableSort.h"
#include "views/ProcessIconProvider.h"
#include "views/ViewText.h"

namespace wharvel {

namespace {

std::uint64_t idKey(std::string_view id)
{
    return std::hash<std::string_view>{}(id);
}

QString byteCount(std::uint64_t bytes)
{
    return QLocale().formattedDataSize(static_cast<qint64>(bytes), 1,
                                       QLocale::DataSizeTraditionalFormat);
}

} // namespace

PortTableModel::PortTableModel(QObject* parent)
    : QAbstractTableModel(parent), m_rates(std::make_shared<const TrafficRateMap>()),
      m_current(std::make_shared<const Snapshot>()),
      m_worker(std::make_unique<Executor>(1, "wharvel-table", Executor::Priority::background))
{
    connect(&ProcessIconProvider::instance(), &ProcessIconProvider::iconLoaded, this,
            &PortTableModel::onIconLoaded);
    m_markTimer.setSingleShot(true);
    connect(&m_markTimer, &QTimer::timeout, this, &PortTableModel::onMarkTimer);
}

int PortTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rowPtrs.size());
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
    const bool closed = isClosedRow(index.row());
    switch (role) {
    case Qt::ForegroundRole:
        if (closed) {
            // Faint on either of the alternating row colours, but still readable on both.
            const QPalette palette = QApplication::palette();
            return QBrush(readableOn(secondaryTextColor(palette.color(QPalette::Text),
                                                        palette.color(QPalette::Base), 0.55),
                                     palette.color(QPalette::AlternateBase)));
        }
        break;
    case Qt::BackgroundRole:
        if (const auto tint = newTint(index.row())) {
            const QPalette palette = QApplication::palette();
            QColor highlight = palette.color(QPalette::Highlight);
            highlight.setAlphaF(static_cast<float>(0.3 * *tint));
            // Opaque, so the text colour can be checked against what is really drawn.
            return QBrush(composited(highlight, palette.color(QPalette::Base)));
        }
        break;
    case Qt::DisplayRole:
        switch (index.column()) {
        case portColumn:
            return QString::number(p->port);
        case stateColumn:
            return stateText(p->state);
        case processColumn:
            // A forwarded port names the container it is published for before the forwarder.
            return p->process ? IdentityTexts::processColumnText(*p)
                              : m_ownerTexts.processName(SocketOwner::of(*p));
        case serviceColumn:
            return IdentityTexts::serviceText(*p).value_or(emDash());
        case userColumn:
            return SocketOwnerTexts::userText(SocketOwner::of(*p));
        case localAddressColumn:
            return qs(p->localAddress);
        case remoteAddressColumn:
            return p->remoteAddress ? peerText(*p) : emDash();
        case sentColumn:
            return p->bytesSent ? byteCount(*p->bytesSent) : emDash();
        case receivedColumn:
            return p->bytesReceived ? byteCount(*p->bytesReceived) : emDash();
        case rateColumn: {
            const auto rate = m_rates->find(*m_idPtrs[static_cast<std::size_t>(index.row())]);
            if (rate == m_rates->end())
                return emDash();
            return tr("%1/s").arg(byteCount(static_cast<std::uint64_t>(rate->second.total())));
        }
        }
        break;
    case Qt::TextAlignmentRole:
        if (index.column() >= sentColumn && index.column() <= rateColumn)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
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
            static const QIcon dashed = symbolIcon(Symbol::applicationDashed);
            static const QIcon locked = symbolIcon(Symbol::locked);
            if (!p->process)
                return p->uid ? locked : dashed;
            if (!p->process->path)
                return dashed;
            return ProcessIconProvider::instance().icon(qs(*p->process->path));
        }
        break;
    case Qt::FontRole: {
        static const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        const bool mono = index.column() == portColumn || index.column() == localAddressColumn ||
                          index.column() == remoteAddressColumn;
        if (closed) {
            QFont struck = mono ? fixed : QApplication::font();
            struck.setStrikeOut(true);
            return struck;
        }
        if (mono)
            return fixed;
        break;
    }
    case Qt::ToolTipRole:
        if (index.column() == processColumn && p->process) {
            // The forwarder that really holds the socket, then its executable.
            QStringList lines;
            if (const auto forwarder = IdentityTexts::forwarderText(*p))
                lines << *forwarder;
            if (p->process->path)
                lines << qs(*p->process->path);
            if (!lines.isEmpty())
                return plainToolTip(lines.join(QLatin1Char('\n')));
        }
        if (index.column() == serviceColumn) {
            if (const auto description = IdentityTexts::serviceDescription(*p))
                return plainToolTip(*description);
        }
        // Addresses may be cut in the middle to fit: the tooltip has them whole.
        if (index.column() == localAddressColumn)
            return plainToolTip(qs(p->localAddress));
        if (index.column() == remoteAddressColumn)
            return p->remoteAddress ? plainToolTip(peerText(*p)) : QVariant();
        // A narrow window leaves the state column its coloured dot only.
        if (index.column() == stateColumn && !closed)
            return plainToolTip(stateText(p->state));
        [[fallthrough]];
    case Qt::AccessibleDescriptionRole:
        if (closed)
            return tr("Closed since the last refresh");
        if (role == Qt::AccessibleDescriptionRole && index.column() == portColumn &&
            isNewRow(index.row()))
            return tr("New since the last refresh");
        // Why a row names no process, also for screen readers, which do not read tooltips.
        if (index.column() == processColumn && !p->process)
            return m_ownerTexts.reason(SocketOwner::of(*p));
        if (role == Qt::AccessibleDescriptionRole && index.column() == processColumn)
            if (const auto forwarder = IdentityTexts::forwarderText(*p))
                return *forwarder;
        if (index.column() == userColumn && p->uid)
            return tr("User ID %1").arg(*p->uid);
        break;
    case plainTextRole:
        switch (index.column()) {
        case portColumn:
            return QString::number(p->port);
        case remoteAddressColumn:
            return p->remoteAddress ? peerText(*p) : QString();
        case serviceColumn:
            return IdentityTexts::serviceText(*p).value_or(QString());
        default:
            return data(index, Qt::DisplayRole);
        }
    case idRole:
        return qs(*m_idPtrs[static_cast<std::size_t>(index.row())]);
    case pidRole:
        return p->process ? QVariant(p->process->id) : QVariant();
    case protocolRole:
        return qs(rawValue(p->transportProtocol));
    case pathRole:
        if (p->process && p->process->path)
            return qs(*p->process->path);
        break;
    }
    return {};
}

QVariant PortTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The tooltip repeats the title, which a narrow column may show cut.
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case portColumn:
        return tr("Port");
    case stateColumn:
        return tr("State");
    case processColumn:
        return tr("Process");
    case userColumn:
        return tr("User");
    case localAddressColumn:
        return tr("Local Address");
    case remoteAddressColumn:
        return tr("Remote Address");
    case sentColumn:
        return tr("Sent");
    case receivedColumn:
        return tr("Received");
    case rateColumn:
        return tr("Rate");
    case serviceColumn:
        return tr("Service");
    }
    return {};
}

QString PortTableModel::stateText(SocketState state)
{
    return socketStateText(state);
}

bool PortTableModel::isHiddenByDefault(int column)
{
    // The traffic and service columns are for those who look for them: shown from the
    // header's menu.
    return column == sentColumn || column == receivedColumn || column == rateColumn ||
           column == serviceColumn;
}

bool PortTableModel::isClosedRow(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_closedRows.size())
        return false;
    return m_closedRows[static_cast<std::size_t>(row)] != 0;
}

bool PortTableModel::isNewRow(int row) const
{
    return newTint(row).has_value();
}

std::optional<double> PortTableModel::newTint(int row) const
{
    if (m_newRows.empty() || row < 0 || static_cast<std::size_t>(row) >= m_idPtrs.size())
        return std::nullopt;
    const std::uint64_t key = idKey(*m_idPtrs[static_cast<std::size_t>(row)]);
    const auto now = Clock::now();
    const auto batch = std::find_if(m_newRows.begin(), m_newRows.end(), [&](const NewRows& b) {
        return b.until > now && std::binary_search(b.keys.begin(), b.keys.end(), key);
    });
    if (batch == m_newRows.end())
        return std::nullopt;
    const auto left = batch->until - now;
    // The last second fades out, unless the desktop asks for less motion.
    const auto fade = std::chrono::duration<double>(std::chrono::seconds(1));
    if (!QApplication::isEffectEnabled(Qt::UI_General) || left >= fade)
        return 1.0;
    return std::chrono::duration<double>(left) / fade;
}

Qt::ItemFlags PortTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A closed row is shown, never chosen: nothing acts on a socket that is gone.
    if (isClosedRow(index.row()))
        return Qt::ItemIsEnabled;
    return QAbstractTableModel::flags(index);
}

void PortTableModel::setMarksChanges(bool marks)
{
    if (m_marksChanges == marks)
        return;
    m_marksChanges = marks;
    if (!marks) {
        releaseOnWorker(*m_worker, std::exchange(m_previousPorts, nullptr));
        if (!m_newRows.empty()) {
            m_newRows.clear();
            m_markTimer.stop();
            if (!m_rowPtrs.empty())
                Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1),
                                   {Qt::BackgroundRole});
        }
        request();
    }
}

void PortTableModel::onMarkTimer()
{
    const auto now = Clock::now();
    std::erase_if(m_newRows, [now](const NewRows& b) { return b.until <= now; });
    // Each step repaints the visible rows (Qt repaints the whole view for a range), so the
    // fade takes few steps: five in its last second.
    if (!m_rowPtrs.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1),
                           {Qt::BackgroundRole});
    if (m_newRows.empty())
        return;
    // While some tint fades, a step every fifth of a second; otherwise wake when the next
    // fade starts or, under reduced motion, when the next tint ends.
    auto next = Clock::time_point::max();
    const bool fades = QApplication::isEffectEnabled(Qt::UI_General);
    for (const NewRows& b : m_newRows)
        next = std::min(next, fades ? b.until - std::chrono::seconds(1) : b.until);
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now);
    if (wait < std::chrono::milliseconds(200))
        wait = std::chrono::milliseconds(200);
    m_markTimer.start(wait);
}

bool PortTableModel::isSortable(int column)
{
    return (column >= portColumn && column <= localAddressColumn) ||
           (column >= sentColumn && column <= serviceColumn);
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
    request();
}

void PortTableModel::setPorts(std::vector<PortInfo> ports, bool markChanges)
{
    setPorts(std::make_shared<const std::vector<PortInfo>>(std::move(ports)), markChanges);
}

void PortTableModel::setPorts(std::shared_ptr<const std::vector<PortInfo>> ports, bool markChanges)
{
    // The first list, or one filtered differently, has nothing to compare with.
    auto previous = markChanges && m_marksChanges ? m_ports : nullptr;
    releaseOnWorker(*m_worker, std::exchange(m_previousPorts, std::move(previous)));
    releaseOnWorker(*m_worker, std::exchange(m_ports, std::move(ports)));
    ++m_portsGeneration;
    request();
}

void PortTableModel::setRates(std::shared_ptr<const TrafficRateMap> rates)
{
    m_rates = rates ? std::move(rates) : std::make_shared<const TrafficRateMap>();
    const bool sortedByRate = std::any_of(m_sortOrder.begin(), m_sortOrder.end(),
                                          [](const SortKey& k) { return k.column == rateColumn; });
    if (sortedByRate)
        request();
    else if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, rateColumn), index(rowCount() - 1, rateColumn),
                           {Qt::DisplayRole});
}

int PortTableModel::rowOfId(const std::string& id) const
{
    for (std::size_t i = 0; i < m_idPtrs.size(); ++i) {
        if (*m_idPtrs[i] == id)
            return static_cast<int>(i);
    }
    return -1;
}

const PortInfo* PortTableModel::portAt(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_rowPtrs.size())
        return nullptr;
    return m_rowPtrs[static_cast<std::size_t>(row)];
}

// What the worker found out about a request, against the snapshot shown when it was made.
struct PortTableModel::Plan
{
    std::uint64_t generation = 0;
    std::shared_ptr<const Snapshot> base;
    std::shared_ptr<const Snapshot> next;
    PortTableDiff diff;
    std::vector<std::uint64_t> newKeys; // rows new since the previous list, sorted id hashes
    std::uint64_t portsGeneration = 0;
};

PortTableModel::~PortTableModel()
{
    // Drops the requests not started and joins the worker; a plan still on its way to the
    // GUI thread is dropped there, as this model is gone.
    m_worker.reset();
}

void PortTableModel::request()
{
    const std::uint64_t generation = ++m_requested;
    auto ports = m_ports ? m_ports : std::make_shared<const std::vector<PortInfo>>();
    auto compute = [generation, portsGeneration = m_portsGeneration, ports,
                    previous = m_previousPorts, keys = m_sortOrder, base = m_current,
                    rates = m_rates] {
        auto result = std::make_shared<Plan>();
        Plan& plan = *result;
        plan.generation = generation;
        plan.portsGeneration = portsGeneration;
        plan.base = base;
        // Each record's id once; the rows point into the lists, which they keep alive.
        std::vector<const PortInfo*> rows;
        std::vector<std::string> ids(ports->size());
        rows.reserve(ports->size());
        for (std::size_t i = 0; i < ports->size(); ++i) {
            rows.push_back(&(*ports)[i]);
            (*ports)[i].appendId(ids[i]);
        }
        std::vector<std::shared_ptr<const std::vector<PortInfo>>> lists{ports};
        // Rows that came and went since the previous list; the gone ones are shown once more.
        std::size_t closedFrom = rows.size();
        if (previous && !previous->empty() && previous != ports) {
            std::unordered_set<std::string_view> now(ids.begin(), ids.end());
            std::vector<std::string> previousIds(previous->size());
            std::unordered_set<std::string_view> before;
            before.reserve(previous->size());
            for (std::size_t i = 0; i < previous->size(); ++i) {
                (*previous)[i].appendId(previousIds[i]);
                before.insert(previousIds[i]);
            }
            for (std::size_t i = 0; i < previous->size(); ++i) {
                if (!now.count(previousIds[i])) {
                    rows.push_back(&(*previous)[i]);
                    ids.push_back(std::move(previousIds[i]));
                }
            }
            for (std::size_t i = 0; i < closedFrom; ++i) {
                if (!before.count(ids[i]))
                    plan.newKeys.push_back(idKey(ids[i]));
            }
            if (rows.size() > closedFrom)
                lists.push_back(previous);
            std::sort(plan.newKeys.begin(), plan.newKeys.end());
        }
        const std::vector<std::size_t> order = portRowOrder(rows, keys, rates.get());
        std::vector<const PortInfo*> sortedRows(rows.size());
        std::vector<std::string> sortedIds(rows.size());
        std::vector<char> closed;
        if (rows.size() > closedFrom)
            closed.resize(rows.size(), 0);
        for (std::size_t i = 0; i < order.size(); ++i) {
            sortedRows[i] = rows[order[i]];
            sortedIds[i] = std::move(ids[order[i]]);
            if (order[i] >= closedFrom)
                closed[i] = 1;
        }
        PortRows sorted =
            PortRows::of(std::move(lists), std::move(sortedRows), std::move(sortedIds));
        sorted.closed = std::move(closed);
        auto next = std::make_shared<const Snapshot>(std::move(sorted));
        static const Snapshot empty;
        plan.diff = PortTableDiff::between(base ? *base : empty, *next);
        plan.next = std::move(next);
        return result;
    };
    runThenApply(*m_worker, this, std::move(compute), [this](std::shared_ptr<Plan> plan) {
        apply(*plan);
        // Freeing tens of thousands of records takes milliseconds: let the worker do it.
        m_worker->post([plan = std::move(plan)]() mutable { plan.reset(); });
    });
}

void PortTableModel::pointAt(const Snapshot& snapshot)
{
    m_rowPtrs = snapshot.rows;
    m_idPtrs.resize(snapshot.ids.size());
    for (std::size_t i = 0; i < snapshot.ids.size(); ++i)
        m_idPtrs[i] = &snapshot.ids[i];
    m_closedRows.assign(snapshot.size(), 0);
    for (std::size_t i = 0; i < snapshot.size(); ++i)
        m_closedRows[i] = snapshot.isClosed(i) ? 1 : 0;
}

void PortTableModel::apply(const Plan& plan)
{
    // Only the newest request counts; it was made against the rows shown now.
    if (plan.generation != m_requested || plan.base != m_current)
        return;
    m_applied = plan.generation;
    const int lastColumn = columnCount_ - 1;
    // Keeps the old rows alive while the view still reads some of them.
    std::shared_ptr<const Snapshot> old = m_current;
    const PortTableDiff& diff = plan.diff;
    switch (diff.kind) {
    case PortTableDiff::unchanged:
        m_current = plan.next;
        pointAt(*m_current);
        break;
    case PortTableDiff::contentsOnly:
        m_current = plan.next;
        pointAt(*m_current);
        for (const auto& [first, last] : diff.changedRuns)
            Q_EMIT dataChanged(index(first, 0), index(last, lastColumn));
        break;
    case PortTableDiff::reset:
        Q_EMIT aboutToReplaceRows();
        beginResetModel();
        m_current = plan.next;
        pointAt(*m_current);
        endResetModel();
        Q_EMIT rowsReplaced();
        break;
    case PortTableDiff::incremental: {
        const Snapshot& next = *plan.next;
        for (auto run = diff.removedRuns.rbegin(); run != diff.removedRuns.rend(); ++run) {
            beginRemoveRows({}, run->first, run->second);
            m_rowPtrs.erase(m_rowPtrs.begin() + run->first, m_rowPtrs.begin() + run->second + 1);
            m_idPtrs.erase(m_idPtrs.begin() + run->first, m_idPtrs.begin() + run->second + 1);
            m_closedRows.erase(m_closedRows.begin() + run->first,
                               m_closedRows.begin() + run->second + 1);
            endRemoveRows();
        }
        // The survivors are now in their final relative order; each inserted run goes to its
        // final row, in ascending order, so earlier rows are already in place.
        for (const auto& [first, last] : diff.insertedRuns) {
            beginInsertRows({}, first, last);
            std::vector<const PortInfo*> rows;
            std::vector<const std::string*> ids;
            std::vector<char> closed;
            for (int i = first; i <= last; ++i) {
                const auto row = static_cast<std::size_t>(i);
                rows.push_back(next.rows[row]);
                ids.push_back(&next.ids[row]);
                closed.push_back(next.isClosed(row) ? 1 : 0);
            }
            m_rowPtrs.insert(m_rowPtrs.begin() + first, rows.begin(), rows.end());
            m_idPtrs.insert(m_idPtrs.begin() + first, ids.begin(), ids.end());
            m_closedRows.insert(m_closedRows.begin() + first, closed.begin(), closed.end());
            endInsertRows();
        }
        m_current = plan.next;
        pointAt(*m_current);
        for (int row : diff.changedRows)
            Q_EMIT dataChanged(index(row, 0), index(row, lastColumn));
        break;
    }
    }
    m_worker->post([old = std::move(old)]() mutable { old.reset(); });
    // A re-sort of the same lists finds the same new rows: their tint started with the list.
    if (plan.portsGeneration != m_markedGeneration) {
        m_markedGeneration = plan.portsGeneration;
        if (!plan.newKeys.empty()) {
            m_newRows.push_back({Clock::now() + m_newRowDuration, plan.newKeys});
            if (!m_markTimer.isActive())
                onMarkTimer();
        }
    }
    Q_EMIT rowsApplied();
}

void PortTableModel::onIconLoaded(const QString& path)
{
    Q_UNUSED(path);
    if (!m_rowPtrs.empty())
        Q_EMIT dataChanged(index(0, processColumn), index(rowCount() - 1, processColumn),
                           {Qt::DecorationRole});
}

} // namespace wharvel
