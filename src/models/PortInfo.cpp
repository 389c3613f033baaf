// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/PortInfo.h"

#include <charconv>

#include "models/HashCombine.h"

namespace wharvel {

namespace {

template <typename Int> void appendNumber(std::string& out, Int value)
{
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    out.append(buffer, end);
}

} // namespace

std::string PortInfo::id() const
{
    std::string out;
    out.reserve(24 + localAddress.size() + (remoteAddress ? remoteAddress->size() : 0));
    appendId(out);
    return out;
}

void PortInfo::appendId(std::string& out) const
{
    if (process) {
        appendNumber(out, process->id);
    } else {
        out += 's';
        appendNumber(out, inode);
    }
    out += '-';
    out += rawValue(transportProtocol);
    out += '-';
    appendNumber(out, port);
    out += '-';
    out += localAddress;
    out += '-';
    if (remoteAddress)
        out += *remoteAddress;
    if (remotePort) {
        out += '-';
        appendNumber(out, *remotePort);
    }
    // Another namespace may hold a socket with the very same ends (every container's
    // loopback is 127.0.0.1), and sockets no process holds are told apart by nothing else.
    if (netns) {
        out += '@';
        out += netns->name;
    }
}

} // namespace wharvel

std::size_t
std::hash<wharvel::PortProcess>::operator()(const wharvel::PortProcess& p) const noexcept
{
    std::size_t seed = 0;
    wharvel::hashCombine(seed, p.id);
    wharvel::hashCombine(seed, p.name);
    wharvel::hashCombine(seed, p.path);
    wharvel::hashCombine(seed, p.user);
    return seed;
}

std::size_t std::hash<wharvel::PortInfo>::operator()(const wharvel::PortInfo& p) const noexcept
{
    std::size_t seed = 0;
    wharvel::hashCombine(seed, p.port);
    wharvel::hashCombine(seed, p.transportProtocol);
    wharvel::hashCombine(seed, p.state);
    wharvel::hashCombine(seed, p.localAddress);
    wharvel::hashCombine(seed, p.remoteAddress);
    wharvel::hashCombine(seed, p.process);
    wharvel::hashCombine(seed, p.remotePort);
    wharvel::hashCombine(seed, p.uid);
    wharvel::hashCombine(seed, p.user);
    wharvel::hashCombine(seed, p.inode);
    return seed;
}
