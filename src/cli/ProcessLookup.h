#pragma once

#include <optional>

#include <sys/types.h>

#include "models/PortProcess.h"

namespace wharvel::cli {

// Name and executable path of a running process, read the way the socket inventory reads
// them; nothing when it is gone or has exited.
std::optional<PortProcess> lookUpProcess(pid_t pid);

} // namespace wharvel::cli
