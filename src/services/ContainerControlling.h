// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "models/ProcessIdentity.h"

namespace wharvel {

// How asking a container engine to stop a container ended.
enum class ContainerStopResult
{
    stopped,          // the engine stopped it
    alreadyStopped,   // it was not running
    notFound,         // the engine knows no such container
    permissionDenied, // the engine's API socket refuses the caller
    // No API socket answered: `command` names what to run instead ("podman stop web").
    engineUnreachable,
    failed, // the engine answered with an error; `detail` says what it said
};

struct ContainerStopOutcome
{
    ContainerStopResult result = ContainerStopResult::failed;
    std::string detail;                 // the engine's own message, when it gave one
    std::optional<std::string> command; // engineUnreachable: the command that would stop it
};

// Stops containers through their engine's API: never by signalling a process, never by
// running the engine's command-line program. Synchronous; callers on a GUI thread move the
// call to a worker.
class ContainerControlling
{
public:
    virtual ~ContainerControlling() = default;
    virtual ContainerStopOutcome stopContainer(const ContainerRef& container) = 0;
};

} // namespace wharvel
