// SPDX-License-Identifier: GPL-3.0-or-later
// The port table's pure parts: how one set of sorted rows becomes the next (the update
// plan), and the sort with its precomputed keys.

#include <gtest/gtest.h>

#include "support/FakeServices.h"
#include "views/PortTableDiff.h"
#include "views/PortTableSort.h"

namespace wharvel {
namespace {

using test::makePort;
using Runs = std::vector<std::pair<int, int>>;

// One record per port number, the port doubling as the pid.
PortRows rowsOf(const std::vector<std::uint16_t>& ports)
{
    std::vector<PortInfo> rows;
    for (std::uint16_t p : ports)
        rows.push_back(makePort(p, "svc", p));
    return PortRows::of(std::move(rows));
}

TEST(PortTableDiffTest, InsertionsAndRemovalsInPlaceAndResetWhenSurvivorsMove)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint16_t> old;
        std::vector<std::uint16_t> next;
        PortTableDiff::Kind kind;
        Runs removed;
        Runs inserted;
    };
    const Case cases[] = {
        {"identical", {1, 2, 3}, {1, 2, 3}, PortTableDiff::unchanged, {}, {}},
        {"both empty", {}, {}, PortTableDiff::unchanged, {}, {}},
        {"inserted in the middle and at the end",
         {1, 2, 5},
         {1, 2, 3, 4, 5, 6},
         PortTableDiff::incremental,
         {},
         {{2, 3}, {5, 5}}},
        {"removed in runs",
         {1, 2, 3, 4, 5, 6},
         {1, 4, 6},
         PortTableDiff::incremental,
         {{1, 2}, {4, 4}},
         {}},
        {"removed and inserted",
         {1, 2, 3},
         {0, 1, 3, 4},
         PortTableDiff::incremental,
         {{1, 1}},
         {{0, 0}, {3, 3}}},
        {"from empty", {}, {1, 2}, PortTableDiff::incremental, {}, {{0, 1}}},
        {"to empty", {1, 2}, {}, PortTableDiff::incremental, {{0, 1}}, {}},
        {"everything replaced", {1, 2}, {3, 4}, PortTableDiff::incremental, {{0, 1}}, {{0, 1}}},
        // Survivors out of their old relative order cannot be reached by removing and
        // inserting: the plan is a reset, with no runs.
        {"two rows swap", {1, 2}, {2, 1}, PortTableDiff::reset, {}, {}},
        {"a survivor moves past an insertion",
         {1, 2, 3},
         {2, 1, 3, 4},
         PortTableDiff::reset,
         {},
         {}},
        {"rotation", {1, 2, 3}, {3, 1, 2}, PortTableDiff::reset, {}, {}},
    };
    for (const Case& c : cases) {
        const PortTableDiff diff = PortTableDiff::between(rowsOf(c.old), rowsOf(c.next));
        EXPECT_EQ(diff.kind, c.kind) << c.what;
        EXPECT_EQ(diff.removedRuns, c.removed) << c.what;
        EXPECT_EQ(diff.insertedRuns, c.inserted) << c.what;
        EXPECT_TRUE(diff.changedRuns.empty()) << c.what;
        EXPECT_TRUE(diff.changedRows.empty()) << c.what;
    }
}

TEST(PortTableDiffTest, ChangedContentsAreNamedByTheirNewRows)
{
    // Same records in the same order: only the changed rows, in runs.
    PortRows old = rowsOf({1, 2, 3, 4, 5});
    std::vector<PortInfo> next = old.records();
    next[1].state = SocketState::closeWait;
    next[2].process->path.reset();
    next[4].process->name = "renamed";
    PortTableDiff diff = PortTableDiff::between(old, PortRows::of(next));
    EXPECT_EQ(diff.kind, PortTableDiff::contentsOnly);
    EXPECT_EQ(diff.changedRuns, (Runs{{1, 2}, {4, 4}}));
    EXPECT_TRUE(diff.removedRuns.empty());
    EXPECT_TRUE(diff.insertedRuns.empty());

    // With insertions, a kept record that changed is named by its row after the update.
    next = old.records();
    next[3].state = SocketState::timeWait;
    next.insert(next.begin(), makePort(0, "svc", 0));
    next.erase(next.begin() + 2); // old row 1
    diff = PortTableDiff::between(old, PortRows::of(next));
    EXPECT_EQ(diff.kind, PortTableDiff::incremental);
    EXPECT_EQ(diff.removedRuns, (Runs{{1, 1}}));
    EXPECT_EQ(diff.insertedRuns, (Runs{{0, 0}}));
    EXPECT_EQ(diff.changedRows, std::vector<int>{3});
    EXPECT_EQ(next[3].port, 4);
}

