// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <vector>

namespace wharvel {

// How the socket table's columns share its width, as plain numbers: the table measures what
// each column needs and applies the widths; this decides them. Columns that neither shrink
// nor grow take what they need; the others share the rest. With room to spare, the growing
// columns widen in proportion to what they need. With too little, the sharing columns give
// way in steps, each step taking from the widths of the one before in proportion to what each
// column can give:
//   1. headers wider than their contents are cut (headerThenCompact columns);
//   2. toCompact columns shrink to `compact` (the process to its icon, the state to its
//      coloured dot), while the addresses keep their whole text;
//   3. headerThenCompact columns shrink to `compact` (the width of a whole IPv4 address), so
//      "127.0.0.1" never reads "127…0.1";
//   4. every sharing column shrinks to `smallest`, the header's smallest section.
// Below even that, every sharing column gets `smallest` and the table scrolls. Rounding
// leaves a pixel or two, which the last sharing column takes.
struct ColumnFit
{
    // How far a column gives way when the table is too narrow.
    enum class Shrink
    {
        never,            // always what it needs, with or without room
        toCompact,        // in step 2, down to `compact`
        headerThenCompact // its header in step 1, then down to `compact` in step 3
    };

    struct Column
    {
        bool shown = true; // a hidden column is left alone
        // The width the user dragged the column to: kept, and taken out of the room.
        std::optional<int> userWidth;
        Shrink shrink = Shrink::never;
        // Takes a share of the spare room (the state, which only shrinks, does not).
        bool grows = false;
        int need = 0;        // its header's and its contents' width, whichever is wider
        int contentNeed = 0; // its contents' alone (0 without rows)
        int compact = 0;     // the narrowest width at which it still says what it shows
    };

    int available = 0; // the table's width
    int smallest = 0;  // the header's smallest section
    std::vector<Column> columns;

    // The width for each column, by position: nothing for a column to leave as it is (hidden,
    // or sized by the user), and nothing at all when the table has no width yet.
    std::vector<std::optional<int>> widths() const;
};

} // namespace wharvel
