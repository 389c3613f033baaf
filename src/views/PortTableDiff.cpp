#include "views/PortTableDiff.h"

#include <string_view>
#include <unordered_map>

namespace wharvel {

namespace {

void appendToRuns(std::vector<std::pair<int, int>>& runs, int row)
{
    if (!runs.empty() && runs.back().second == row - 1)
        runs.back().second = row;
    else
        runs.emplace_back(row, row);
}

} // namespace

PortRows PortRows::of(std::vector<PortInfo> rows)
{
    PortRows out;
    out.rows = std::move(rows);
    out.ids.reserve(out.rows.size());
    for (const PortInfo& p : out.rows)
        out.ids.push_back(p.id());
    return out;
}

PortTableDiff PortTableDiff::between(const PortRows& old, const PortRows& next, std::size_t maxRuns)
{
    PortTableDiff diff;
    if (next.rows == old.rows && next.closed == old.closed)
        return diff;
    if (next.ids == old.ids) {
        diff.kind = contentsOnly;
        for (std::size_t i = 0; i < next.rows.size(); ++i) {
            if (!next.sameRow(old, i, i))
                appendToRuns(diff.changedRuns, static_cast<int>(i));
        }
        return diff;
    }

    std::unordered_map<std::string_view, std::size_t> newRowOf;
    newRowOf.reserve(next.ids.size());
    for (std::size_t i = 0; i < next.ids.size(); ++i)
        newRowOf.emplace(next.ids[i], i);
    // Removals and insertions can only reach the new order when the records present in both
    // keep their relative order.
    bool keptInOrder = true;
    bool anyKept = false;
    std::size_t lastNew = 0;
    std::vector<char> kept(next.ids.size(), 0);
    for (std::size_t i = 0; i < old.ids.size(); ++i) {
        const auto it = newRowOf.find(old.ids[i]);
        if (it == newRowOf.end()) {
            appendToRuns(diff.removedRuns, static_cast<int>(i));
            continue;
        }
        if (anyKept && it->second < lastNew)
            keptInOrder = false;
        lastNew = it->second;
        anyKept = true;
        kept[it->second] = 1;
        if (!old.sameRow(next, i, it->second))
            diff.changedRows.push_back(static_cast<int>(it->second));
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (!kept[i])
            appendToRuns(diff.insertedRuns, static_cast<int>(i));
    }
    const bool small = diff.removedRuns.size() + diff.insertedRuns.size() <= maxRuns;
    if (keptInOrder && small) {
        diff.kind = incremental;
        return diff;
    }
    PortTableDiff replace;
    replace.kind = reset;
    return replace;
}

} // namespace wharvel
