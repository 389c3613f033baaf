// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "models/PortInfo.h"

namespace wharvel {

// Sorted table rows with their ids (PortInfo::id(), computed once per row), and which of them
// are kept after their socket closed (empty when none is). The rows point into the lists
// they came from, which they keep alive: sorting and diffing tens of thousands of records
// copies none of them.
struct PortRows
{
    std::vector<std::shared_ptr<const std::vector<PortInfo>>> lists;
    std::vector<const PortInfo*> rows;
    std::vector<std::string> ids;
    std::vector<char> closed;

    // Rows of their own copy of the records, in this order.
    static PortRows of(std::vector<PortInfo> rows);
    // These rows of `lists`' records, in this order, with their ids.
    static PortRows of(std::vector<std::shared_ptr<const std::vector<PortInfo>>> lists,
                       std::vector<const PortInfo*> rows);
    // The same with the rows' ids known already.
    static PortRows of(std::vector<std::shared_ptr<const std::vector<PortInfo>>> lists,
                       std::vector<const PortInfo*> rows, std::vector<std::string> ids);
    std::size_t size() const { return rows.size(); }
    const PortInfo& at(std::size_t row) const { return *rows[row]; }
    // A copy of the records, in row order.
    std::vector<PortInfo> records() const;
    bool isClosed(std::size_t row) const { return !closed.empty() && closed[row]; }
    // The same record, marked the same way.
    bool sameRow(const PortRows& other, std::size_t row, std::size_t otherRow) const
    {
        return (rows[row] == other.rows[otherRow] || *rows[row] == *other.rows[otherRow]) &&
               isClosed(row) == other.isClosed(otherRow);
    }
};

// How the table gets from one set of sorted rows to the next: nothing, some rows' contents,
// removals and insertions in place (which keep the view's selection and scroll), or a reset
// when the surviving rows change their order or the change is too scattered. Runs are
// [first, last] rows, ascending; removed runs name old rows, everything else new rows.
struct PortTableDiff
{
    enum Kind
    {
        unchanged,
        contentsOnly, // same ids in the same order: changedRuns
        incremental,  // removedRuns, then insertedRuns, then changedRows of kept records
        reset
    };

    // Beyond this many separate inserted or removed runs a reset is cheaper for the view
    // than one signal per run.
    static constexpr std::size_t maxIncrementalRuns = 64;

    static PortTableDiff between(const PortRows& old, const PortRows& next,
                                 std::size_t maxRuns = maxIncrementalRuns);

    Kind kind = unchanged;
    std::vector<std::pair<int, int>> changedRuns;
    std::vector<std::pair<int, int>> removedRuns;
    std::vector<std::pair<int, int>> insertedRuns;
    std::vector<int> changedRows;
};

} // namespace wharvel
