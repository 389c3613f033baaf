// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Controls.h"

#include "services/EngineContainerControl.h"
#include "services/EngineContainerDirectory.h"
#include "services/EngineEndpoints.h"
#include "services/linux/SystemdUnits.h"

namespace wharvel::cli {

std::unique_ptr<ContainerControlling> makeContainerControl()
{
    return std::make_unique<EngineContainerControl>(EngineEndpoints::fromEnvironment());
}

std::unique_ptr<UnitControlling> makeUnitControl()
{
    return std::make_unique<SystemdUnits>();
}

std::shared_ptr<ContainerDirectory> makeContainerDirectory()
{
    return std::make_shared<EngineContainerDirectory>(EngineEndpoints::fromEnvironment());
}

} // namespace wharvel::cli
