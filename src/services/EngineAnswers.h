// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/ContainerDirectory.h"

// What container engines write, read into records: their APIs' answers and their state
// files. Everything here is outside text, possibly broken or hostile: every reader checks
// each value's type and range and drops what does not fit, never throws, and refuses
// nesting deeper than any engine writes.
namespace wharvel::engine {

// The running containers in an answer to GET /containers/json (Docker's, and Podman's
// compatible API). No value when the text is not such a list.
std::optional<std::vector<KnownContainer>> parseContainerList(ContainerEngine engine,
                                                              std::string_view body);

// A running Docker container from its state folder: config.v2.json (id, name, state,
// networks, ports) and hostconfig.json (the port bindings asked for, for ports the first
// does not list). No value for a stopped container or an unreadable config.
std::optional<KnownContainer> parseDockerState(std::string_view config,
                                               std::string_view hostConfig);

// The containers Podman's storage lists in containers.json: ids and names only (it keeps
// neither state nor networks there), stopped ones included.
std::vector<KnownContainer> parsePodmanStorage(std::string_view containersJson);

// The "message" of an engine's error answer ({"message":"No such container: web"}), else
// nothing.
std::optional<std::string> errorMessage(std::string_view body);

// True for text an engine takes as a container's id or name and that is safe in a URL path
// and on a command line: a letter or digit, then letters, digits, '_', '.', '-'.
bool isContainerReference(std::string_view text);

} // namespace wharvel::engine
