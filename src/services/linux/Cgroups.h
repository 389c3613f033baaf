// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "models/ProcessIdentity.h"

// What the cgroup a process sits in says about it. systemd names every cgroup it creates after
// a unit, and container engines name theirs after the container, so the path in
// /proc/<pid>/cgroup tells the unit, the container and the sandboxed application without asking
// any of them.
namespace wharvel::cgroups {

// Reads the text of /proc/<pid>/cgroup ("<hierarchy>:<controllers>:<path>" lines) into the
// unit, container and sandboxed application of the process; the role is left ordinary.
//
// Which line: systemd's own tree is the `name=systemd` line on cgroup v1 and on hybrid systems
// (there the `0::` line is only mirrored, and older systemd leaves it at the root), and the
// `0::` line on a pure v2 system. Those two come first, in that order; the controllers' lines of
// v1 come after them, because a container engine with the cgroupfs driver and no systemd puts
// its containers only there. The first line, in that order, that names a unit, a container or
// an application is the answer: a hierarchy nobody manages stays at the root and says nothing.
//
// Within a path, the container is the outermost one named (the one the host's engine runs),
// and the unit is the deepest one at or above it: below a container, units belong to the
// container's own systemd, which the host cannot stop. A unit below `user@<uid>.service` is the
// user manager's; every other unit is the system's. A container's name is its short id here.
ProcessIdentity parse(std::string_view text);

// The first 12 characters of a container id: how engines show it.
std::string shortId(std::string_view id);

} // namespace wharvel::cgroups
