// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include "views/ElevationBar.h"
#include "views/LocalPortsView.h"
#include "views/PortGroupedView.h"
#include "views/PortTableView.h"
#include "views/ProcessDetailView.h"
#include "views/ProcessQuitFlow.h"
#include "views/StateView.h"
#include "views/ToastView.h"

// The Local Ports screen's pieces, found as a user's tools would find them: by the object
// names the screen gives them.
namespace wharvel::test {

template <typename T> T* screenPart(const LocalPortsView* screen, const char* name)
{
    return screen->findChild<T*>(QLatin1String(name));
}

inline QLineEdit* searchField(const LocalPortsView* s)
{
    return screenPart<QLineEdit>(s, "searchField");
}
inline QAction* clearSearchAction(const LocalPortsView* s)
{
    return screenPart<QAction>(s, "clearSearch");
}
inline QToolButton* closeInspectorButton(const LocalPortsView* s)
{
    return screenPart<QToolButton>(s, "closeInspector");
}
inline QToolButton* flatButton(const LocalPortsView* s)
{
    return screenPart<QToolButton>(s, "flatListButton");
}
inline QToolButton* groupedButton(const LocalPortsView* s)
{
    return screenPart<QToolButton>(s, "groupedListButton");
}
inline QToolButton* pauseButton(const LocalPortsView* s)
{
    return screenPart<QToolButton>(s, "pauseButton");
}
inline StateView* emptyState(const LocalPortsView* s)
{
    return screenPart<StateView>(s, "noOpenPorts");
}
inline StateView* errorState(const LocalPortsView* s)
{
    return screenPart<StateView>(s, "scanError");
}
inline StateView* noMatchesState(const LocalPortsView* s)
{
    return screenPart<StateView>(s, "noMatches");
}
inline QWidget* otherUsersNotice(const LocalPortsView* s)
{
    return screenPart<QWidget>(s, "otherUsersNotice");
}
// Empty while the notice is hidden.
inline QString otherUsersNoticeText(const LocalPortsView* s)
{
    const QWidget* notice = otherUsersNotice(s);
    const QLabel* text = screenPart<QLabel>(s, "otherUsersNoticeText");
    return notice && text && notice->isVisibleTo(s) ? text->text() : QString();
}
inline PortTableView* tableView(const LocalPortsView* s)
{
    return screenPart<PortTableView>(s, "portTableView");
}
inline PortGroupedView* groupedView(const LocalPortsView* s)
{
    return screenPart<PortGroupedView>(s, "portGroupedView");
}
inline ProcessDetailView* inspector(const LocalPortsView* s)
{
    return screenPart<ProcessDetailView>(s, "inspector");
}
inline ToastView* toast(const LocalPortsView* s)
{
    return screenPart<ToastView>(s, "toast");
}
// What the screen shows in its list's place: the table, the grouped view or a state.
inline QWidget* currentContent(const LocalPortsView* s)
{
    const auto* stack = screenPart<QStackedWidget>(s, "content");
    return stack ? stack->currentWidget() : nullptr;
}
inline ProcessQuitFlow* quitFlow(const LocalPortsView* s)
{
    return screenPart<ProcessQuitFlow>(s, "quitFlow");
}
inline ElevationBar* elevationBar(const LocalPortsView* s)
{
    return screenPart<ElevationBar>(s, "elevationBar");
}
inline QPushButton* showAllProcessesButton(const LocalPortsView* s)
{
    return screenPart<QPushButton>(s, "showAllProcessesButton");
}
inline QString title(const LocalPortsView* s)
{
    const auto* label = screenPart<QLabel>(s, "screenTitle");
    return label ? label->text() : QString();
}
inline QString subtitleText(const LocalPortsView* s)
{
    const auto* label = screenPart<QLabel>(s, "subtitle");
    return label ? label->text() : QString();
}

} // namespace wharvel::test
