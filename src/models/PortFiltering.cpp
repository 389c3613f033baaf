#include "models/PortFiltering.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cwctype>
#include <string>
#include <unordered_map>

#include <locale.h>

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

bool matchesFolded(const PortInfo& port, std::string_view text, const std::u32string& foldedText)
{
    if (fold(port.process.name).find(foldedText) != std::u32string::npos)
        return true;
    if (startsWithPort(port.port, text))
        return true;
    if (port.localAddress.find(text) != std::string::npos)
        return true;
    return port.remoteAddress && port.remoteAddress->find(text) != std::string::npos;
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
    const std::u32string folded = fold(searchText);
    std::vector<PortInfo> out;
    for (const PortInfo& p : ports) {
        if (matchesFolded(p, searchText, folded))
            out.push_back(p);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const PortInfo& a, const PortInfo& b) { return a.port < b.port; });
    return out;
}

std::vector<ProcessGroup> groupPorts(const std::vector<PortInfo>& ports)
{
    std::vector<ProcessGroup> groups;
    std::unordered_map<std::int32_t, std::size_t> indexByPid;
    for (const PortInfo& p : ports) {
        auto [it, inserted] = indexByPid.try_emplace(p.process.id, groups.size());
        if (inserted) {
            ProcessGroup g;
            g.id = p.process.id;
            g.process = p.process;
            groups.push_back(std::move(g));
        }
        ProcessGroup& g = groups[it->second];
        g.ports.push_back(p);
        g.portNumbers.push_back(p.port);
    }

    // Fold each group's name once, then order the groups by it.
    std::vector<std::pair<std::u32string, std::size_t>> keys;
    keys.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i)
        keys.emplace_back(fold(groups[i].process.name), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<ProcessGroup> sorted;
    sorted.reserve(groups.size());
    for (auto& [key, index] : keys)
        sorted.push_back(std::move(groups[index]));
    return sorted;
}

} // namespace wharvel
