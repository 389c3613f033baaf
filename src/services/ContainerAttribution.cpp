// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/ContainerAttribution.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include <arpa/inet.h>

#include "services/ContainerDirectory.h"
#include "services/ProcessIdentityCache.h"
#include "services/linux/Cgroups.h"

namespace wharvel {

namespace {

constexpr std::size_t engineCount = 4;

std::size_t indexOf(ContainerEngine engine)
{
    return static_cast<std::size_t>(engine);
}

// An address as bytes, so that "::ffff:1.2.3.4" style spellings and "fd00:0::2" compare as the
// kernel sees them.
struct AddressBytes
{
    int family = 0;
    std::array<unsigned char, 16> bytes{};

    bool operator==(const AddressBytes&) const = default;
};

std::optional<AddressBytes> addressBytes(const std::string& text)
{
    AddressBytes address;
    if (inet_pton(AF_INET, text.c_str(), address.bytes.data()) == 1)
        address.family = AF_INET;
    else if (inet_pton(AF_INET6, text.c_str(), address.bytes.data()) == 1)
        address.family = AF_INET6;
    else
        return std::nullopt;
    return address;
}

bool sameAddress(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    const auto left = addressBytes(a);
    const auto right = addressBytes(b);
    return left && right && *left == *right;
}

// A published port bound to every address (empty, "0.0.0.0" or "::") takes a socket on any.
bool hostAddressTakes(const std::string& published, const std::string& local)
{
    return published.empty() || published == "0.0.0.0" || published == "::" ||
           sameAddress(published, local);
}

ContainerRef namedRef(const KnownContainer& known)
{
    ContainerRef ref = known.ref;
    if (ref.name.empty())
        ref.name = cgroups::shortId(ref.id);
    return ref;
}

using Known = std::array<std::optional<std::vector<KnownContainer>>, engineCount>;

// Whether a process's sockets are a reason to ask the directory about `engine`, and which.
std::optional<ContainerEngine> forwardingEngine(const ProcessIdentity& identity)
{
    if (identity.role == ProcessRole::portForwarder ||
        (identity.role == ProcessRole::containerEngine &&
         identity.engine == ContainerEngine::docker))
        return identity.engine;
    return std::nullopt;
}

PortForward dockerProxyForward(const containerprocesses::DockerProxyArguments& proxy,
                               const std::vector<KnownContainer>* known)
{
    PortForward forward;
    forward.engine = ContainerEngine::docker;
    forward.forwardsTo =
        containerprocesses::joinAddressAndPort(proxy.containerAddress, proxy.containerPort);
    if (!known)
        return forward;
    const KnownContainer* byAddress = nullptr;
    for (const KnownContainer& container : *known) {
        const bool hasAddress = std::any_of(
            container.addresses.begin(), container.addresses.end(),
            [&](const std::string& a) { return sameAddress(a, proxy.containerAddress); });
        if (!hasAddress)
            continue;
        // One address may be reused on two networks; the published port settles it.
        const bool publishes =
            std::any_of(container.ports.begin(), container.ports.end(), [&](const auto& port) {
                return port.hostPort == proxy.hostPort && port.protocol == proxy.protocol;
            });
        if (publishes) {
            byAddress = &container;
            break;
        }
        if (!byAddress)
            byAddress = &container;
    }
    if (byAddress)
        forward.container = namedRef(*byAddress);
    return forward;
}

// The forward of a socket a published port of some container lands on.
std::optional<PortForward> publishedForward(const PortInfo& record, ContainerEngine engine,
                                            const std::vector<KnownContainer>& known)
{
    for (const KnownContainer& container : known) {
        for (const PublishedPort& port : container.ports) {
            if (port.hostPort != record.port || port.protocol != record.transportProtocol ||
                !hostAddressTakes(port.hostAddress, record.localAddress))
                continue;
            PortForward forward;
            forward.engine = engine;
            forward.container = namedRef(container);
            if (!container.addresses.empty() && port.containerPort != 0)
                forward.forwardsTo = containerprocesses::joinAddressAndPort(
                    container.addresses.front(), port.containerPort);
            return forward;
        }
    }
    return std::nullopt;
}

} // namespace

void attributeContainers(std::span<PortInfo> records, const ProcessIdentityCache& cache,
                         ContainerDirectory* directory)
{
    // The records of one process, as [first, last) ranges.
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    std::array<bool, engineCount> wanted{};
    for (std::size_t i = 0; i < records.size();) {
        std::size_t end = i + 1;
        if (records[i].process) {
            const std::int32_t pid = records[i].process->id;
            while (end < records.size() && records[end].process && records[end].process->id == pid)
                ++end;
            if (const ProcessIdentity* identity = records[i].process->identity.get()) {
                const auto engine = forwardingEngine(*identity);
                if (engine)
                    wanted[indexOf(*engine)] = true;
                if (identity->container)
                    wanted[indexOf(identity->container->engine)] = true;
                if (engine || identity->container)
                    groups.emplace_back(i, end);
            }
        }
        i = end;
    }
    if (groups.empty())
        return;

    Known known;
    if (directory) {
        for (std::size_t e = 0; e < engineCount; ++e) {
            if (wanted[e])
                known[e] = directory->containers(static_cast<ContainerEngine>(e));
        }
    }
    const auto knownOf = [&](ContainerEngine engine) -> const std::vector<KnownContainer>* {
        const auto& list = known[indexOf(engine)];
        return list ? &*list : nullptr;
    };

    for (const auto& [first, last] : groups) {
        PortProcess& process = *records[first].process;
        const ProcessIdentity& identity = *process.identity;

        if (identity.container) {
            if (const auto* list = knownOf(identity.container->engine)) {
                const auto it = std::find_if(list->begin(), list->end(), [&](const auto& c) {
                    return c.ref.id == identity.container->id;
                });
                if (it != list->end() && !it->ref.name.empty() &&
                    it->ref.name != identity.container->name) {
                    ProcessIdentity named = identity;
                    named.container->name = it->ref.name;
                    const SharedValue<ProcessIdentity> shared(std::move(named));
                    for (std::size_t k = first; k < last; ++k)
                        records[k].process->identity = shared;
                }
            }
        }

        const auto engine = forwardingEngine(identity);
        if (!engine)
            continue;
        const std::optional<ProcessIdentityCache::Entry> entry = cache.find(process.id);
        if (identity.role == ProcessRole::portForwarder && entry && entry->proxy) {
            const SharedValue<PortForward> forward(
                dockerProxyForward(*entry->proxy, knownOf(*engine)));
            for (std::size_t k = first; k < last; ++k)
                records[k].forward = forward;
            continue;
        }
        // A forwarder's socket is a published port whether or not the directory tells whose;
        // an engine holds sockets of its own besides.
        SharedValue<PortForward> engineOnly;
        if (identity.role == ProcessRole::portForwarder)
            engineOnly = SharedValue<PortForward>(PortForward{*engine, std::nullopt, std::nullopt});
        const auto* list = knownOf(*engine);
        for (std::size_t k = first; k < last; ++k) {
            std::optional<PortForward> forward =
                list ? publishedForward(records[k], *engine, *list) : std::nullopt;
            if (forward)
                records[k].forward = SharedValue<PortForward>(std::move(*forward));
            else
                records[k].forward = engineOnly;
        }
    }
}

} // namespace wharvel
