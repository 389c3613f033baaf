// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/PortInfo.h"
#include "models/PortProcess.h"
#include "viewmodels/IdentityTexts.h"
#include "viewmodels/ProcessDetailViewModel.h"
#include "viewmodels/SocketOwnerTexts.h"
#include "views/ConnectionActions.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace wharvel {

class ThroughputChart;

// What the inspector shows; the screen fills it from the process detail view model.
struct ProcessDetailContent
{
    // Absent for sockets whose process cannot be seen; `owner` then says whose they are.
    std::optional<PortProcess> process = PortProcess{};
    SocketOwner owner;
    // Without a process: every such socket of the owner (possibly of several processes),
    // rather than one socket.
    bool wholeOwner = false;
    std::vector<PortInfo> ports;
    // When the process was first seen gone: the figures are then the last it had, and its
    // uptime stops there.
    std::optional<QDateTime> exitedAt;
    std::optional<quint64> memoryBytes;
    std::optional<double> cpuPercent;
    std::optional<QDateTime> startDate;
    QMap<QString, QString> resolvedHostnames;
    // The selection's throughput, oldest first.
    std::vector<ProcessDetailViewModel::ThroughputSample> throughput;
    // What stands behind the process: its service, container, application, network
    // namespace, where a forwarded port leads; only what is known.
    std::vector<IdentityRow> identity;
    // Under those rows: what the user cannot see from here (a container's own sockets).
    std::optional<QString> identityNote;

    bool operator==(const ProcessDetailContent&) const = default;
};

// The inspector panel: icon, name, pid and application id of a process, what stands behind it
// (service, container, application), its memory, CPU and uptime, its sockets with their peers' host
// names, and its executable path. For sockets whose process cannot be seen it names their owner and
// explains, in place of the figures and the path, why the process is not shown.
class ProcessDetailView final : public QWidget
{
    Q_OBJECT

public:
    explicit ProcessDetailView(QWidget* parent = nullptr);

    void setContent(const ProcessDetailContent& content);
    // Where Tab lands in the inspector: its scrolling body, which arrow keys then scroll.
    QWidget* focusTarget() const;
    // Without them the connection rows offer no "Close Connection…".
    void setConnectionActions(ConnectionActions actions);
    const ProcessDetailContent& content() const { return m_content; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void showProcess(const PortProcess& process);
    void showOwner(const SocketOwner& owner);
    void rebuildConnections();
    void updateFigures();
    void updateIcon();
    void updateExited();
    void updateHeaderToolTips();
    void rebuildIdentity();

    ProcessDetailContent m_content;
    QScrollArea* m_scroll;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_pid;
    QLabel* m_appId;
    QWidget* m_figuresRow;
    QLabel* m_figures[3];
    QLabel* m_captions[3];
    QWidget* m_cards[3];
    QLabel* m_exited;
    QLabel* m_explanation;
    QWidget* m_executableSection;
    QWidget* m_identitySection;
    QLabel* m_identityNote;
    QWidget* m_throughputSection;
    ThroughputChart* m_chart;
    ConnectionActions m_connectionActions;
    QLabel* m_connectionsTitle;
    QWidget* m_connections;
    QVBoxLayout* m_connectionsLayout;
    QLabel* m_executable;
    std::optional<QString> m_iconPath;
    SocketOwnerTexts m_ownerTexts;
    int m_uptimeTimer = 0;
};

} // namespace wharvel
