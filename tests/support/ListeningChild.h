// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

#include <sys/types.h>

namespace wharvel::test {

// A forked child holding a TCP listener on 127.0.0.1, for helper tests that need someone
// else's socket. Killed and reaped when the object goes.
class ListeningChild
{
public:
    // `uid`: the user the child (and so its socket) belongs to; the test's own by default.
    explicit ListeningChild(std::optional<uid_t> uid = std::nullopt);
    ~ListeningChild();
    ListeningChild(const ListeningChild&) = delete;
    ListeningChild& operator=(const ListeningChild&) = delete;

    pid_t pid() const { return m_pid; }
    std::uint16_t port() const { return m_port; }
    // Whether the child is still running (never reaps).
    bool alive() const;

private:
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
};

} // namespace wharvel::test
