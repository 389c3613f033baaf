// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/linux/ContainerProcesses.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace wharvel::containerprocesses {

namespace {

struct KnownProgram
{
    std::string_view name;
    ProcessRole role;
    ContainerEngine engine;
};

// rootlessport and slirp4netns serve rootless Podman (slirp4netns also rootless Docker, but far
// more often Podman); rootlessport's child half runs inside the container's namespace.
constexpr std::array<KnownProgram, 6> knownPrograms = {{
    {"docker-proxy", ProcessRole::portForwarder, ContainerEngine::docker},
    {"rootlessport", ProcessRole::portForwarder, ContainerEngine::podman},
    {"rootlessport-child", ProcessRole::portForwarder, ContainerEngine::podman},
    {"slirp4netns", ProcessRole::portForwarder, ContainerEngine::podman},
    {"dockerd", ProcessRole::containerEngine, ContainerEngine::docker},
    {"containerd", ProcessRole::containerEngine, ContainerEngine::containerd},
}};

constexpr std::string_view podman = "podman";

bool isNamed(std::string_view name, std::string_view exeBasename, std::string_view program)
{
    return name == program || exeBasename == program;
}

std::optional<std::uint16_t> parsePort(std::string_view text)
{
    std::uint16_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// The value of flag `name` ("-host-port 80", "--host-port 80", "-host-port=80"), the last one
// given when it is given twice, as Go's flag package takes it.
std::optional<std::string> flagValue(const std::vector<std::string>& arguments,
                                     std::string_view name)
{
    std::optional<std::string> value;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (argument.starts_with("--"))
            argument.remove_prefix(2);
        else if (argument.starts_with('-'))
            argument.remove_prefix(1);
        else
            continue;
        if (argument == name && i + 1 < arguments.size())
            value = arguments[++i];
        else if (argument.starts_with(name) && argument.substr(name.size()).starts_with('='))
            value = std::string(argument.substr(name.size() + 1));
    }
    return value;
}

} // namespace

bool roleNeedsCommandLine(std::string_view name, std::string_view exeBasename)
{
    return isNamed(name, exeBasename, podman);
}

Role roleOf(std::string_view name, std::string_view exeBasename,
            const std::vector<std::string>& arguments)
{
    for (const KnownProgram& program : knownPrograms) {
        if (isNamed(name, exeBasename, program.name))
            return {program.role, program.engine};
    }
    // `podman system service` is the API service; every other podman command is a client.
    if (isNamed(name, exeBasename, podman)) {
        const auto system =
            std::find(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(), "system");
        if (system != arguments.end() && system + 1 != arguments.end() && system[1] == "service")
            return {ProcessRole::containerEngine, ContainerEngine::podman};
    }
    return {};
}

std::optional<DockerProxyArguments>
parseDockerProxyArguments(const std::vector<std::string>& arguments)
{
    const std::optional<std::string> containerAddress = flagValue(arguments, "container-ip");
    const std::optional<std::string> containerPortText = flagValue(arguments, "container-port");
    const std::optional<std::uint16_t> containerPort =
        containerPortText ? parsePort(*containerPortText) : std::nullopt;
    if (!containerAddress || containerAddress->empty() || !containerPort)
        return std::nullopt;
    DockerProxyArguments parsed;
    parsed.containerAddress = *containerAddress;
    parsed.containerPort = *containerPort;
    // docker-proxy's own default protocol is tcp; "tcp4", "udp6" and the like name a family too.
    if (const auto protocol = flagValue(arguments, "proto");
        protocol && protocol->starts_with("udp"))
        parsed.protocol = TransportProtocol::udp;
    parsed.hostAddress = flagValue(arguments, "host-ip").value_or("");
    if (const auto hostPort = flagValue(arguments, "host-port"))
        parsed.hostPort = parsePort(*hostPort).value_or(0);
    return parsed;
}

std::string joinAddressAndPort(std::string_view address, std::uint16_t port)
{
    std::string text;
    if (address.find(':') != std::string_view::npos) {
        text += '[';
        text += address;
        text += ']';
    } else {
        text += address;
    }
    text += ':';
    text += std::to_string(port);
    return text;
}

std::optional<std::string> conmonContainerId(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
        if ((arguments[i] == "-c" || arguments[i] == "--cid") && !arguments[i + 1].empty())
            return arguments[i + 1];
    }
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (std::string_view(arguments[i]).starts_with("--cid=") && arguments[i].size() > 6)
            return arguments[i].substr(6);
    }
    return std::nullopt;
}

bool environmentNamesPodman(std::string_view environment)
{
    static constexpr std::string_view entry = "container=podman";
    for (std::size_t start = 0; start < environment.size();) {
        std::size_t end = environment.find('\0', start);
        if (end == std::string_view::npos)
            end = environment.size();
        if (environment.substr(start, end - start) == entry)
            return true;
        start = end + 1;
    }
    return false;
}

std::vector<std::string> splitCommandLine(std::string_view text)
{
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\0', start);
        if (end == std::string_view::npos)
            end = text.size();
        arguments.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

} // namespace wharvel::containerprocesses
