// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace wharvel {

using Uuid = std::array<std::uint8_t, 16>;

// A fresh random (version 4) UUID.
Uuid makeUuid();
// Lower-case "8-4-4-4-12" form.
std::string toString(const Uuid& uuid);

// The outcome of one TCP connect probe.
struct ScanResult
{
    Uuid id = makeUuid();
    std::string host;
    std::string address; // numeric ("127.0.0.1", "::1"), in scans of each address only
    std::uint16_t port = 0;
    bool isOpen = false;
    std::optional<std::string> serviceName;          // open ports only
    std::optional<std::chrono::nanoseconds> latency; // open ports only

    // "45.6 ms", or nothing without a latency.
    std::optional<std::string> formattedLatency() const;

    bool operator==(const ScanResult&) const = default;
};

} // namespace wharvel
