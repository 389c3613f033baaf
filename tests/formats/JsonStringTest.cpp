// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/JsonString.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace wharvel {
namespace {

std::string jsonOf(std::string_view text)
{
    std::string out;
    appendJsonString(out, text);
    return out;
}

TEST(JsonString, EscapesWhatAParserOrATerminalCouldMisread)
{
    const struct
    {
        const char* what;
        std::string text;
        std::string json;
    } cases[] = {
        {"empty", "", R"("")"},
        {"plain", "nginx: worker", R"("nginx: worker")"},
        {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
        {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {"other C0 and DEL", std::string("\x01\x1b[2J\x7f", 6), R"("\u0001\u001b[2J\u007f")"},
        {"NUL inside", std::string("a\0b", 3), R"("a\u0000b")"},
        {"C1",
         "\xC2\x9B"
         "31m",
         R"("\u009b31m")"},
        {"line and paragraph separators",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         R"("a\u2028b\u2029")"},
        {"UTF-8 kept", "caf\xC3\xA9 \xF0\x9F\x90\xB3", "\"caf\xC3\xA9 \xF0\x9F\x90\xB3\""},
        {"invalid UTF-8 repaired", "bad \xFF\xC0\x80",
         "\"bad \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string json = jsonOf(c.text);
        EXPECT_EQ(json, c.json);
        // Whatever went in, a strict parser reads a string back.
        EXPECT_TRUE(nlohmann::json::parse(json).is_string()) << json;
    }
}

TEST(JsonString, AppendsToWhatIsThere)
{
    std::string out = "{\"name\":";
    appendJsonString(out, "sshd");
    EXPECT_EQ(out, R"({"name":"sshd")");
}

} // namespace
} // namespace wharvel
