// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <sys/types.h>

#include "support/ForkedChild.h"

namespace wharvel::test {

// A forked child in a network namespace of its own, loopback up, holding a TCP listener and a
// bound UDP socket on 127.0.0.1: the sockets of a container, or of an `ip netns` namespace
// when given a name (the namespace is then bind-mounted at /run/netns/<name> as `ip netns`
// does it, and unmounted when the object goes). Killed and reaped when the object goes.
// Needs root.
class NamespacedListener
{
public:
    // `port` 0: whatever port the kernel picks (both sockets get the same).
    explicit NamespacedListener(std::optional<std::string> name = std::nullopt,
                                std::uint16_t port = 0);
    ~NamespacedListener();
    NamespacedListener(const NamespacedListener&) = delete;
    NamespacedListener& operator=(const NamespacedListener&) = delete;

    // Empty when the child is in place with its sockets; else what went wrong.
    const std::string& failure() const { return m_failure; }
    pid_t pid() const { return m_child.pid(); }
    std::uint16_t port() const { return m_port; }
    // The namespace's inode, as /proc/<pid>/ns/net names it: net:[<inode>].
    std::uint64_t namespaceInode() const { return m_inode; }

private:
    ForkedChild m_child;
    std::optional<std::string> m_mountPoint;
    std::string m_failure;
    std::uint16_t m_port = 0;
    std::uint64_t m_inode = 0;
};

} // namespace wharvel::test
