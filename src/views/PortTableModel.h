#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "models/PortInfo.h"

namespace wharvel {

// The rows of the flat port table: the caller's records, kept in their own sorted copy.
// New records arrive as a whole list and reach the view as differences (rows removed,
// inserted, changed), so a refresh keeps the selection, the scroll position and the sort.
// When the order of the surviving rows changes or the change is large, the model resets
// instead, announcing it with aboutToReplaceRows()/rowsReplaced() so the view can restore
// its selection by id.
class PortTableModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        portColumn,
        stateColumn,
        processColumn,
        localAddressColumn,
        remoteAddressColumn,
        columnCount_
    };
    enum Role
    {
        idRole = Qt::UserRole + 1, // QString: PortInfo::id()
        pidRole,                   // int
        protocolRole,              // "TCP" or "UDP"
        pathRole,                  // executable path, or an invalid QVariant
    };

    struct SortKey
    {
        Column column;
        Qt::SortOrder order;
        bool operator==(const SortKey&) const = default;
    };

    explicit PortTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The clicked column becomes the first sort key; earlier keys break its ties. The
    // "Remote Address" column does not sort.
    void sort(int column, Qt::SortOrder order) override;

    // Replaces the caller's records (in the caller's order) and re-sorts.
    void setPorts(std::vector<PortInfo> ports);

    const std::vector<PortInfo>& sortedPorts() const { return m_rows; }
    const std::vector<SortKey>& sortOrder() const { return m_sortOrder; }
    // Row of the record with this id, or -1.
    int rowOfId(const std::string& id) const;
    const PortInfo* portAt(int row) const;

    static bool isSortable(int column);
    // Stably sorts by the keys: the first decides, each further one breaks ties.
    static std::vector<PortInfo> sorted(const std::vector<PortInfo>& ports,
                                        const std::vector<SortKey>& keys);

Q_SIGNALS:
    void aboutToReplaceRows();
    void rowsReplaced();

private:
    void applySorted(std::vector<PortInfo> next);
    void onIconLoaded(const QString& path);

    std::vector<PortInfo> m_ports; // as given
    std::vector<PortInfo> m_rows;  // sorted, what the view shows
    std::vector<std::string> m_ids;
    std::vector<SortKey> m_sortOrder{{portColumn, Qt::AscendingOrder}};
};

} // namespace wharvel
