// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "services/ConnectionClosing.h"
#include "services/PortScanning.h"
#include "services/ProcessManaging.h"

namespace wharvel::helper {

// The privileged side of the protocol: reads requests from one descriptor and answers on
// another until the input closes. It holds no state but the last request id (so a request
// read twice is never acted on twice) and touches nothing but what the three services do.
class HelperServer final
{
public:
    HelperServer(PortScanning& scanner, ProcessManaging& manager, ConnectionClosing& closer,
                 int input, int output);

    // The scanner for lists asked of every network namespace; without one, such a list is the
    // ordinary scanner's.
    void setAllNamespacesScanner(PortScanning& scanner) { m_allNamespacesScanner = &scanner; }

    // Greets, then serves requests one at a time. Returns 0 once the input is closed, 1 when
    // the output is gone or the input cannot be read.
    int run();

private:
    bool handleLine(std::string_view line);
    bool answerList(std::uint64_t id, bool allNamespaces);
    // Writes out what the buffer holds; false when the reader has gone.
    bool flush();

    PortScanning& m_scanner;
    PortScanning* m_allNamespacesScanner = nullptr;
    ProcessManaging& m_manager;
    ConnectionClosing& m_closer;
    int m_input;
    int m_output;
    std::uint64_t m_lastId = 0;
    std::string m_out;
};

} // namespace wharvel::helper
