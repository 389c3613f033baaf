// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/EngineAnswers.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace wharvel::engine {
namespace {

// Keeps members in the order the engine wrote them: a container's first network comes first.
using json = nlohmann::ordered_json;

// Engines nest a handful of levels; a file of ten thousand '[' is garbage that would only
// cost stack and time.
constexpr int maxNesting = 32;
// Longer names and ids are not an engine's.
constexpr std::size_t maxNameLength = 256;

bool nestingWithinLimit(std::string_view text)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxNesting)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// The parsed text, or a discarded value for anything that is not JSON.
json parse(std::string_view text)
{
    if (!nestingWithinLimit(text))
        return json(json::value_t::discarded);
    return json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

const json* member(const json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> stringMember(const json& object, std::string_view key)
{
    const json* value = member(object, key);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

bool isContainerId(const std::string& id)
{
    return !id.empty() && id.size() <= 128 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// Docker writes names with a leading '/' ("/web"), and a linked container's alias as
// "/other/alias": the container's own name is the one without a second '/'.
std::optional<std::string> ownName(const json& names)
{
    std::optional<std::string> first;
    if (!names.is_array())
        return std::nullopt;
    for (const json& entry : names) {
        if (!entry.is_string())
            continue;
        std::string name = entry.get<std::string>();
        if (name.starts_with('/'))
            name.erase(0, 1);
        if (name.empty() || name.size() > maxNameLength)
            continue;
        if (name.find('/') == std::string::npos)
            return name;
        if (!first)
            first = std::move(name);
    }
    return first;
}

std::optional<std::string> cleanName(std::optional<std::string> name)
{
    if (name && name->starts_with('/'))
        name->erase(0, 1);
    if (!name || name->empty() || name->size() > maxNameLength)
        return std::nullopt;
    return name;
}

std::optional<std::uint16_t> portNumber(const json& value)
{
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number >= 1 && number <= 65535)
            return static_cast<std::uint16_t>(number);
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= 1 && number <= 65535)
            return static_cast<std::uint16_t>(number);
        return std::nullopt;
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        unsigned number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error == std::errc() && end == text.data() + text.size() && number >= 1 &&
            number <= 65535)
            return static_cast<std::uint16_t>(number);
    }
    return std::nullopt;
}

std::optional<TransportProtocol> protocolNamed(std::string_view name)
{
    if (name == "tcp")
        return TransportProtocol::tcp;
    if (name == "udp")
        return TransportProtocol::udp;
    return std::nullopt; // sctp and anything else: not a socket this program lists
}

void addAddress(std::vector<std::string>& addresses, const json& network, std::string_view key)
{
    const auto address = stringMember(network, key);
    if (address && !address->empty() && address->size() <= 64 &&
        std::find(addresses.begin(), addresses.end(), *address) == addresses.end())
        addresses.push_back(*address);
}

// Every network's IPv4 and global IPv6 address, in the engine's order.
std::vector<std::string> networkAddresses(const json& networkSettings)
{
    std::vector<std::string> addresses;
    const json* networks = member(networkSettings, "Networks");
    if (networks == nullptr || !networks->is_object())
        return addresses;
    for (const auto& [name, network] : networks->items()) {
        addAddress(addresses, network, "IPAddress");
        addAddress(addresses, network, "GlobalIPv6Address");
    }
    return addresses;
}

void addPort(std::vector<PublishedPort>& ports, PublishedPort port)
{
    if (std::find(ports.begin(), ports.end(), port) == ports.end())
        ports.push_back(std::move(port));
}

// A list's Ports: [{"IP":"127.0.0.1","PrivatePort":80,"PublicPort":8080,"Type":"tcp"}]. An
// entry without a PublicPort is only exposed, not published.
std::vector<PublishedPort> listedPorts(const json& entries)
{
    std::vector<PublishedPort> ports;
    if (!entries.is_array())
        return ports;
    for (const json& entry : entries) {
        const json* publicPort = member(entry, "PublicPort");
        const json* privatePort = member(entry, "PrivatePort");
        const auto protocol = protocolNamed(stringMember(entry, "Type").value_or("tcp"));
        if (publicPort == nullptr || privatePort == nullptr || !protocol)
            continue;
        const auto host = portNumber(*publicPort);
        const auto container = portNumber(*privatePort);
        if (!host || !container)
            continue;
        addPort(ports, PublishedPort{*protocol, stringMember(entry, "IP").value_or(""), *host,
                                     *container});
    }
    return ports;
}