TEST(PortTableDiffTest, TooManySeparateRunsBecomeAReset)
{
    // Every other row of 2n goes: n removed runs.
    auto removeEveryOther = [](std::size_t n) {
        std::vector<std::uint16_t> old;
        std::vector<std::uint16_t> next;
        for (std::uint16_t p = 1; p <= 2 * n; ++p) {
            old.push_back(p);
            if (p % 2 == 0)
                next.push_back(p);
        }
        return PortTableDiff::between(rowsOf(old), rowsOf(next));
    };
    constexpr std::size_t limit = PortTableDiff::maxIncrementalRuns;
    const PortTableDiff atLimit = removeEveryOther(limit);
    EXPECT_EQ(atLimit.kind, PortTableDiff::incremental);
    EXPECT_EQ(atLimit.removedRuns.size(), limit);
    EXPECT_EQ(removeEveryOther(limit + 1).kind, PortTableDiff::reset);

    // Removed and inserted runs count together.
    std::vector<std::uint16_t> old;
    std::vector<std::uint16_t> next;
    for (std::uint16_t p = 1; p <= 4 * 33; p += 4) {
        old.insert(old.end(), {p, static_cast<std::uint16_t>(p + 1)});   // p+1 goes
        next.insert(next.end(), {p, static_cast<std::uint16_t>(p + 2)}); // p+2 comes
    }
    const PortTableDiff mixed = PortTableDiff::between(rowsOf(old), rowsOf(next));
    EXPECT_EQ(mixed.kind, PortTableDiff::reset);
    EXPECT_EQ(PortTableDiff::between(rowsOf(old), rowsOf(next), 66).kind,
              PortTableDiff::incremental);
}

std::vector<std::string> namesOf(const std::vector<PortInfo>& rows)
{
    std::vector<std::string> out;
    for (const PortInfo& p : rows)
        out.push_back(p.process->name);
    return out;
}

std::vector<std::int32_t> pidsOf(const std::vector<PortInfo>& rows)
{
    std::vector<std::int32_t> out;
    for (const PortInfo& p : rows)
        out.push_back(p.process->id);
    return out;
}

TEST(PortTableSortTest, TextsCompareByComposedScalarValues)
{
    const std::string precomposed = "\xC3\xA9";      // U+00E9
    const std::string decomposed = "e\xCC\x81";      // U+0065 U+0301, canonically the same
    const std::string fullwidthA = "\xEF\xBC\xA1";   // U+FF21
    const std::string grinning = "\xF0\x9F\x98\x80"; // U+1F600, a surrogate pair in UTF-16
    // Ports keep the caller's order for the tie between the two spellings of "é".
    const std::vector<PortInfo> ports = {makePort(1, grinning, 1),    makePort(2, decomposed, 2),
                                         makePort(3, "z", 3),         makePort(4, fullwidthA, 4),
                                         makePort(5, precomposed, 5), makePort(6, "Z", 6),
                                         makePort(7, "", 7)};
    const std::vector<PortTableModel::SortKey> byName = {
        {PortTableModel::processColumn, Qt::AscendingOrder},
        {PortTableModel::portColumn, Qt::AscendingOrder}};
    // UTF-16 order would put U+1F600 before U+FF21; scalar order does not.
    EXPECT_EQ(pidsOf(sortPortRows(ports, byName)),
              (std::vector<std::int32_t>{7, 6, 3, 2, 5, 4, 1}));

    const std::vector<PortTableModel::SortKey> byNameDescending = {
        {PortTableModel::processColumn, Qt::DescendingOrder},
        {PortTableModel::portColumn, Qt::DescendingOrder}};
    EXPECT_EQ(pidsOf(sortPortRows(ports, byNameDescending)),
              (std::vector<std::int32_t>{1, 4, 5, 2, 3, 6, 7}));
    // The records themselves are not rewritten to their composed form.
    EXPECT_EQ(namesOf(sortPortRows(ports, byName))[3], decomposed);
}

TEST(PortTableSortTest, LaterKeysBreakTiesEachInItsOwnDirection)
{
    const std::vector<PortInfo> ports = {
        makePort(1, "a", 80, "127.0.0.1"), makePort(2, "a", 443, "::1"),
        makePort(3, "b", 22, "127.0.0.1"), makePort(4, "a", 80, "0.0.0.0"),
        makePort(5, "a", 80, "127.0.0.1")};
    const std::vector<PortTableModel::SortKey> keys = {
        {PortTableModel::localAddressColumn, Qt::DescendingOrder},
        {PortTableModel::portColumn, Qt::AscendingOrder}};
    // "::1" > "127.0.0.1" > "0.0.0.0"; within 127.0.0.1, port ascending, then input order.
    EXPECT_EQ(pidsOf(sortPortRows(ports, keys)), (std::vector<std::int32_t>{2, 3, 1, 5, 4}));
    EXPECT_TRUE(sortPortRows({}, keys).empty());
    // No keys: the caller's order.
    EXPECT_EQ(pidsOf(sortPortRows(ports, {})), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
}

} // namespace
} // namespace wharvel
