// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/PortInfo.h"

namespace wharvel {

// The records of one pid, for the grouped-by-application presentation. Sockets whose process
// cannot be seen are grouped by their owner instead: one group per uid (and one for the
// sockets no user holds).
struct ProcessGroup
{
    std::optional<PortProcess> process;     // the process of the first record; absent: by owner
    std::optional<std::uint32_t> uid;       // without a process: the owner of every socket
    std::optional<std::string> user;        // the owner's name, when it has one
    std::vector<PortInfo> ports;            // in the order of the filtered list
    std::vector<std::uint16_t> portNumbers; // ports[i].port, duplicates included

    // "<pid>", or "u<uid>" / "u" for a group by owner: stable across refreshes.
    std::string key() const;

    bool operator==(const ProcessGroup&) const = default;
};

// True when the process name or the owner's user name contains the text (ignoring case), the
// port's decimal text starts with it, the local or remote address contains it
// (case-sensitive), or what stands behind the socket does (ignoring case): the systemd unit,
// the container's name or id (a forwarder's socket: the container it publishes for), the
// sandboxed app, the network namespace's name.
// The text is used as typed: no trimming.
bool matchesSearch(const PortInfo& port, std::string_view searchText);

// The records that match, stably sorted by port ascending. An empty text returns the
// list unchanged, in scan order.
std::vector<PortInfo> filterPorts(const std::vector<PortInfo>& ports, std::string_view searchText);

// One group per distinct pid, ordered by the first record's process name
// (case-insensitively, stable), then one group per owner of the sockets without a process,
// ordered by user name (unnamed uids by number, the ownerless last); each group keeps the
// records in list order.
std::vector<ProcessGroup> groupPorts(const std::vector<PortInfo>& ports);

// Case-insensitive containment and ordering of UTF-8 texts (simple Unicode case folding).
bool containsIgnoringCase(std::string_view haystack, std::string_view needle);
int compareIgnoringCase(std::string_view a, std::string_view b);

} // namespace wharvel
