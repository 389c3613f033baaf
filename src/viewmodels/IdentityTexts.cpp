// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewmodels/IdentityTexts.h"

#include <QStringList>

#include "models/RecordIdentity.h"
#include "viewmodels/ProcessDisplayName.h"

namespace wharvel {

namespace {

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

QString engineName(ContainerEngine engine)
{
    return QString::fromUtf8(displayName(engine));
}

void addDistinct(QStringList& list, const QString& value)
{
    if (!value.isEmpty() && !list.contains(value))
        list.append(value);
}

} // namespace

QString IdentityTexts::containerName(const ContainerRef& container)
{
    if (!container.name.empty())
        return text(container.name);
    return text(container.id.substr(0, 12));
}

QString IdentityTexts::containerText(const ContainerRef& container)
{
    const QString shortId = text(container.id.substr(0, 12));
    if (container.name.empty() || shortId.isEmpty() || text(container.name) == shortId)
        return tr("%1 (%2)").arg(containerName(container), engineName(container.engine));
    return tr("%1 (%2, %3)").arg(text(container.name), engineName(container.engine), shortId);
}

QString IdentityTexts::containerSocketsNote()
{
    return tr("The container's own sockets, inside its network, are listed with “Show All "
              "Processes”.");
}

std::optional<QString> IdentityTexts::forwardedContainerName(const PortInfo& record)
{
    if (!record.forward || !record.forward->container)
        return std::nullopt;
    const ContainerRef& container = *record.forward->container;
    const QString name = containerName(container);
    if (name.isEmpty())
        return std::nullopt;
    return tr("%1 (%2)").arg(name, engineName(container.engine));
}

QString IdentityTexts::processColumnText(const PortInfo& record)
{
    if (std::optional<QString> container = forwardedContainerName(record))
        return *container;
    return processDisplayName(record.process ? std::optional<std::string_view>(record.process->name)
                                             : std::nullopt);
}

std::optional<QString> IdentityTexts::forwarderText(const PortInfo& record)
{
    if (!record.forward || !record.process)
        return std::nullopt;
    return tr("Forwarded by %1 (PID %2)")
        .arg(processDisplayName(record.process->name))
        .arg(record.process->id);
}

std::optional<QString> IdentityTexts::serviceText(const PortInfo& record)
{
    if (std::optional<std::string> label = serviceLabel(record))
        return text(*label);
    return std::nullopt;
}

std::optional<QString> IdentityTexts::serviceDescription(const PortInfo& record)
{
    if (const ContainerRef* container = containerOf(record); container && !container->name.empty())
        return tr("%1 container %2").arg(engineName(container->engine), text(container->name));
    if (const auto& app = sandboxAppOf(record))
        return tr("Sandboxed application %1").arg(text(*app));
    if (const auto& unit = unitOf(record)) {
        return unitScopeOf(record) == UnitScope::user
                   ? tr("systemd unit %1 (user)").arg(text(*unit))
                   : tr("systemd unit %1").arg(text(*unit));
    }
    return std::nullopt;
}

std::vector<IdentityRow> IdentityTexts::identityRows(const std::vector<PortInfo>& records)
{
    QStringList units;
    QStringList containers;
    QStringList apps;
    QStringList namespaces;
    QStringList destinations;
    for (const PortInfo& record : records) {
        if (const auto& unit = unitOf(record)) {
            addDistinct(units, unitScopeOf(record) == UnitScope::user
                                   ? tr("%1 (user)").arg(text(*unit))
                                   : text(*unit));
        }
        if (const ContainerRef* container = containerOf(record))
            addDistinct(containers, containerText(*container));
        if (const auto& app = sandboxAppOf(record))
            addDistinct(apps, text(*app));
        if (record.netns)
            addDistinct(namespaces, text(record.netns->name));
        if (record.forward && record.forward->forwardsTo)
            addDistinct(destinations, text(*record.forward->forwardsTo));
    }
    std::vector<IdentityRow> rows;
    const QString separator = QStringLiteral(", ");
    if (!units.isEmpty())
        rows.push_back({tr("Service"), units.join(separator)});
    if (!containers.isEmpty())
        rows.push_back({tr("Container"), containers.join(separator)});
    if (!apps.isEmpty())
        rows.push_back({tr("App"), apps.join(separator)});
    if (!namespaces.isEmpty())
        rows.push_back({tr("Network namespace"), namespaces.join(separator)});
    if (!destinations.isEmpty())
        rows.push_back({tr("Forwarded to"), destinations.join(separator)});
    return rows;
}

} // namespace wharvel
