// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the privileged helper's request reader (the one input a root
// process takes from a user's program) and to the window's reader of the helper's greeting,
// the other line of the protocol. Whatever the request reader accepts must write back to a
// line it reads the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "helper/HelperProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace wharvel::helper;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto request = parseRequest(line);
    if (request) {
        if (request->id == 0)
            std::abort();
        const bool signals =
            request->kind == RequestKind::quit || request->kind == RequestKind::forceQuit;
        if (signals && request->pid <= 1)
            std::abort();
        std::string again = requestLine(*request);
        if (again.empty() || again.back() != '\n' || again.size() > maxRequestBytes)
            std::abort();
        again.pop_back();
        const auto reread = parseRequest(again);
        if (!reread || !(*reread == *request))
            std::abort();
    } else if (request.error().message.empty()) {
        std::abort();
    }
    const auto version = parseGreeting(line);
    if (!version && version.error().empty())
        std::abort();
    return 0;
}
