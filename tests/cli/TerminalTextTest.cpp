// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TerminalText.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wharvel::cli {
namespace {

TEST(TerminalTextTest, EscapesEverythingATerminalWouldObey)
{
    struct Case
    {
        std::string input;
        std::string escaped;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"nginx: worker", "nginx: worker"},
        {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
        {"two\nrows\r", "two\\x0arows\\x0d"},
        {"nul\x01\x1f\x7f", "nul\\x01\\x1f\\x7f"},
        {"c1 \xC2\x9B"
         "31m",
         "c1 \\x9b31m"},
        {"back\\slash", "back\\\\slash"},
        {"\xE2\x80\xAE"
         "gpj.exe",
         "\\u202egpj.exe"},
        {"\xE2\x81\xA6isolate\xE2\x81\xA9", "\\u2066isolate\\u2069"},
        {"bad \xFF\xC0\x80 utf8", "bad \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD utf8"},
        {"caf\xC3\xA9 \xF0\x9F\x90\xB3", "caf\xC3\xA9 \xF0\x9F\x90\xB3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escapeForTerminal(c.input), c.escaped) << c.input;
}

TEST(TerminalTextTest, AProcessWithoutANameIsAnUnknownProcess)
{
    EXPECT_EQ(terminalProcessName("nginx"), "nginx");
    EXPECT_EQ(terminalProcessName(""), "Unknown Process");
    // Verbatim: escaping is the printer's job, and a name that only looks empty is a name.
    EXPECT_EQ(terminalProcessName(" "), " ");
    EXPECT_EQ(terminalProcessName("\x1b[2J"), "\x1b[2J");
}

TEST(TerminalTextTest, DisplayWidthCountsTerminalColumns)
{
    EXPECT_EQ(displayWidth(""), 0U);
    EXPECT_EQ(displayWidth("sshd"), 4U);
    EXPECT_EQ(displayWidth("\u2014"), 1U);
    EXPECT_EQ(displayWidth("caf\xC3\xA9"), 4U);
    EXPECT_EQ(displayWidth(escapeForTerminal("\x1b")), 4U);
}

// In a locale whose character set is not UTF-8 every byte outside ASCII is an escape.
TEST(TerminalTextTest, EscapesForAnAsciiTerminalKeepEveryByte)
{
    struct Case
    {
        std::string input;
        std::string ascii;
    };
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\\xc3\\xa9"},
        {"c1 \xC2\x9B", "c1 \\xc2\\x9b"},
        {"bad \xFF", "bad \\xff"},
        {"\x1b[2J", "\\x1b[2J"},
        {"\xE2\x80\xAE", "\\xe2\\x80\\xae"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escapeForTerminal(c.input, Charset::ascii), c.ascii) << c.input;
}

} // namespace
} // namespace wharvel::cli
