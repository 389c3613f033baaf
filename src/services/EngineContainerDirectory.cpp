// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/EngineContainerDirectory.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/EngineAnswers.h"
#include "services/linux/EngineApi.h"
#include "services/linux/UniqueFd.h"

namespace wharvel {
namespace {

using detail::UniqueFd;

// A state file larger than this is not one an engine wrote for one container (or, for
// Podman's list, for any sane number of them).
constexpr off_t maxConfigSize = 4 * 1024 * 1024;
constexpr off_t maxStorageListSize = 32 * 1024 * 1024;
// More containers than a state folder could hold on a real machine: the rest is skipped.
constexpr int maxStateEntries = 10000;

// Opens `name` below `parent` for reading without following a symbolic link in its last
// component, and only when it is a regular file or a folder as asked: a FIFO planted where
// a state file should be must not hang the reader, a link must not send it elsewhere.
UniqueFd openBelow(int parent, const char* name, bool folder)
{
    const int flags =
        O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | (folder ? O_DIRECTORY : O_NONBLOCK);
    UniqueFd fd(::openat(parent, name, flags));
    if (!fd)
        return {};
    struct stat status
    {};
    if (::fstat(fd.get(), &status) != 0 ||
        (folder ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode)))
        return {};
    return fd;
}

// The whole of a regular file no larger than `limit`; nothing otherwise.
std::optional<std::string> readSmallFile(int parent, const char* name, off_t limit)
{
    const UniqueFd fd = openBelow(parent, name, false);
    if (!fd)
        return std::nullopt;
    struct stat status
    {};
    if (::fstat(fd.get(), &status) != 0 || status.st_size > limit)
        return std::nullopt;
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(count));
        // It grew while being read: whatever it is now, it is not a config.
        if (text.size() > static_cast<std::size_t>(limit))
            return std::nullopt;
    }
}

// The names of a folder's entries that look like container ids.
std::vector<std::string> containerFolders(int folder)
{
    std::vector<std::string> names;
    const int copy = ::dup(folder); // closedir() closes the descriptor it was given
    if (copy < 0)
        return names;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(copy), ::closedir);
    if (!listing) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name.size() == 64 && name.find_first_not_of("0123456789abcdef") == name.npos)
            names.emplace_back(name);
        if (names.size() >= static_cast<std::size_t>(maxStateEntries))
            break;
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Docker's running containers from <root>/containers/<id>/, when the caller may read them.
std::optional<std::vector<KnownContainer>> dockerStateContainers(const std::string& root)
{
    if (root.empty())
        return std::nullopt;
    // The data root itself may be a link (people move it to a bigger disk that way); what
    // lies below it is the engine's own.
    const UniqueFd rootFd(::open(root.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
    if (!rootFd)
        return std::nullopt;
    const UniqueFd folder = openBelow(rootFd.get(), "containers", true);
    if (!folder)
        return std::nullopt;
    std::vector<KnownContainer> containers;
    for (const std::string& id : containerFolders(folder.get())) {
        const UniqueFd own = openBelow(folder.get(), id.c_str(), true);
        if (!own)
            continue;
        const auto config = readSmallFile(own.get(), "config.v2.json", maxConfigSize);
        if (!config)
            continue;
        const auto hostConfig = readSmallFile(own.get(), "hostconfig.json", maxConfigSize);
        auto container = engine::parseDockerState(*config, hostConfig.value_or(""));
        // The folder is named after the container: a config naming another one is not its.
        if (container && container->ref.id == id)
            containers.push_back(std::move(*container));
    }
    return containers;
}

// Podman's containers from each storage root's containers.json the caller may read.
std::optional<std::vector<KnownContainer>>
podmanStateContainers(const std::vector<std::string>& roots)
{
    std::optional<std::vector<KnownContainer>> containers;
    for (const std::string& root : roots) {
        const UniqueFd rootFd(::open(root.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
        if (!rootFd)
            continue;
        // One folder per storage driver; overlay is the usual one, vfs where overlay fails.
        for (const char* driver : {"overlay-containers", "vfs-containers"}) {
            const UniqueFd folder = openBelow(rootFd.get(), driver, true);
            if (!folder)
                continue;
            const auto text = readSmallFile(folder.get(), "containers.json", maxStorageListSize);
            if (!text)
                continue;
            if (!containers)
                containers.emplace();
            for (KnownContainer& container : engine::parsePodmanStorage(*text)) {
                if (std::none_of(containers->begin(), containers->end(),
                                 [&](const KnownContainer& other) {
                                     return other.ref.id == container.ref.id;
                                 }))
                    containers->push_back(std::move(container));
            }
        }
    }
    return containers;
}

// The containers every socket that answers lists; nothing when none answered with a list.
std::optional<std::vector<KnownContainer>> apiContainers(ContainerEngine engine,
                                                         const std::vector<std::string>& sockets,
                                                         std::chrono::milliseconds timeout)
{
    std::optional<std::vector<KnownContainer>> containers;
    for (const std::string& socket : sockets) {
        const EngineResponse response = EngineApi(socket, timeout).get("/containers/json");
        if (response.error != EngineApiError::none || response.status != 200)
            continue;
        auto listed = engine::parseContainerList(engine, response.body);
        if (!listed)
            continue;
        if (!containers)
            containers.emplace();
        // One engine reached through two paths (DOCKER_HOST naming the usual socket by
        // another name) lists the same containers twice.
        for (KnownContainer& container : *listed) {
            if (std::none_of(
                    containers->begin(), containers->end(),
                    [&](const KnownContainer& other) { return other.ref.id == container.ref.id; }))
                containers->push_back(std::move(container));
        }
    }
    return containers;
}

} // namespace

EngineContainerDirectory::EngineContainerDirectory(EngineEndpoints endpoints,
                                                   std::chrono::milliseconds cacheFor)
    : m_endpoints(std::move(endpoints)), m_cacheFor(cacheFor)
{}

std::vector<KnownContainer> EngineContainerDirectory::containers(ContainerEngine engine)
{
    Cached* cached = nullptr;
    switch (engine) {
    case ContainerEngine::docker:
        cached = &m_docker;
        break;
    case ContainerEngine::podman:
        cached = &m_podman;
        break;
    case ContainerEngine::containerd:
    case ContainerEngine::lxc:
        return {};
    }
    // Held while asking, so that callers arriving meanwhile take this answer rather than
    // asking the engine again.
    const std::lock_guard lock(cached->mutex);
    const auto now = std::chrono::steady_clock::now();
    if (!cached->taken || now - *cached->taken >= m_cacheFor) {
        cached->containers = lookUp(engine);
        cached->taken = std::chrono::steady_clock::now();
    }
    return cached->containers;
}

std::vector<KnownContainer> EngineContainerDirectory::lookUp(ContainerEngine engine) const
{
    const bool docker = engine == ContainerEngine::docker;
    auto containers =
        apiContainers(engine, docker ? m_endpoints.dockerSockets : m_endpoints.podmanSockets,
                      m_endpoints.requestTimeout);
    if (!containers)
        containers = docker ? dockerStateContainers(m_endpoints.dockerStateRoot)
                            : podmanStateContainers(m_endpoints.podmanStorageRoots);
    return containers.value_or(std::vector<KnownContainer>{});
}

} // namespace wharvel
