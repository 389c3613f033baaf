// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>

#include "services/linux/AddressResolution.h"

namespace wharvel {

// Stops a running connect scan from any thread. `wakeFd` (an eventfd, or -1) is
// written so that a scan waiting in epoll notices at once.
struct ConnectScanCancellation
{
    std::atomic<bool> cancelled{false};
    int wakeFd = -1;
};

struct ProbeOutcome
{
    bool open = false;
    std::chrono::nanoseconds latency{0}; // from the start of the probe to its outcome
};

enum class ConnectScanEnd
{
    completed,
    cancelled,
    // Out of descriptors, local ports or memory with no probe of the scan's own in flight to
    // free any: the ports not yet probed could only have been guessed closed.
    outOfResources,
};

// Probes every port of `ports` against `targets` (tried in order when one refuses), at
// most `window` at a time, each under `timeout`. `onOutcome(index, outcome)` runs on the
// calling thread exactly once per finished probe, unless the scan is cancelled while
// ports remain to be started: then the probes in flight are dropped without a call and
// the result is ConnectScanEnd::cancelled. A resource shortage that waiting for the probes in
// flight cannot end stops the scan the same way, with ConnectScanEnd::outOfResources.
ConnectScanEnd
runConnectScan(std::span<const ConnectTarget> targets, std::span<const std::uint16_t> ports,
               std::chrono::nanoseconds timeout, std::size_t window,
               const ConnectScanCancellation& cancellation,
               const std::function<void(std::size_t, const ProbeOutcome&)>& onOutcome);

} // namespace wharvel
