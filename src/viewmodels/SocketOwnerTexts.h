// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QString>
#include <cstdint>

#include "viewmodels/SocketOwner.h"

namespace wharvel {

// The words every screen uses for sockets whose process cannot be seen, so the table, the
// grouped view, the inspector, the menus and the toasts agree.
class SocketOwnerTexts
{
    Q_DECLARE_TR_FUNCTIONS(SocketOwnerTexts)

public:
    explicit SocketOwnerTexts(std::uint32_t viewer = SocketOwner::viewerUid()) : m_viewer(viewer) {}

    // The user column: the name, else the uid's number, else an em dash.
    static QString userText(const SocketOwner& owner);
    // In place of a process name: "root's process", "Protected process", "No process".
    QString processName(const SocketOwner& owner) const;
    // The heading of a group of such sockets: "root's processes".
    QString groupName(const SocketOwner& owner) const;
    // One or two sentences: why the process is not shown and what would show it.
    QString reason(const SocketOwner& owner) const;
    // Why such a process cannot be quit from here.
    QString quitRefusal(const SocketOwner& owner) const;
    // Under the list: how many listed sockets belong to other users' processes.
    static QString otherUsersNotice(qint64 count);
    // What would show those processes.
    static QString administratorHint();

private:
    static QString seeingItNeedsAdministrator();

    std::uint32_t m_viewer;
};

} // namespace wharvel
