// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/Utf8.h"

#include <gtest/gtest.h>

using namespace wharvel;

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters)
{
    struct Case
    {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"bad\xff", "bad\xef\xbf\xbd"},
        {"\xc3", "\xef\xbf\xbd"},                                 // truncated
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                 // overlong
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, // surrogate
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},                 // 4-byte emoji
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toValidUtf8(c.in), c.out);
}
