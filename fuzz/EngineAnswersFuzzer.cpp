// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the readers of what container engines write (their API's container
// list, Docker's state files, Podman's storage list, error answers): none may crash, and
// whatever they accept must hold only values in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "services/EngineAnswers.h"

namespace {

void check(const wharvel::KnownContainer& container)
{
    const std::string& id = container.ref.id;
    if (id.empty() || id.size() > 128 || id.find_first_not_of("0123456789abcdefABCDEF") != id.npos)
        std::abort();
    if (container.ref.name.empty() || container.ref.name.size() > 256)
        std::abort();
    for (const wharvel::PublishedPort& port : container.ports)
        if (port.hostPort == 0 || port.containerPort == 0)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto list =
            wharvel::engine::parseContainerList(wharvel::ContainerEngine::docker, text))
        for (const auto& container : *list)
            check(container);
    for (const auto& container : wharvel::engine::parsePodmanStorage(text))
        check(container);
    // A config and a host config, split at the first NUL.
    const auto split = text.find('\0');
    const auto config = text.substr(0, split);
    const auto hostConfig = split == text.npos ? std::string_view() : text.substr(split + 1);
    if (const auto container = wharvel::engine::parseDockerState(config, hostConfig))
        check(*container);
    if (const auto message = wharvel::engine::errorMessage(text))
        if (message->empty() || message->size() > 1024)
            std::abort();
    wharvel::engine::isContainerReference(text);
    return 0;
}
