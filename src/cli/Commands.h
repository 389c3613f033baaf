// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace wharvel::cli {

// What main() runs once the command line is parsed; returns the exit code.
using CommandAction = std::function<int()>;

// Each subcommand adds itself to the parser and, when it is chosen, sets `run`.
void addListCommand(CLI::App& app, CommandAction& run);
void addKillCommand(CLI::App& app, CommandAction& run);
void addInspectCommand(CLI::App& app, CommandAction& run);
void addScanCommand(CLI::App& app, CommandAction& run);
void addCloseCommand(CLI::App& app, CommandAction& run);

} // namespace wharvel::cli
