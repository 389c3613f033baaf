// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/CommandNames.h"
#include "cli/Commands.h"
#include "cli/Controls.h"
#include "cli/TerminalText.h"

namespace {

constexpr int usageError = 2;
constexpr std::string_view moreInformation = "Run 'wharvel-cli --help' for more information.\n";

// The command word: the first argument that is not an option. The program's own options
// (--help, --version) take no value, so nothing before it can be an option's value.
std::string_view commandWord(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            return i + 1 < argc ? std::string_view(argv[i + 1]) : std::string_view();
        if (!argument.starts_with('-'))
            return argument;
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    using namespace wharvel::cli;
    setOutputCharset(charsetFromLocale());

    CLI::App app{"wharvel-cli: what is listening on this port, and can I stop it?", "wharvel-cli"};
    app.set_version_flag("--version", WHARVEL_VERSION);
    app.require_subcommand(1);
    // Every error names the program first, the parser's own included; its text may quote
    // what was typed, so it is escaped like any other outside text.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return "wharvel-cli: " + escapeForTerminal(e.what()) + "\n" + std::string(moreInformation);
    });
    // The window reaches other users' processes through its polkit helper; the terminal has
    // its own, older way, and this program stays a plain one.
    app.footer("Other users' processes: an ordinary user sees every socket and its owner, but "
               "neither\nthe process of another user's socket nor the right to quit it. "
               "wharvel-cli runs\nwith the rights it is given: `sudo wharvel-cli ...` shows and "
               "quits every process.");

    CommandAction run;
    addListCommand(app, run);
    addKillCommand(app, run, StopControlMakers{makeContainerControl, makeUnitControl});
    addInspectCommand(app, run);
    addScanCommand(app, run);
    addCloseCommand(app, run);

    if (const std::string_view word = commandWord(argc, argv); !word.empty()) {
        std::vector<std::string> names;
        for (const CLI::App* command : app.get_subcommands({}))
            names.push_back(command->get_name());
        if (std::find(names.begin(), names.end(), word) == names.end()) {
            std::string message = "wharvel-cli: unknown command '" + escapeForTerminal(word) + "'";
            if (const auto closest = closestName(word, names))
                message += "; did you mean '" + *closest + "'?";
            message += "\n";
            message += moreInformation;
            std::fputs(message.c_str(), stderr);
            return usageError;
        }
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return usageError; // whatever the parser's own code
    }
    return run ? run() : usageError;
}
