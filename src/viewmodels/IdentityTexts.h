// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QString>
#include <optional>
#include <vector>

#include "models/PortInfo.h"

namespace wharvel {

// One line of what stands behind a process, as the inspector lists it: "Container",
// "web (Docker, 3f2a1b0c9d8e)".
struct IdentityRow
{
    QString label;
    QString value;

    bool operator==(const IdentityRow&) const = default;
};

// How the window names what stands behind a socket: the container a forwarded port is
// published for, the service, container or application of its process. One place for the
// table, its sorting and copying, the grouped view and the inspector.
class IdentityTexts
{
    Q_DECLARE_TR_FUNCTIONS(wharvel::IdentityTexts)

public:
    // "web (Docker)": the container a forwarder's socket publishes the port for, when the
    // record is such a socket and the container is known.
    static std::optional<QString> forwardedContainerName(const PortInfo& record);
    // What the Process column shows for a record with a process: the forwarded container
    // first, else the process's display name.
    static QString processColumnText(const PortInfo& record);
    // "Forwarded by docker-proxy (PID 812)", for a forwarded record with a process.
    static std::optional<QString> forwarderText(const PortInfo& record);
    // The Service column: serviceLabel(), nothing when none is known.
    static std::optional<QString> serviceText(const PortInfo& record);
    // Says what the service text is: "Docker container web", "Sandboxed application
    // org.example.App", "systemd service nginx.service (user)".
    static std::optional<QString> serviceDescription(const PortInfo& record);
    // The inspector's identity lines for the records of one subject: Service, Container, App,
    // Network namespace, Forwarded to; each only when known, distinct values joined.
    static std::vector<IdentityRow> identityRows(const std::vector<PortInfo>& records);
    // "web (Docker, 3f2a1b0c9d8e)".
    static QString containerText(const ContainerRef& container);
    // Why the sockets a container's processes hold inside its own network are not listed.
    static QString containerSocketsNote();
    // The name a container goes by: its name, else its short id.
    static QString containerName(const ContainerRef& container);
};

} // namespace wharvel
