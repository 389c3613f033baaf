#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include <sys/types.h>

#include "models/PortInfo.h"
#include "views/ProcessKillConfirmation.h"

class QMenu;
class QTableView;

namespace wharvel {

class PortTableModel;

using PortsForProcess = std::function<std::vector<PortInfo>(pid_t)>;

// The flat, sortable, single-selection table of sockets, with a quit command in each row's
// context menu and its own quit / force-quit confirmation.
class PortTableView final : public QWidget
{
    Q_OBJECT

public:
    PortTableView(KillAction onKill, KillAction onForceQuit, PortsForProcess portsForProcess,
                  QWidget* parent = nullptr);

    void setPorts(std::vector<PortInfo> ports);

    // The id of the selected row, or empty.
    QString selectedId() const;
    void setSelectedId(const QString& id);

    QTableView* tableView() const { return m_table; }
    PortTableModel* model() const { return m_model; }

    // The context menu for a row id (empty when the row is gone).
    QMenu* makeContextMenu(const QString& id, QWidget* parent);
    // Starts the quit flow for the row with this id, as the context menu's command does.
    void requestQuit(const QString& id);

    const std::optional<PortInfo>& pendingKillPort() const { return m_pendingKillPort; }
    const std::optional<PortInfo>& pendingForceQuitPort() const { return m_pendingForceQuitPort; }
    QMessageBox* quitDialog() const { return m_quitDialog; }
    QMessageBox* forceQuitDialog() const { return m_forceQuitDialog; }

Q_SIGNALS:
    // The selected row changed; an empty id means none.
    void selectionChanged(const QString& id);

private:
    void setPendingKillPort(std::optional<PortInfo> port);
    void setPendingForceQuitPort(std::optional<PortInfo> port);
    void showContextMenu(const QPoint& pos);
    void announceSelection();

    KillAction m_onKill;
    KillAction m_onForceQuit;
    PortsForProcess m_portsForProcess;
    QTableView* m_table;
    PortTableModel* m_model;
    std::optional<PortInfo> m_pendingKillPort;
    std::optional<PortInfo> m_pendingForceQuitPort;
    std::vector<std::uint16_t> m_cachedKillPorts;
    QString m_cachedKillPortsStr;
    QPointer<QMessageBox> m_quitDialog;
    QPointer<QMessageBox> m_forceQuitDialog;
    QString m_savedSelection;
    QString m_announcedSelection;
    int m_savedScroll = 0;
    bool m_restoring = false;
};

} // namespace wharvel
