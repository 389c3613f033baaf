// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/UserNames.h"

#include <cerrno>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "models/Utf8.h"

namespace wharvel {

std::optional<std::string> userName(std::uint32_t uid)
{
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error =
            ::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1U << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error == EINTR)
            continue;
        if (error != 0 || !found || !found->pw_name || !*found->pw_name)
            return std::nullopt;
        // Names come from a file anyone with root can edit: keep them valid UTF-8 like every
        // other text the scanner passes on.
        return toValidUtf8(found->pw_name);
    }
}

} // namespace wharvel
