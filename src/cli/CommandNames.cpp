// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandNames.h"

#include <algorithm>

namespace wharvel::cli {

namespace {

// Optimal string alignment distance: insertions, deletions, substitutions and swaps of two
// neighbours, each one edit. "lsit" is one edit from "list".
std::size_t editDistance(std::string_view a, std::string_view b)
{
    const std::size_t columns = b.size() + 1;
    std::vector<std::size_t> d((a.size() + 1) * columns);
    const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& {
        return d[i * columns + j];
    };
    for (std::size_t i = 0; i <= a.size(); ++i)
        at(i, 0) = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        at(0, j) = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
        }
    }
    return at(a.size(), b.size());
}

} // namespace

std::optional<std::string> closestName(std::string_view typed,
                                       const std::vector<std::string>& names)
{
    if (typed.empty())
        return std::nullopt;
    std::optional<std::string> prefixed;
    std::size_t prefixCount = 0;
    for (const std::string& name : names) {
        if (name.starts_with(typed)) {
            prefixed = name;
            ++prefixCount;
        }
    }
    if (prefixCount == 1)
        return prefixed;

    // Two edits turn any two-letter word into any other: short words get one.
    const std::size_t limit = typed.size() <= 3 ? 1 : 2;
    std::optional<std::string> best;
    std::size_t bestDistance = limit + 1;
    for (const std::string& name : names) {
        const std::size_t distance = editDistance(typed, name);
        if (distance < bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace wharvel::cli
