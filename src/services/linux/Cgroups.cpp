// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/linux/Cgroups.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace wharvel::cgroups {

namespace {

bool isAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLowerHex(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f');
}

// Docker, Podman, containerd and CRI-O all name a container by 64 lower-case hex digits.
bool isContainerId(std::string_view text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(), isLowerHex);
}

// The length of the run of bytes at text[from] that `accepts` allows.
template <typename Pred>
std::size_t runLength(std::string_view text, std::size_t from, Pred accepts)
{
    std::size_t end = from;
    while (end < text.size() && accepts(text[end]))
        ++end;
    return end - from;
}

// What lies between `prefix` and `suffix` in `text`, when it has both.
std::optional<std::string_view> between(std::string_view text, std::string_view prefix,
                                        std::string_view suffix)
{
    if (text.size() < prefix.size() + suffix.size() || !text.starts_with(prefix) ||
        !text.ends_with(suffix))
        return std::nullopt;
    return text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
}

bool isUnitName(std::string_view part)
{
    static constexpr std::array<std::string_view, 3> suffixes = {".service", ".scope", ".slice"};
    return std::any_of(suffixes.begin(), suffixes.end(), [&](std::string_view suffix) {
        return part.size() > suffix.size() && part.ends_with(suffix);
    });
}

// "user@1000.service": the user's own systemd, whose units are the user's.
bool isUserManager(std::string_view part)
{
    const auto uid = between(part, "user@", ".service");
    return uid && !uid->empty() && std::all_of(uid->begin(), uid->end(), isDigit);
}

// "app-flatpak-<id>-<n>.scope". An id may hold '-' itself (in its last part), so the id is
// the shortest run of id characters that leaves "-<digits>.scope" behind it.
std::optional<std::string> flatpakAppId(std::string_view text)
{
    static constexpr std::string_view prefix = "app-flatpak-";
    const auto isIdChar = [](char c) {
        return isAsciiAlnum(c) || c == '_' || c == '.' || c == '-';
    };
    if (!text.starts_with(prefix))
        return std::nullopt;
    const std::size_t start = prefix.size();
    const std::size_t longest = runLength(text, start, isIdChar);
    for (std::size_t length = 1; length <= longest; ++length) {
        std::string_view rest = text.substr(start + length);
        if (!rest.starts_with('-'))
            continue;
        const std::size_t digits = runLength(rest, 1, isDigit);
        if (digits > 0 && rest.substr(1 + digits) == ".scope")
            return std::string(text.substr(start, length));
    }
    return std::nullopt;
}

// "snap.<name>.<app>-<uuid>.scope", where the uuid is lower-case hexadecimal and dashes. A
// snap's services ("snap.lxd.daemon.service") are units, not applications.
std::optional<std::string> snapName(std::string_view text)
{
    static constexpr std::string_view prefix = "snap.";
    const auto isWordChar = [](char c) { return isAsciiAlnum(c) || c == '_' || c == '-'; };
    const auto isUuidChar = [](char c) { return isLowerHex(c) || c == '-'; };
    if (!text.starts_with(prefix))
        return std::nullopt;
    const std::size_t nameStart = prefix.size();
    const std::size_t nameLength = runLength(text, nameStart, isWordChar);
    const std::size_t appStart = nameStart + nameLength + 1;
    if (nameLength == 0 || appStart > text.size() || text[appStart - 1] != '.')
        return std::nullopt;
    // "<app>-<uuid>" is one run of word characters, and ".scope" must follow it.
    const std::string_view run = text.substr(appStart, runLength(text, appStart, isWordChar));
    if (text.substr(appStart + run.size()) != ".scope")
        return std::nullopt;
    // Some '-' after the first character must have only uuid characters after it.
    for (std::size_t dash = run.size() >= 2 ? run.size() - 2 : 0; dash >= 1; --dash) {
        if (!isUuidChar(run[dash + 1]))
            break;
        if (run[dash] == '-')
            return std::string(text.substr(nameStart, nameLength));
    }
    return std::nullopt;
}

ContainerRef containerWithId(ContainerEngine engine, std::string_view id)
{
    return ContainerRef{engine, std::string(id), shortId(id)};
}

