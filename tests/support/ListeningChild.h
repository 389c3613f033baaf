// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

#include <sys/types.h>

#include "support/ChildProcess.h"

namespace wharvel::test {

// A forked child holding a TCP listener on 127.0.0.1 that no other process shares: someone
// else's socket for the scanner, the CLI and the helper. Killed and reaped when the object
// goes.
class ListeningChild
{
public:
    // `uid`: the user the child (and so its socket) belongs to; the test's own by default.
    explicit ListeningChild(std::optional<uid_t> uid = std::nullopt,
                            ChildProcess::OnTerm onTerm = ChildProcess::OnTerm::exit);
    explicit ListeningChild(ChildProcess::OnTerm onTerm) : ListeningChild(std::nullopt, onTerm) {}

    ChildProcess& child() { return m_child; }
    pid_t pid() const { return m_child.pid(); }
    std::uint16_t port() const { return m_port; }
    // Whether the child is still running (never reaps).
    bool alive() const { return m_child.alive(); }

private:
    ChildProcess m_child;
    std::uint16_t m_port = 0;
};

} // namespace wharvel::test
