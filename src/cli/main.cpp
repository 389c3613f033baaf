#include <cstdio>

#include <CLI/CLI.hpp>

#include "cli/Commands.h"

int main(int argc, char** argv)
{
    CLI::App app{"wharvel-cli: what is listening on this port, and can I stop it?", "wharvel-cli"};
    app.set_version_flag("--version", WHARVEL_VERSION);
    app.require_subcommand(1);
    // The window reaches other users' processes through its polkit helper; the terminal has
    // its own, older way, and this program stays a plain one.
    app.footer("Other users' processes: an ordinary user sees every socket and its owner, but "
               "neither\nthe process of another user's socket nor the right to quit it. "
               "wharvel-cli runs\nwith the rights it is given: `sudo wharvel-cli ...` shows and "
               "quits every process.");

    wharvel::cli::CommandAction run;
    wharvel::cli::addListCommand(app, run);
    wharvel::cli::addKillCommand(app, run);
    wharvel::cli::addInspectCommand(app, run);
    wharvel::cli::addScanCommand(app, run);
    wharvel::cli::addCloseCommand(app, run);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2; // usage error, whatever the parser's own code
    }
    return run ? run() : 2;
}
