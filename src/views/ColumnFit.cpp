// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ColumnFit.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace wharvel {

namespace {

// Whether a column shares the room with the others rather than taking what it needs.
bool shares(const ColumnFit::Column& column)
{
    return column.shrink != ColumnFit::Shrink::never || column.grows;
}

} // namespace

std::vector<std::optional<int>> ColumnFit::widths() const
{
    const std::size_t count = columns.size();
    std::vector<std::optional<int>> out(count);
    if (available <= 0)
        return out;

    // Each column's width at the end of each step (the Shrink values tell which it gives).
    std::vector<int> need(count, 0);
    std::vector<int> headerFloor(count, 0);
    std::vector<int> firstFloor(count, 0);
    std::vector<int> secondFloor(count, 0);
    for (std::size_t c = 0; c < count; ++c) {
        const Column& column = columns[c];
        if (!column.shown)
            continue;
        need[c] = column.need;
        headerFloor[c] = firstFloor[c] = secondFloor[c] = column.need;
        switch (column.shrink) {
        case Shrink::never:
            break;
        case Shrink::toCompact:
            firstFloor[c] = std::max(smallest, std::min(column.need, column.compact));
            secondFloor[c] = firstFloor[c];
            break;
        case Shrink::headerThenCompact:
            headerFloor[c] = std::max(smallest, std::min(column.need, column.contentNeed));
            firstFloor[c] = headerFloor[c];
            secondFloor[c] = std::max(smallest, std::min(column.contentNeed, column.compact));
            break;
        }
    }

    // Columns that do not share, and those the user sized, keep their width; the others
    // share the rest.
    long long fixedTotal = 0;
    std::vector<std::size_t> sharing;
    for (std::size_t c = 0; c < count; ++c) {
        const Column& column = columns[c];
        if (!column.shown)
            continue;
        if (column.userWidth) {
            fixedTotal += *column.userWidth;
        } else if (shares(column)) {
            sharing.push_back(c);
        } else {
            out[c] = need[c];
            fixedTotal += need[c];
        }
    }
    if (sharing.empty())
        return out;
    const long long rest = available - fixedTotal;
    const auto sumOf = [&](const std::vector<int>& widths) {
        long long sum = 0;
        for (std::size_t c : sharing)
            sum += widths[c];
        return sum;
    };
    std::vector<int> widths(count, 0);
    const long long wanted = sumOf(need);
    if (rest >= wanted) {
        // Room to spare: the growing columns widen in proportion to what they show.
        long long sharedNeed = 0;
        for (std::size_t c : sharing) {
            if (columns[c].grows)
                sharedNeed += need[c];
        }
        for (std::size_t c : sharing) {
            widths[c] = need[c];
            if (columns[c].grows && sharedNeed > 0)
                widths[c] += static_cast<int>((rest - wanted) * need[c] / sharedNeed);
        }
    } else {
        // Too little: each step takes what it may from the widths of the step before, in
        // proportion to what each column can give; the last step leaves only the header's
        // smallest section.
        const std::vector<int> smallestFloor(count, smallest);
        const std::vector<int>* steps[] = {&need, &headerFloor, &firstFloor, &secondFloor,
                                           &smallestFloor};
        bool placed = false;
        for (std::size_t step = 1; step < std::size(steps) && !placed; ++step) {
            const std::vector<int>& from = *steps[step - 1];
            const std::vector<int>& floor = *steps[step];
            const long long floorTotal = sumOf(floor);
            if (rest < floorTotal)
                continue;
            const long long slack = sumOf(from) - floorTotal;
            for (std::size_t c : sharing) {
                widths[c] = floor[c] +
                            static_cast<int>(
                                slack > 0 ? (rest - floorTotal) * (from[c] - floor[c]) / slack : 0);
            }
            placed = true;
        }
        if (!placed) {
            for (std::size_t c : sharing)
                widths[c] = smallest;
        }
    }
    // Rounding leaves a pixel or two: the last sharing column takes them.
    long long sum = 0;
    for (std::size_t c : sharing)
        sum += widths[c];
    if (sum < rest)
        widths[sharing.back()] += static_cast<int>(rest - sum);
    for (std::size_t c : sharing)
        out[c] = widths[c];
    return out;
}

} // namespace wharvel
