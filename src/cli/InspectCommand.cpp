#include "cli/Commands.h"

namespace wharvel::cli {

// Not built yet: the subcommand is simply absent.
void addInspectCommand(CLI::App&, CommandAction&) {}

} // namespace wharvel::cli