// The container that path component `i` names, given the components before it.
std::optional<ContainerRef> containerAt(const std::vector<std::string_view>& parts, std::size_t i)
{
    const std::string_view part = parts[i];
    const std::string_view parent = i > 0 ? parts[i - 1] : std::string_view();
    // Docker's cgroupfs driver: /docker/<id>; its systemd driver: docker-<id>.scope.
    if (parent == "docker" && isContainerId(part))
        return containerWithId(ContainerEngine::docker, part);
    if (const auto id = between(part, "docker-", ".scope"); id && isContainerId(*id))
        return containerWithId(ContainerEngine::docker, *id);
    // Podman: libpod-<id>.scope, and libpod-conmon-<id>.scope for the container's monitor,
    // which lives and dies with it; without systemd the ".scope" is missing.
    for (const std::string_view prefix : {"libpod-conmon-", "libpod-"}) {
        std::string_view rest = part;
        if (rest.ends_with(".scope"))
            rest.remove_suffix(6);
        if (const auto id = between(rest, prefix, ""); id && isContainerId(*id))
            return containerWithId(ContainerEngine::podman, *id);
    }
    // Kubernetes through containerd or CRI-O, systemd driver; CRI-O's monitor like Podman's.
    for (const std::string_view prefix : {"cri-containerd-", "crio-conmon-", "crio-"}) {
        if (const auto id = between(part, prefix, ".scope"); id && isContainerId(*id))
            return containerWithId(ContainerEngine::containerd, *id);
    }
    // Kubernetes, cgroupfs driver: /kubepods/<qos class>/pod<uid>/<id>.
    if (isContainerId(part) && parent.starts_with("pod") && parts.front().starts_with("kubepods"))
        return containerWithId(ContainerEngine::containerd, part);
    // LXC: /lxc/<name> before LXC 4, /lxc.payload.<name> since (and LXD). Its containers have
    // names, not ids.
    std::optional<std::string_view> lxcName;
    if (parent == "lxc" && i == 1)
        lxcName = part;
    else if (const auto name = between(part, "lxc.payload.", ""); name && !name->empty())
        lxcName = name;
    if (lxcName)
        return ContainerRef{ContainerEngine::lxc, std::string(*lxcName), std::string(*lxcName)};
    return std::nullopt;
}

// What one cgroup path says.
ProcessIdentity parsePath(std::string_view path)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }

    ProcessIdentity identity;
    std::size_t unitLimit = parts.size();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (auto container = containerAt(parts, i)) {
            identity.container = std::move(container);
            unitLimit = i + 1;
            break;
        }
    }
    for (std::size_t i = unitLimit; i-- > 0;) {
        if (!isUnitName(parts[i]))
            continue;
        identity.unit = std::string(parts[i]);
        const bool underUserManager =
            std::any_of(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(i),
                        [](std::string_view part) { return isUserManager(part); });
        identity.unitScope = underUserManager ? UnitScope::user : UnitScope::system;
        break;
    }
    for (std::size_t i = 0; i < unitLimit && !identity.sandboxApp; ++i) {
        identity.sandboxApp = flatpakAppId(parts[i]);
        if (!identity.sandboxApp)
            identity.sandboxApp = snapName(parts[i]);
    }
    return identity;
}

bool saysAnything(const ProcessIdentity& identity)
{
    return identity.unit || identity.container || identity.sandboxApp;
}

// The ranks of the lines: systemd's tree first, then the unified hierarchy, then the rest.
constexpr int systemdRank = 0;
constexpr int unifiedRank = 1;
constexpr int controllerRank = 2;

int rankOf(std::string_view hierarchy, std::string_view controllers)
{
    if (hierarchy == "0" && controllers.empty())
        return unifiedRank;
    for (std::size_t start = 0; start <= controllers.size();) {
        std::size_t end = controllers.find(',', start);
        if (end == std::string_view::npos)
            end = controllers.size();
        if (controllers.substr(start, end - start) == "name=systemd")
            return systemdRank;
        start = end + 1;
    }
    return controllerRank;
}

} // namespace

std::string shortId(std::string_view id)
{
    return std::string(id.substr(0, 12));
}

ProcessIdentity parse(std::string_view text)
{
    std::vector<std::pair<int, std::string_view>> paths;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t first = line.find(':');
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view hierarchy = line.substr(0, first);
        const std::string_view path = line.substr(second + 1);
        if (hierarchy.empty() || !std::all_of(hierarchy.begin(), hierarchy.end(), isDigit) ||
            !path.starts_with('/'))
            continue;
        paths.emplace_back(rankOf(hierarchy, line.substr(first + 1, second - first - 1)), path);
    }
    std::stable_sort(paths.begin(), paths.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [rank, path] : paths) {
        ProcessIdentity identity = parsePath(path);
        if (saysAnything(identity))
            return identity;
    }
    return {};
}

} // namespace wharvel::cgroups
