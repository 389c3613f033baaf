// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include <sys/types.h>

#include "models/PortFiltering.h"
#include "views/ProcessQuitFlow.h"

class QMenu;
class QTreeView;

namespace wharvel {

class PortGroupedModel;

// Shows a group in the inspector: its process, or its owner's sockets when the process
// cannot be seen.
using GroupSelection = std::function<void(const ProcessGroup&)>;

// The port list gathered per process: one collapsible section per process, with an info
// button that shows the process in the inspector and a context menu that asks to quit it. Sockets
// whose process cannot be seen form one section per owner, which cannot be quit.
class PortGroupedView final : public QWidget
{
    Q_OBJECT

public:
    PortGroupedView(QuitRequest requestQuit, GroupSelection onSelect, QWidget* parent = nullptr);

    void setGroups(std::vector<ProcessGroup> groups);
    void setGroups(std::shared_ptr<const std::vector<ProcessGroup>> groups);

    QTreeView* treeView() const { return m_tree; }
    PortGroupedModel* model() const { return m_model; }

    // The context menu of a group header row (empty for any other row). For a group by
    // owner, quitting is offered disabled, with the reason as its tooltip.
    QMenu* makeContextMenu(int groupRow, QWidget* parent);
    // Asks to quit a group's process, as the context menu's quit command does.
    void startQuit(int groupRow);
    // What the info button does.
    void showDetails(int groupRow);

    // The info button's area within a header row's rectangle.
    static QRect infoButtonRect(const QRect& row);

private:
    void showContextMenu(const QPoint& pos);

    QuitRequest m_requestQuit;
    GroupSelection m_onSelect;
    QTreeView* m_tree;
    PortGroupedModel* m_model;
    QSet<QString> m_expanded; // group keys
    int m_savedScroll = 0;
};

} // namespace wharvel
