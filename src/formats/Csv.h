// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace wharvel {

// The two kinds of CSV we write. Both quote as RFC 4180 does: a cell holding a comma, a quote
// or a line break goes in double quotes, its quotes doubled.
enum class CsvDialect
{
    // For programs (`wharvel-cli list --csv`): every cell is the value itself, so a script
    // reading the file gets back exactly what was listed, a leading "-" or "=" included.
    script,
    // For files a person opens, in a spreadsheet most likely (the window's File > Export…):
    // process names and paths come from anyone, and a spreadsheet would run a cell starting
    // with =, +, -, @, a tab or a carriage return as a formula, so such a cell gets an
    // apostrophe in front and reads as text. Cells with outer blanks are quoted too, and
    // invalid UTF-8 becomes U+FFFD.
    spreadsheet,
};

// Appends one cell of the given dialect (no separator).
void appendCsvCell(std::string& out, std::string_view text, CsvDialect dialect);

} // namespace wharvel
