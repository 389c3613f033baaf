// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "services/linux/UniqueFd.h"

namespace wharvel::test {

using detail::UniqueFd;

// A TCP listener on a loopback address; port 0 lets the kernel choose.
struct Listener
{
    explicit Listener(const char* address = "127.0.0.1", std::uint16_t port = 0, int backlog = 128);
    // True when a connection waits in the accept queue.
    bool hasPendingConnection() const;
    // Accepts one connection and reads from it: what the peer sent before closing.
    // Fails the calling test when nothing waits.
    std::string acceptAndRead() const;

    UniqueFd fd;
    std::uint16_t port = 0;
};

// A loopback port bound but not listening: connections are refused, and no other
// program can take the port while it is held.
struct RefusingPort
{
    RefusingPort();

    UniqueFd fd;
    std::uint16_t port = 0;
};

// A listener whose accept queue is kept full: Linux drops further SYNs, so a connect
// to it never hears back.
struct SilentPort
{
    explicit SilentPort(std::uint16_t port = 0);

    // The connection attempts to this port that wait for an answer (SYN_SENT sockets of the
    // calling thread's network namespace, the filler aside): for each, how many times the
    // kernel has sent its SYN again (the first time after a second without an answer).
    std::vector<int> unansweredAttempts() const;

    Listener listener;
    UniqueFd filler;
    std::uint16_t port = 0;
};

// Number of descriptors this process holds.
int openDescriptorCount();

// Runs `body` on a new thread that lives in a fresh network namespace with only
// loopback up. Returns false, without running it, when namespaces are not available
// (not root).
bool runInFreshNetworkNamespace(const std::function<void()>& body);

// Makes the calling thread's network namespace fresh, with loopback up.
bool enterFreshNetworkNamespace();

// Sets net.ipv4.ip_local_port_range of the calling thread's network namespace.
bool setEphemeralPortRange(int low, int high);

} // namespace wharvel::test
