// SPDX-License-Identifier: GPL-3.0-or-later
// wharvel-helper: the part of Wharvel that runs as root, started by the window through
// pkexec. It takes no arguments and reads no files of its own; it answers the requests of
// the one window that started it on its standard input and output, and ends with them.
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "helper/HelperServer.h"
#include "services/ConnectionCloser.h"
#include "services/EngineContainerDirectory.h"
#include "services/EngineEndpoints.h"
#include "services/PortScanner.h"
#include "services/ProcessManager.h"

int main(int argc, char**)
{
    if (argc != 1) {
        std::fputs("wharvel-helper is started by Wharvel and takes no arguments\n", stderr);
        return 2;
    }
    // A window that goes away mid-answer is a closed pipe: the write fails and the helper
    // ends, instead of being killed by SIGPIPE halfway through a line.
    std::signal(SIGPIPE, SIG_IGN);
    ::umask(077);
    if (::chdir("/") != 0)
        return 1;

    // Containers are named by the system's engines, at their usual places only: the helper
    // runs as root and takes no direction from the environment of whoever started it.
    const auto containers = std::make_shared<wharvel::EngineContainerDirectory>(
        wharvel::EngineEndpoints::fromEnvironment([](std::string_view) { return std::nullopt; }));
    wharvel::PortScannerOptions ownNamespace;
    ownNamespace.containers = containers;
    wharvel::PortScanner scanner(ownNamespace);
    wharvel::PortScannerOptions allNamespaces;
    allNamespaces.allNamespaces = true;
    allNamespaces.containers = containers;
    wharvel::PortScanner allNamespacesScanner(allNamespaces);
    wharvel::ProcessManager manager;
    wharvel::ConnectionCloser closer;
    wharvel::helper::HelperServer server(scanner, manager, closer, STDIN_FILENO, STDOUT_FILENO);
    server.setAllNamespacesScanner(allNamespacesScanner);
    return server.run();
}
