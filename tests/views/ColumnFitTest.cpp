// SPDX-License-Identifier: GPL-3.0-or-later
// How the socket table's columns share its width, as numbers: room to spare, each step of
// giving way, the columns it leaves alone, and the pixels rounding leaves.
#include "views/ColumnFit.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wharvel {
namespace {

using Column = ColumnFit::Column;
using Shrink = ColumnFit::Shrink;
using Widths = std::vector<std::optional<int>>;

constexpr int smallest = 28;

Column fixedColumn(int need)
{
    return Column{true, std::nullopt, Shrink::never, false, need, need, 0};
}

// The process: shrinks to its icon, grows with room.
Column processColumn(int need, int compact)
{
    return Column{true, std::nullopt, Shrink::toCompact, true, need, need, compact};
}

// The state: shrinks to its dot, never grows.
Column stateColumn(int need, int compact)
{
    return Column{true, std::nullopt, Shrink::toCompact, false, need, need, compact};
}

// An address: its header is cut first, then its text down to a whole IPv4 address.
Column addressColumn(int need, int contentNeed, int compact)
{
    return Column{true, std::nullopt, Shrink::headerThenCompact, true, need, contentNeed, compact};
}

// Port, process, state, local and remote address, user. The steps' totals of the four
// sharing columns: need 460, headers cut 440, process and state compact 330, addresses
// compact 280, all at the smallest section 112. The fixed columns take 110.
std::vector<Column> table()
{
    return {fixedColumn(60),
            processColumn(100, 40),
            stateColumn(90, 40),
            addressColumn(120, 100, 90),
            addressColumn(150, 150, 110),
            fixedColumn(50)};
}

struct FitCase
{
    std::string what;
    int available;
    std::vector<Column> columns;
    Widths widths;
};

std::vector<Column> with(std::vector<Column> columns, std::size_t at, Column column)
{
    columns[at] = column;
    return columns;
}

std::vector<Column> hidden(std::vector<Column> columns, std::initializer_list<std::size_t> at)
{
    for (std::size_t c : at)
        columns[c].shown = false;
    return columns;
}

std::vector<FitCase> cases()
{
    Column userSized = table()[3];
    userSized.userWidth = 211;
    return {
        {"no width yet: nothing changes", 0, table(), Widths(6)},
        {"a negative width: nothing changes", -5, table(), Widths(6)},
        // Spare 430 goes to process, local and remote by need (100:120:150); the state keeps
        // its need; the pixel rounding leaves goes to the last sharing column.
        {"room to spare", 1000, table(), {60, 216, 90, 259, 325, 50}},
        {"exactly what every column needs", 570, table(), {60, 100, 90, 120, 150, 50}},
        // 450 of 460: only the local address's header (20 wider than its text) gives.
        {"headers cut first", 560, table(), {60, 100, 90, 110, 150, 50}},
        // 385: the addresses keep their whole text; process and state give 55 of their
        // 110 above compact, in proportion (60:50).
        {"process and state give way next", 495, table(), {60, 70, 65, 100, 150, 50}},
        // 333: 3 pixels over compact for process and state, shared 1 and 1; the last
        // sharing column takes the one left.
        {"rounding goes to the last sharing column", 443, table(), {60, 41, 41, 100, 151, 50}},
        // 300: process and state at compact; the addresses give 30 of their 50 above IPv4.
        {"then the addresses, down to a whole IPv4 address",
         410,
         table(),
         {60, 40, 40, 94, 126, 50}},
        // 196: halfway between compact (280) and the smallest sections (112).
        {"then everything towards the smallest section", 306, table(), {60, 34, 34, 59, 69, 50}},
        {"below the smallest sections: the table scrolls", 210, table(), {60, 28, 28, 28, 28, 50}},
        // The local address keeps the user's 211, which comes out of the room; the hidden
        // user column is left as it is. Spare 389 goes to process and remote (100:150).
        {"user-sized and hidden columns are left alone",
         1000,
         hidden(with(table(), 3, userSized), {5}),
         {60, 255, 90, std::nullopt, 384, std::nullopt}},
        {"no sharing column shown: the fixed ones take their need",
         1000,
         hidden(table(), {1, 2, 3, 4}),
         {60, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 50}},
        // A process narrower than its icon's width does not give way at all. 345: the state
        // alone is above its compact width, and gives all but 5 of it.
        {"a column narrower than its compact width keeps its need",
         455,
         with(table(), 1, processColumn(50, 60)),
         {60, 50, 45, 100, 150, 50}},
    };
}

TEST(ColumnFitTest, WidthsFollowTheRulesOfEachStep)
{
    for (const FitCase& c : cases()) {
        const ColumnFit fit{c.available, smallest, c.columns};
        EXPECT_EQ(fit.widths(), c.widths) << c.what;
    }
}

TEST(ColumnFitTest, TheSharingColumnsFillTheRoomWheneverTheirSmallestSectionsFit)
{
    // At every width from the smallest sections' total up, the shown columns take the
    // table's width exactly (no blank space, no sideways scrolling), and no column is
    // narrower than the smallest section.
    for (int available = 110 + 4 * smallest; available <= 1400; ++available) {
        const ColumnFit fit{available, smallest, table()};
        const Widths widths = fit.widths();
        int total = 0;
        for (const std::optional<int>& width : widths) {
            ASSERT_TRUE(width.has_value()) << available;
            EXPECT_GE(*width, smallest) << available;
            total += *width;
        }
        EXPECT_EQ(total, available);
    }
}

} // namespace
} // namespace wharvel
