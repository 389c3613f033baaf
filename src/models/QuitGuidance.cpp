// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/QuitGuidance.h"

#include "models/RecordIdentity.h"

namespace wharvel {

bool isServiceUnit(const std::string& unit)
{
    constexpr std::string_view suffix = ".service";
    return unit.size() > suffix.size() && unit.ends_with(suffix);
}

QuitGuidance quitGuidance(const ProcessIdentity* identity)
{
    QuitGuidance guidance;
    if (!identity)
        return guidance;
    if (identity->role == ProcessRole::portForwarder) {
        guidance.route = QuitRoute::portForwarder;
        guidance.engine = identity->engine;
        return guidance;
    }
    if (identity->role == ProcessRole::containerEngine) {
        guidance.route = QuitRoute::containerEngine;
        guidance.engine = identity->engine;
        return guidance;
    }
    if (identity->container) {
        guidance.route = QuitRoute::containerProcess;
        guidance.container = identity->container;
        guidance.engine = identity->container->engine;
        return guidance;
    }
    if (identity->unit && isServiceUnit(*identity->unit)) {
        guidance.route = QuitRoute::serviceProcess;
        guidance.unit = identity->unit;
        guidance.unitScope = identity->unitScope;
    }
    return guidance;
}

QuitGuidance quitGuidance(const PortInfo& record)
{
    if (record.forward) {
        // The forwarder, or the engine holding the port itself: either way the port belongs to
        // the container.
        QuitGuidance guidance;
        guidance.route = QuitRoute::portForwarder;
        guidance.engine = record.forward->engine;
        guidance.container = record.forward->container;
        guidance.forwardsTo = record.forward->forwardsTo;
        return guidance;
    }
    if (const ProcessIdentity* identity = identityOf(record))
        return quitGuidance(identity);
    return {};
}

} // namespace wharvel
