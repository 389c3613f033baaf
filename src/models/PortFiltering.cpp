// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/PortFiltering.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cwctype>
#include <string>
#include <unordered_map>

#include <locale.h>

#include "models/RecordIdentity.h"
#include "models/Utf8.h"

namespace wharvel {

namespace {

// towlower_l needs a UTF-8 locale to fold beyond ASCII; glibc has C.UTF-8 built in.
// Created once and never freed: locale objects are safe to share between threads.
locale_t utf8Locale()
{
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", locale_t(0));
    }();
    return loc;
}

// Decodes UTF-8 and folds each code point to lower case; malformed bytes become U+FFFD.
std::u32string fold(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    const locale_t loc = utf8Locale();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = decodeUtf8(text, pos);
        if (c < 0x80)
            out.push_back(c >= 'A' && c <= 'Z' ? c + 32 : c);
        else
            out.push_back(static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc)));
    }
    return out;
}

bool startsWithPort(std::uint16_t port, std::string_view text)
{
    char buffer[8];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, port);
    (void)ec;
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer)).starts_with(text);
}

// Whether the folded form of `haystack` contains `foldedNeedle`. Most process names are
// ASCII: those are folded on the fly, without decoding or allocating.
bool containsFolded(std::string_view haystack, const std::u32string& foldedNeedle)
{
    const bool ascii = std::all_of(haystack.begin(), haystack.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii)
        return fold(haystack).find(foldedNeedle) != std::u32string::npos;
    if (foldedNeedle.size() > haystack.size())
        return false;
    // A code point beyond ASCII never occurs in a folded ASCII text.
    if (std::any_of(foldedNeedle.begin(), foldedNeedle.end(), [](char32_t c) { return c >= 0x80; }))
        return false;
    const auto lower = [](char c) -> char32_t {
        return c >= 'A' && c <= 'Z' ? static_cast<char32_t>(c + 32) : static_cast<char32_t>(c);
    };
    for (std::size_t i = 0; i + foldedNeedle.size() <= haystack.size(); ++i) {
        std::size_t j = 0;
        while (j < foldedNeedle.size() && lower(haystack[i + j]) == foldedNeedle[j])
            ++j;
        if (j == foldedNeedle.size())
            return true;
    }
    return false;
}

// What stands behind the socket: people look for "web" or "nginx" more often than for the
// forwarder's or the daemon's process name.
bool matchesIdentity(const PortInfo& port, const std::u32string& foldedText)
{
    if (const auto& unit = unitOf(port); unit && containsFolded(*unit, foldedText))
        return true;
    if (const ContainerRef* container = containerOf(port);
        container &&
        (containsFolded(container->name, foldedText) || containsFolded(container->id, foldedText)))
        return true;
    if (const auto& app = sandboxAppOf(port); app && containsFolded(*app, foldedText))
        return true;
    return port.netns && containsFolded(port.netns->name, foldedText);
}

bool matchesFolded(const PortInfo& port, std::string_view text, const std::u32string& foldedText)
{
    if (port.process && containsFolded(port.process->name, foldedText))
        return true;
    if (port.user && containsFolded(*port.user, foldedText))
        return true;
    if (startsWithPort(port.port, text))
        return true;
    if (port.localAddress.find(text) != std::string::npos)
        return true;
    if (port.remoteAddress && port.remoteAddress->find(text) != std::string::npos)
        return true;
    return matchesIdentity(port, foldedText);
}

} // namespace

bool containsIgnoringCase(std::string_view haystack, std::string_view needle)
{
    return fold(haystack).find(fold(needle)) != std::u32string::npos;
}

int compareIgnoringCase(std::string_view a, std::string_view b)
{
    const int c = fold(a).compare(fold(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool matchesSearch(const PortInfo& port, std::string_view searchText)
{
    return matchesFolded(port, searchText, fold(searchText));
}

std::vector<PortInfo> filterPorts(const std::vector<PortInfo>& ports, std::string_view searchText)
{
    if (searchText.empty())
        return ports;
    // Matching and sorting work on pointers; each record is copied once, into a buffer of
    // the final size. Growing a vector of records instead costs more than the search.
    const std::u32string folded = fold(searchText);
    std::vector<const PortInfo*> matches;
    for (const PortInfo& p : ports) {
        if (matchesFolded(p, searchText, folded))
            matches.push_back(&p);
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const PortInfo* a, const PortInfo* b) { return a->port < b->port; });
    std::vector<PortInfo> out;
    out.reserve(matches.size());
    for (const PortInfo* p : matches)
        out.push_back(*p);
    return out;
}

std::string ProcessGroup::key() const
{
    if (process)
        return std::to_string(process->id);
    // Appended rather than "u" + ...: g++ 12 at -O3 warns falsely (-Wrestrict) on that.
    std::string owner(1, 'u');
    if (uid)
        owner += std::to_string(*uid);
    return owner;
}

std::vector<ProcessGroup> groupPorts(const std::vector<PortInfo>& ports)
{
    // First the members of each pid, or of each owner for sockets without a process (as
    // indices), so every group is built at its final size. Owner keys are offset past every
    // pid so the two never meet.
    constexpr std::int64_t ownerBase = std::int64_t(1) << 33;
    constexpr std::int64_t ownerless = ownerBase - 1;
    const auto keyOf = [&](const PortInfo& p) -> std::int64_t {
        if (p.process)
            return p.process->id;
        return p.uid ? ownerBase + *p.uid : ownerless;
    };
    std::vector<std::vector<std::size_t>> members;
    std::unordered_map<std::int64_t, std::size_t> indexByKey;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        auto [it, inserted] = indexByKey.try_emplace(keyOf(ports[i]), members.size());
        if (inserted)
            members.emplace_back();
        members[it->second].push_back(i);
    }

    // Fold each group's name once, then order the groups: processes by name, then owners by
    // user name (a uid without a name by number), then the sockets no user holds.
    struct SortKey
    {
        int rank; // 0 process, 1 named owner, 2 unnamed owner, 3 ownerless
        std::u32string name;
        std::uint32_t uid;
        std::size_t group;
    };
    std::vector<SortKey> keys;
    keys.reserve(members.size());
    for (std::size_t g = 0; g < members.size(); ++g) {
        const PortInfo& first = ports[members[g].front()];
        if (first.process)
            keys.push_back({0, fold(first.process->name), 0, g});
        else if (first.uid && first.user)
            keys.push_back({1, fold(*first.user), *first.uid, g});
        else if (first.uid)
            keys.push_back({2, {}, *first.uid, g});
        else
            keys.push_back({3, {}, 0, g});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.name != b.name)
            return a.name < b.name;
        return a.uid < b.uid;
    });

    std::vector<ProcessGroup> groups;
    groups.reserve(members.size());
    for (const SortKey& key : keys) {
        const std::vector<std::size_t>& indices = members[key.group];
        const PortInfo& first = ports[indices.front()];
        ProcessGroup group;
        group.process = first.process;
        if (!first.process) {
            group.uid = first.uid;
            group.user = first.user;
        }
        group.ports.reserve(indices.size());
        group.portNumbers.reserve(indices.size());
        for (std::size_t i : indices) {
            group.ports.push_back(ports[i]);
            group.portNumbers.push_back(ports[i].port);
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

} // namespace wharvel
