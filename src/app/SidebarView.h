// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QListWidget>
#include <optional>

#include "app/SidebarItem.h"

namespace wharvel {

class LocalPortsViewModel;
class RemoteScanViewModel;

// The main window's navigation: "Monitor" with "Local Ports" and its open-port badge;
// "Scan" with "Remote Scan" and the recent hosts, each a button that scans it again.
class SidebarView final : public QListWidget
{
    Q_OBJECT

public:
    enum Role
    {
        kindRole = Qt::UserRole + 1,
        hostRole,
        badgeRole
    };
    enum Kind
    {
        sectionHeader,
        sectionItem,
        recentHost
    };

    SidebarView(LocalPortsViewModel* localPorts, RemoteScanViewModel* remoteScan,
                QWidget* parent = nullptr);

    std::optional<SidebarItem> selection() const;
    void setSelection(std::optional<SidebarItem> item);

    QListWidgetItem* itemFor(SidebarItem item) const;
    QListWidgetItem* recentHostItem(const QString& host) const;
    // The context menu of a recent host row.
    QMenu* makeContextMenu(QListWidgetItem* item, QWidget* parent);
    // What a click on a recent host does.
    void rescan(const QString& host);

Q_SIGNALS:
    void selectionChanged(std::optional<wharvel::SidebarItem> item);

private:
    void rebuildRecentHosts();
    void updateBadge();

    LocalPortsViewModel* m_localPorts;
    RemoteScanViewModel* m_remoteScan;
    QListWidgetItem* m_localItem;
    QListWidgetItem* m_remoteItem;
};

} // namespace wharvel
