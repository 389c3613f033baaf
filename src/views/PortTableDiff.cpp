// SPDX-License-Identifier: GPL-3.0-or-later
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
    auto list = std::make_shared<const std::vector<PortInfo>>(std::move(rows));
    std::vector<const PortInfo*> pointers;
    pointers.reserve(list->size());
    for (const PortInfo& p : *list)
        pointers.push_back(&p);
    return of({std::move(list)}, std::move(pointers));
}

PortRows PortRows::of(std::vector<std::shared_ptr<const std::vector<PortInfo>>> lists,
                      std::vector<const PortInfo*> rows)
{
    PortRows out;
    out.lists = std::move(lists);
    out.rows = std::move(rows);
    out.ids.resize(out.rows.size());
    for (std::size_t i = 0; i < out.rows.size(); ++i)
        out.rows[i]->appendId(out.ids[i]);
    return out;
}

PortRows PortRows::of(std::vector<std::shared_ptr<const std::vector<PortInfo>>> lists,
                      std::vector<const PortInfo*> rows, std::vector<std::string> ids)
{
    PortRows out;
    out.lists = std::move(lists);
    out.rows = std::move(rows);
    out.ids = std::move(ids);
    return out;
}

std::vector<PortInfo> PortRows::records() const
{
    std::vector<PortInfo> out;
    out.reserve(rows.size());
    for (const PortInfo* p : rows)
        out.push_back(*p);
    return out;
}

PortTableDiff PortTableDiff::between(const PortRows& old, const PortRows& next, std::size_t maxRuns)
{
    PortTableDiff diff;
    if (next.ids == old.ids) {
        for (std::size_t i = 0; i < next.size(); ++i) {
            if (!next.sameRow(old, i, i))
                appendToRuns(diff.changedRuns, static_cast<int>(i));
        }
        if (!diff.changedRuns.empty())
            diff.kind = contentsOnly;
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
