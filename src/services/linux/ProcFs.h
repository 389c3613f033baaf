#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "models/PortProcess.h"
#include "services/linux/ScanFd.h"

namespace wharvel::detail {

// Opens the proc root (normally "/proc") as a directory; an invalid fd on failure.
ScanFd openProcRoot(const std::string& path);

// The numeric entries of the proc root, ascending. No value when it cannot be listed.
std::optional<std::vector<pid_t>> listPids(int procRoot);

// The socket inodes behind the descriptors of pid, in ascending descriptor order (one entry
// per descriptor, so a socket held twice appears twice). Empty when the table cannot be read.
std::vector<std::uint64_t> socketInodes(int procRoot, pid_t pid);

// Name and executable path of pid. No value when the process has vanished.
std::optional<PortProcess> readProcess(int procRoot, pid_t pid);

// The name rule: a 15-byte comm (the kernel cuts names there) is expanded to the basename of
// the executable or of argv[0] when that basename starts with it. Raw bytes in, raw bytes out.
std::string expandProcessName(const std::string& comm, const std::optional<std::string>& exePath,
                              const std::string& argv0);

} // namespace wharvel::detail
