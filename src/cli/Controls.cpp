// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Controls.h"

#include <string>

namespace wharvel::cli {

namespace {

// Until the engines' API client is built in: no engine answers, and the message names the
// command a person can run instead.
class NoContainerControl final : public ContainerControlling
{
public:
    ContainerStopOutcome stopContainer(const ContainerRef& container) override
    {
        ContainerStopOutcome outcome;
        outcome.result = ContainerStopResult::engineUnreachable;
        const std::string& which = container.name.empty() ? container.id : container.name;
        outcome.command = std::string(rawValue(container.engine)) + " stop " + which;
        return outcome;
    }
};

// Until the D-Bus client is built in: systemd's manager cannot be reached.
class NoUnitControl final : public UnitControlling
{
public:
    UnitStopOutcome stopUnit(const std::string&, UnitScope) override
    {
        return UnitStopOutcome{UnitStopResult::busUnavailable,
                               "this build of wharvel-cli has no D-Bus client"};
    }
    std::optional<std::string> restartSetting(const std::string&, UnitScope) override
    {
        return std::nullopt;
    }
};

} // namespace

std::unique_ptr<ContainerControlling> makeContainerControl()
{
    return std::make_unique<NoContainerControl>();
}

std::unique_ptr<UnitControlling> makeUnitControl()
{
    return std::make_unique<NoUnitControl>();
}

} // namespace wharvel::cli
