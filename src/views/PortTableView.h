#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include <sys/types.h>

#include "models/PortInfo.h"
#include "views/ConnectionActions.h"
#include "views/ProcessQuitFlow.h"

class QMenu;
class QTableView;

namespace wharvel {

class PortTableModel;

using PortsForProcess = std::function<std::vector<PortInfo>(pid_t)>;

// The flat, sortable, single-selection table of sockets, with a quit command in each row's
// context menu and its own quit flow.
class PortTableView final : public QWidget
{
    Q_OBJECT

public:
    PortTableView(QuitActions quitActions, PortsForProcess portsForProcess,
                  QWidget* parent = nullptr);

    void setPorts(std::vector<PortInfo> ports);
    // Without them the row menu offers no "Close Connection…".
    void setConnectionActions(ConnectionActions actions);

    // The header's menu: one checkable item per column that may be hidden.
    QMenu* makeHeaderMenu(QWidget* parent);

    // The id of the selected row, or empty.
    QString selectedId() const;
    void setSelectedId(const QString& id);

    QTableView* tableView() const { return m_table; }
    PortTableModel* model() const { return m_model; }

    // The context menu for a row id (empty when the row is gone).
    QMenu* makeContextMenu(const QString& id, QWidget* parent);
    // Asks to quit the process of the row with this id, as the context menu's command does.
    void requestQuit(const QString& id);
    ProcessQuitFlow* quitFlow() const { return m_quitFlow; }

Q_SIGNALS:
    // The selected row changed; an empty id means none.
    void selectionChanged(const QString& id);

private:
    void showContextMenu(const QPoint& pos);
    void addCloseConnectionItem(QMenu* menu, const PortInfo& record);
    void announceSelection();

    PortsForProcess m_portsForProcess;
    ConnectionActions m_connectionActions;
    ProcessQuitFlow* m_quitFlow;
    QTableView* m_table;
    PortTableModel* m_model;
    QString m_savedSelection;
    QString m_announcedSelection;
    int m_savedScroll = 0;
    bool m_restoring = false;
};

} // namespace wharvel
