// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/PortInfo.h"
#include "viewmodels/SocketOwnerTexts.h"
#include "viewmodels/TrafficRates.h"
#include "views/PortTableDiff.h"

namespace wharvel {

class Executor;

// The rows of the flat port table: the caller's records in their sorted order. The model
// shares the caller's list rather than copying it (tens of thousands of records), and its
// rows point into it. New records arrive as a whole list; sorting them and working out what changed
// happens on a worker thread, and the result reaches the view as differences (rows removed,
// inserted, changed), so a refresh keeps the selection, the scroll position and the sort without
// stalling the GUI thread. When the order of the surviving rows changes or the change is
// large, the model resets instead, announcing it with aboutToReplaceRows()/rowsReplaced()
// so the view can restore its selection by id. Only the newest request is applied.
//
// A refreshed list (setPorts with markChanges) is compared with the list before it on the
// worker: rows that are new are tinted for a few seconds (the tint fades at the end unless
// the desktop asks for reduced motion), and rows whose socket has gone stay one more list,
// greyed, struck through and not selectable, before they go.
class PortTableModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        portColumn,
        stateColumn,
        processColumn,
        userColumn,
        localAddressColumn,
        remoteAddressColumn,
        // Each TCP connection's traffic: hidden until the user shows them.
        sentColumn,
        receivedColumn,
        rateColumn,
        // The container, sandboxed application or systemd unit behind the socket: hidden
        // until the user shows it. Numbered after the others so saved column states keep
        // their meaning.
        serviceColumn,
        columnCount_
    };
    enum Role
    {
        idRole = Qt::UserRole + 1, // QString: PortInfo::id()
        pidRole,                   // int, or invalid when the process cannot be seen
        protocolRole,              // "TCP" or "UDP"
        pathRole,                  // executable path, or an invalid QVariant
        plainTextRole,             // QString: the cell as plain data, for copying ("" when absent)
    };

    struct SortKey
    {
        Column column;
        Qt::SortOrder order;
        bool operator==(const SortKey&) const = default;
    };

    explicit PortTableModel(QObject* parent = nullptr);
    ~PortTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The clicked column becomes the first sort key; earlier keys break its ties. The
    // "Remote Address" column does not sort. By process, the sockets whose process cannot
    // be seen come after the named processes in either direction, ordered by their owner.
    void sort(int column, Qt::SortOrder order) override;

    // Replaces the caller's records (in the caller's order) and re-sorts. `markChanges`:
    // the records are a refresh of the previous ones, so the rows new since then are marked
    // as new for a few seconds and the rows gone since then stay one more list, marked as
    // closed.
    void setPorts(std::shared_ptr<const std::vector<PortInfo>> ports, bool markChanges = false);
    void setPorts(std::vector<PortInfo> ports, bool markChanges = false);
    // Replaces the rates by id the Rate column shows; re-sorts only when sorted by rate.
    void setRates(std::shared_ptr<const TrafficRateMap> rates);
    const TrafficRateMap& rates() const { return *m_rates; }

    // A copy of the rows as shown (the last applied request).
    std::vector<PortInfo> sortedPorts() const { return m_current->records(); }
    // True while a request is still being sorted on the worker.
    bool isUpdating() const { return m_requested != m_applied; }
    const std::vector<SortKey>& sortOrder() const { return m_sortOrder; }
    // Row of the record with this id, or -1.
    int rowOfId(const std::string& id) const;
    const PortInfo* portAt(int row) const;

    // Marking of new and closed rows (on by default). Turning it off clears the marks.
    void setMarksChanges(bool marks);
    bool marksChanges() const { return m_marksChanges; }
    // How long a new row stays tinted (3 seconds).
    void setNewRowDuration(std::chrono::milliseconds duration) { m_newRowDuration = duration; }
    // Whether the row is tinted as new.
    bool isNewRow(int row) const;

    // The id of the row (PortInfo::id()); the row must exist.
    const std::string& idAt(int row) const { return *m_idPtrs[static_cast<std::size_t>(row)]; }
    // A row kept for one more list after its socket closed: shown, not selectable.
    bool isClosedRow(int row) const;

    static bool isSortable(int column);
    // Columns the table shows only when the user asks for them (header menu).
    static bool isHiddenByDefault(int column);
    // The name the State column shows for a state.
    static QString stateText(SocketState state);

    using Snapshot = PortRows; // sorted
    struct Plan;

Q_SIGNALS:
    void aboutToReplaceRows();
    void rowsReplaced();
    // A request has been applied (also when nothing changed).
    void rowsApplied();

private:
    void request();
    void apply(const Plan& plan);
    void pointAt(const Snapshot& snapshot);
    void onIconLoaded(const QString& path);
    void onMarkTimer();
    // How strong the new-row tint is now: 1 until its last second, then down to 0 (or 1
    // until it ends, under reduced motion); nothing when the row is not new.
    std::optional<double> newTint(int row) const;

    using Clock = std::chrono::steady_clock;

    std::shared_ptr<const std::vector<PortInfo>> m_ports; // as given
    // The list before m_ports, when m_ports is its refresh: rows to mark come from both.
    std::shared_ptr<const std::vector<PortInfo>> m_previousPorts;
    bool m_marksChanges = true;
    std::chrono::milliseconds m_newRowDuration{3000};
    // The rows new in one list, by a hash of their ids (sorted), and when their tint ends;
    // oldest first. A list's new rows end together, so expiry drops one vector rather than
    // thousands of map entries, and no id string is kept.
    struct NewRows
    {
        Clock::time_point until;
        std::vector<std::uint64_t> keys;
    };
    std::vector<NewRows> m_newRows;
    QTimer m_markTimer;
    std::uint64_t m_portsGeneration = 0;  // bumped by setPorts
    std::uint64_t m_markedGeneration = 0; // the lists whose new rows were tinted
    std::shared_ptr<const TrafficRateMap> m_rates;
    std::shared_ptr<const Snapshot> m_current; // sorted, what the view shows
    // The rows as the view sees them; during an incremental update they point into both the
    // old and the new snapshot.
    std::vector<const PortInfo*> m_rowPtrs;
    std::vector<const std::string*> m_idPtrs;
    std::vector<char> m_closedRows; // parallel to m_rowPtrs
    std::vector<SortKey> m_sortOrder{{portColumn, Qt::AscendingOrder}};
    SocketOwnerTexts m_ownerTexts;
    std::uint64_t m_requested = 0;
    std::uint64_t m_applied = 0;
    // One thread: it sorts and diffs the requests, and frees the snapshots the model let go.
    std::unique_ptr<Executor> m_worker;
};

} // namespace wharvel
