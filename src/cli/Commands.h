// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

namespace CLI {
class App;
}

namespace wharvel {
class ContainerControlling;
class UnitControlling;
} // namespace wharvel

namespace wharvel::cli {

// What main() runs once the command line is parsed; returns the exit code.
using CommandAction = std::function<int()>;

// How `kill` gets its ways to stop containers and services, called only when it runs; either
// may give nothing (the feature is not available).
struct StopControlMakers
{
    std::function<std::unique_ptr<ContainerControlling>()> containers;
    std::function<std::unique_ptr<UnitControlling>()> units;
};

// Each subcommand adds itself to the parser and, when it is chosen, sets `run`.
void addListCommand(CLI::App& app, CommandAction& run);
void addKillCommand(CLI::App& app, CommandAction& run, StopControlMakers makers);
void addInspectCommand(CLI::App& app, CommandAction& run);
void addScanCommand(CLI::App& app, CommandAction& run);
void addCloseCommand(CLI::App& app, CommandAction& run);

} // namespace wharvel::cli
