// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/RecordIdentity.h"

namespace wharvel {

namespace {

const std::optional<std::string> noText;

} // namespace

const ProcessIdentity* identityOf(const PortInfo& record)
{
    return record.process ? record.process->identity.get() : nullptr;
}

const ContainerRef* containerOf(const PortInfo& record)
{
    if (record.forward && record.forward->container)
        return &*record.forward->container;
    if (const ProcessIdentity* identity = identityOf(record); identity && identity->container)
        return &*identity->container;
    if (record.netns && record.netns->container)
        return &*record.netns->container;
    return nullptr;
}

const std::optional<std::string>& unitOf(const PortInfo& record)
{
    const ProcessIdentity* identity = identityOf(record);
    return identity ? identity->unit : noText;
}

std::optional<UnitScope> unitScopeOf(const PortInfo& record)
{
    const ProcessIdentity* identity = identityOf(record);
    return identity ? identity->unitScope : std::nullopt;
}

const std::optional<std::string>& sandboxAppOf(const PortInfo& record)
{
    const ProcessIdentity* identity = identityOf(record);
    return identity ? identity->sandboxApp : noText;
}

std::optional<std::string> serviceLabel(const PortInfo& record)
{
    if (const ContainerRef* container = containerOf(record); container && !container->name.empty())
        return container->name;
    if (const auto& app = sandboxAppOf(record))
        return app;
    return unitOf(record);
}

} // namespace wharvel
