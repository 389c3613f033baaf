// SPDX-License-Identifier: GPL-3.0-or-later
// wharvel-helper: the part of Wharvel that runs as root, started by the window through
// pkexec. It takes no arguments and reads no files of its own; it answers the requests of
// the one window that started it on its standard input and output, and ends with them.
#include <csignal>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "helper/HelperServer.h"
#include "services/ConnectionCloser.h"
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

    wharvel::PortScanner scanner;
    wharvel::PortScannerOptions allNamespaces;
    allNamespaces.allNamespaces = true;
    wharvel::PortScanner allNamespacesScanner(allNamespaces);
    wharvel::ProcessManager manager;
    wharvel::ConnectionCloser closer;
    wharvel::helper::HelperServer server(scanner, manager, closer, STDIN_FILENO, STDOUT_FILENO);
    server.setAllNamespacesScanner(allNamespacesScanner);
    return server.run();
}
