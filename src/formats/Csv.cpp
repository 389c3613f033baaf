// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/Csv.h"

#include "models/Utf8.h"

namespace wharvel {

namespace {

bool startsFormula(std::string_view cell)
{
    if (cell.empty())
        return false;
    switch (cell.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

void appendQuotedIfNeeded(std::string& out, std::string_view cell, bool quoteOuterBlanks)
{
    const bool quote =
        cell.find_first_of(",\"\r\n") != std::string_view::npos ||
        (quoteOuterBlanks && !cell.empty() && (cell.front() == ' ' || cell.back() == ' '));
    if (!quote) {
        out += cell;
        return;
    }
    out += '"';
    for (const char c : cell) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

void appendCsvCell(std::string& out, std::string_view text, CsvDialect dialect)
{
    if (dialect == CsvDialect::script) {
        appendQuotedIfNeeded(out, text, false);
        return;
    }
    std::string cell = toValidUtf8(text);
    if (startsFormula(cell))
        cell.insert(cell.begin(), '\'');
    appendQuotedIfNeeded(out, cell, true);
}

} // namespace wharvel