// A state file's port map: {"80/tcp":[{"HostIp":"127.0.0.1","HostPort":"8080"}], "81/udp":null}.
std::vector<PublishedPort> boundPorts(const json* bindings)
{
    std::vector<PublishedPort> ports;
    if (bindings == nullptr || !bindings->is_object())
        return ports;
    for (const auto& [key, hosts] : bindings->items()) {
        const auto slash = key.find('/');
        const auto container =
            portNumber(json(slash == std::string::npos ? key : key.substr(0, slash)));
        const auto protocol = protocolNamed(
            slash == std::string::npos ? "tcp" : std::string_view(key).substr(slash + 1));
        if (!container || !protocol || !hosts.is_array())
            continue;
        for (const json& host : hosts) {
            const json* hostPort = member(host, "HostPort");
            const auto number = hostPort ? portNumber(*hostPort) : std::nullopt;
            if (!number)
                continue; // "" asks the engine to pick one: only the running state knows it
            addPort(ports, PublishedPort{*protocol, stringMember(host, "HostIp").value_or(""),
                                         *number, *container});
        }
    }
    return ports;
}

} // namespace

std::optional<std::vector<KnownContainer>> parseContainerList(ContainerEngine engine,
                                                              std::string_view body)
{
    const json list = parse(body);
    if (!list.is_array())
        return std::nullopt;
    std::vector<KnownContainer> containers;
    for (const json& entry : list) {
        const auto id = stringMember(entry, "Id");
        if (!id || !isContainerId(*id))
            continue;
        KnownContainer container;
        container.ref.engine = engine;
        container.ref.id = *id;
        const json* names = member(entry, "Names");
        container.ref.name = (names ? ownName(*names) : std::nullopt).value_or(id->substr(0, 12));
        if (const json* settings = member(entry, "NetworkSettings"))
            container.addresses = networkAddresses(*settings);
        if (const json* ports = member(entry, "Ports"))
            container.ports = listedPorts(*ports);
        containers.push_back(std::move(container));
    }
    return containers;
}

std::optional<KnownContainer> parseDockerState(std::string_view config, std::string_view hostConfig)
{
    const json state = parse(config);
    const auto id = stringMember(state, "ID");
    if (!id || !isContainerId(*id))
        return std::nullopt;
    const json* running =
        member(state, "State") ? member(*member(state, "State"), "Running") : nullptr;
    if (running == nullptr || !running->is_boolean() || !running->get<bool>())
        return std::nullopt;

    KnownContainer container;
    container.ref.engine = ContainerEngine::docker;
    container.ref.id = *id;
    container.ref.name = cleanName(stringMember(state, "Name")).value_or(id->substr(0, 12));
    if (const json* settings = member(state, "NetworkSettings")) {
        container.addresses = networkAddresses(*settings);
        container.ports = boundPorts(member(*settings, "Ports"));
    }
    // The bindings asked for fill in what the running state leaves out (older engines write
    // no Ports there); the running state wins, since it has the ports the engine picked.
    const json host = parse(hostConfig);
    for (PublishedPort& port : boundPorts(member(host, "PortBindings"))) {
        const bool known = std::any_of(
            container.ports.begin(), container.ports.end(), [&](const PublishedPort& other) {
                return other.protocol == port.protocol && other.containerPort == port.containerPort;
            });
        if (!known)
            addPort(container.ports, std::move(port));
    }
    return container;
}

std::vector<KnownContainer> parsePodmanStorage(std::string_view containersJson)
{
    std::vector<KnownContainer> containers;
    const json list = parse(containersJson);
    if (!list.is_array())
        return containers;
    for (const json& entry : list) {
        const auto id = stringMember(entry, "id");
        if (!id || !isContainerId(*id))
            continue;
        KnownContainer container;
        container.ref.engine = ContainerEngine::podman;
        container.ref.id = *id;
        const json* names = member(entry, "names");
        container.ref.name = (names ? ownName(*names) : std::nullopt).value_or(id->substr(0, 12));
        containers.push_back(std::move(container));
    }
    return containers;
}

std::optional<std::string> errorMessage(std::string_view body)
{
    auto message = stringMember(parse(body), "message");
    if (!message || message->empty())
        return std::nullopt;
    if (message->size() > 1024)
        message->resize(1024);
    return message;
}

bool isContainerReference(std::string_view text)
{
    const auto alphanumeric = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    if (text.empty() || text.size() > maxNameLength || !alphanumeric(text.front()))
        return false;
    return std::all_of(text.begin(), text.end(),
                       [&](char c) { return alphanumeric(c) || c == '_' || c == '.' || c == '-'; });
}

} // namespace wharvel::engine
