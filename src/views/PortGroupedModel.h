// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractItemModel>
#include <memory>
#include <vector>

#include "models/PortFiltering.h"
#include "viewmodels/SocketOwnerTexts.h"

namespace wharvel {

// A two-level tree over ProcessGroup lists: one top-level row per group (the header),
// one child row per socket of the group.
class PortGroupedModel final : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Role
    {
        isHeaderRole = Qt::UserRole + 1, // bool
        pidRole,                         // int, or invalid for a group by owner
        portCountRole,                   // int, headers
        pathRole,                        // executable path or invalid, headers
        portTextRole,                    // "8080/TCP", rows
        localAddressRole,                // rows
        remoteTextRole,                  // "→ 10.0.0.2:443" or invalid, rows
        idRole,                          // PortInfo id, rows
        groupKeyRole,                    // ProcessGroup::key(), headers and rows
    };

    explicit PortGroupedModel(QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Replaces the groups; does nothing when they are equal. Views keep expanded sections
    // by group key across the reset (see PortGroupedView).
    void setGroups(std::vector<ProcessGroup> groups);
    // The same, sharing the caller's list: the caller compared it with the previous one
    // already (on a worker), so only the same list is ignored.
    void setGroups(std::shared_ptr<const std::vector<ProcessGroup>> groups);
    const std::vector<ProcessGroup>& groups() const { return *m_groups; }
    // Groups made by service or container (groupPortsByService) are named after it; the
    // others after their process or owner.
    void setNamesServices(bool byService);
    bool namesServices() const { return m_namesServices; }
    int rowOfGroup(int pid) const;
    int rowOfGroupKey(const std::string& key) const;

Q_SIGNALS:
    void aboutToReplaceGroups();
    void groupsReplaced();

private:
    const ProcessGroup* groupOf(const QModelIndex& index) const;
    void onIconLoaded();

    std::shared_ptr<const std::vector<ProcessGroup>> m_groups =
        std::make_shared<const std::vector<ProcessGroup>>();
    SocketOwnerTexts m_ownerTexts;
    bool m_namesServices = false;
};

} // namespace wharvel
