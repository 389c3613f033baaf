// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sys/types.h>

#include "models/PortInfo.h"
#include "views/ConnectionActions.h"
#include "views/ProcessQuitFlow.h"

class QAction;
class QMenu;
class QTableView;
class QTimer;

namespace wharvel {

class PortTableModel;

using PortsForProcess = std::function<std::vector<PortInfo>(pid_t)>;

// The flat, sortable table of sockets, with a quit command in each row's context menu that
// asks the screen's one quit flow. Rows can be selected together (Ctrl+A, Shift, Ctrl) to be
// copied; the current row is the one the rest of the window follows. Columns fit the table's
// width: the view measures what each needs and views/ColumnFit shares the width out (process
// and addresses take the spare room, process, state and addresses give way when it is short),
// so the table never scrolls sideways at a usual width. A column the user resizes keeps its
// width; the header's context menu hides and shows columns.
class PortTableView final : public QWidget
{
    Q_OBJECT

public:
    explicit PortTableView(QuitRequest requestQuit, QWidget* parent = nullptr);

    // `markChanges`: this list is the same list as the one before, refreshed (not filtered
    // differently), so the rows that came and went are marked.
    void setPorts(std::shared_ptr<const std::vector<PortInfo>> ports, bool markChanges = false);
    void setPorts(std::vector<PortInfo> ports, bool markChanges = false);
    // Without them the row menu offers no "Close Connection…".
    void setConnectionActions(ConnectionActions actions);

    // The id of the current row when it is selected, else of the first selected row, or
    // empty.
    QString selectedId() const;
    // Makes the row with this id the current and only selected row.
    void setSelectedId(const QString& id);
    // The ids of every selected row, in table order.
    QStringList selectedIds() const;

    QTableView* tableView() const { return m_table; }
    PortTableModel* model() const { return m_model; }

    // The context menu for a row id (empty when the row is gone).
    QMenu* makeContextMenu(const QString& id, QWidget* parent);
    // The header's context menu: one checkable item per column, built from the model.
    QMenu* makeHeaderMenu(QWidget* parent);
    // Asks to quit the process of the row with this id, as the context menu's command does.
    void requestQuit(const QString& id);

    // The selected rows as tab-separated text: a header line, then one line per row in
    // table order, visible columns in their shown order (the port's protocol in a column of
    // its own). Tabs and line breaks inside values become spaces.
    QString selectedRowsText() const;
    // Ctrl+C and the context menu's "Copy": selectedRowsText() to the clipboard.
    QAction* copyAction() const { return m_copyAction; }

    // Column order, widths the user chose, hidden columns and the sort, as bytes to keep.
    QByteArray saveColumnState() const;
    // Applies saved bytes; false (and nothing changed) when they are not such a state.
    bool restoreColumnState(const QByteArray& bytes);
    // Fits the columns to the table's width again; widths the user chose are kept.
    void fitColumns();
    // Forgets the widths the user chose and fits every column.
    void resetColumnWidths();

    void setColumnHidden(int column, bool hidden);

Q_SIGNALS:
    // The current selected row changed; an empty id means none.
    void selectionChanged(const QString& id);
    // The user changed the columns (order, width, visibility or sort).
    void columnStateChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showContextMenu(const QPoint& pos);
    void showHeaderMenu(const QPoint& pos);
    void addCloseConnectionItem(QMenu* menu, const PortInfo& record);
    void announceSelection();
    void scheduleFit();
    void restoreSelection();

    QuitRequest m_requestQuit;
    ConnectionActions m_connectionActions;
    QTableView* m_table;
    PortTableModel* m_model;
    QAction* m_copyAction;
    QTimer* m_fitTimer;
    // Columns whose width the user set by dragging; fitting leaves them alone.
    QSet<int> m_userSized;
    bool m_fitting = false;
    bool m_fittedWithRows = false;
    QStringList m_savedSelection;
    QString m_savedCurrent;
    QString m_announcedSelection;
    int m_savedScroll = 0;
    bool m_restoring = false;
};

} // namespace wharvel
