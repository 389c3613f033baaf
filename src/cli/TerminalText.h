// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace wharvel::cli {

// What the terminal can show: UTF-8, or only ASCII when the locale's character set is
// anything else (LANG=C, a Latin-1 locale).
enum class Charset
{
    utf8,
    ascii,
};

// The character set of the user's locale. Call once at start-up, before any output: it sets
// the C library's locale from the environment, keeping numbers in the C form.
Charset charsetFromLocale();

// The character set every function below writes for; UTF-8 until set.
Charset outputCharset();
void setOutputCharset(Charset charset);

// Makes text from other programs safe to print on a terminal: control characters
// (C0, DEL, C1) become "\xHH", bidirectional overrides "\u202e", a backslash "\\",
// invalid UTF-8 U+FFFD. A hostile name can then neither move the cursor nor forge rows.
// For an ASCII terminal every byte outside ASCII becomes "\xHH" as well.
std::string escapeForTerminal(std::string_view text);
std::string escapeForTerminal(std::string_view text, Charset charset);

// A process's name as the terminal tool prints it: its own name, or "Unknown Process" when it
// has none (the tool speaks English; the window has its own, translated, display name). Not
// escaped: pass it through escapeForTerminal before printing.
std::string_view terminalProcessName(std::string_view name);

// Text of our own for the output character set: in ASCII, an em or en dash becomes "-",
// an ellipsis "...", and any other character outside ASCII "?".
std::string glyphs(std::string_view text);

// Number of terminal columns the (escaped) text takes; one per code point.
std::size_t displayWidth(std::string_view text);

} // namespace wharvel::cli
