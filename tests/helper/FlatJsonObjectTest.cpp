// SPDX-License-Identifier: GPL-3.0-or-later
// The flat JSON reader on its own: what each value reads as, and why a text is refused. The
// request table in HelperProtocolTest.cpp shows what the protocol makes of both.
#include "helper/FlatJsonObject.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace wharvel::helper {
namespace {

using Type = FlatJsonObject::Value::Type;

struct ReadValue
{
    const char* text; // the value in {"k":…}
    Type type;
    std::int64_t negative = 0;
    std::uint64_t natural = 0;
    std::string_view string = {};
    bool truth = false;
};

class FlatJsonValueTest : public testing::TestWithParam<ReadValue>
{};

TEST_P(FlatJsonValueTest, ReadsAsItsType)
{
    const ReadValue& want = GetParam();
    const std::string text = std::string(R"({"k":)") + want.text + "}";
    const auto object = FlatJsonObject::parse(text);
    ASSERT_TRUE(object) << text << ": " << object.error();
    const FlatJsonObject::Value* value = object->find("k");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->type, want.type) << text;
    if (want.type == Type::negative) {
        EXPECT_EQ(value->negative, want.negative) << text;
    }
    if (want.type == Type::natural) {
        EXPECT_EQ(value->natural, want.natural) << text;
        EXPECT_EQ(object->natural("k"), want.natural) << text;
    } else {
        EXPECT_EQ(object->natural("k"), std::nullopt) << text;
    }
    if (want.type == Type::text) {
        EXPECT_EQ(value->text, want.string) << text;
        ASSERT_NE(object->text("k"), nullptr);
        EXPECT_EQ(*object->text("k"), want.string) << text;
    } else {
        EXPECT_EQ(object->text("k"), nullptr) << text;
    }
    if (want.type == Type::boolean) {
        EXPECT_EQ(object->boolean("k"), want.truth) << text;
    } else {
        EXPECT_EQ(object->boolean("k"), std::nullopt) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, FlatJsonValueTest,
    testing::Values(
        ReadValue{"0", Type::natural, 0, 0}, ReadValue{"-0", Type::natural, 0, 0},
        ReadValue{"18446744073709551615", Type::natural, 0,
                  std::numeric_limits<std::uint64_t>::max()},
        // Past 64 bits, or with a fraction or an exponent: a number, never a wrapped one.
        ReadValue{"18446744073709551616", Type::fraction},
        ReadValue{"-9223372036854775809", Type::fraction}, ReadValue{"1.5", Type::fraction},
        ReadValue{"1e0", Type::fraction}, ReadValue{"2E+3", Type::fraction},
        ReadValue{"-1", Type::negative, -1},
        ReadValue{"-9223372036854775808", Type::negative, std::numeric_limits<std::int64_t>::min()},
        ReadValue{"true", Type::boolean, 0, 0, {}, true}, ReadValue{"false", Type::boolean},
        ReadValue{"null", Type::null}, ReadValue{R"("")", Type::text, 0, 0, ""},
        ReadValue{R"("a\"\\\/\b\f\n\r\tz")", Type::text, 0, 0, "a\"\\/\b\f\n\r\tz"},
        // \u escapes become UTF-8, a surrogate pair one character.
        ReadValue{R"("\u00e9\u20ac\ud83d\ude00")", Type::text, 0, 0, "\u00e9\u20ac\U0001F600"},
        // UTF-8 goes across as it is, U+FFFD included.
        ReadValue{"\"\xc3\xa9\xef\xbf\xbd\"", Type::text, 0, 0, "\u00e9\uFFFD"}));

struct RefusedText
{
    const char* text;
    const char* why;
};

class FlatJsonRefusalTest : public testing::TestWithParam<RefusedText>
{};

TEST_P(FlatJsonRefusalTest, IsRefusedSayingWhy)
{
    const auto object = FlatJsonObject::parse(GetParam().text);
    ASSERT_FALSE(object) << GetParam().text;
    EXPECT_EQ(object.error(), GetParam().why) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FlatJsonRefusalTest,
    testing::Values(
        RefusedText{"", "not an object"}, RefusedText{"[1]", "not an object"},
        RefusedText{R"("k")", "not an object"}, RefusedText{R"({"k":1,"k":2})", "duplicate key"},
        RefusedText{R"({"k":{}})", "nested object"}, RefusedText{R"({"k":[]})", "array"},
        RefusedText{R"({"k":1,})", "not JSON"}, RefusedText{R"({"k":1} {})", "not JSON"},
        RefusedText{R"({"k":01})", "not JSON"}, RefusedText{R"({"k":1.})", "not JSON"},
        RefusedText{R"({"k":-})", "not JSON"}, RefusedText{R"({"k":1e})", "not JSON"},
        RefusedText{R"({"k":nul})", "not JSON"}, RefusedText{R"({k:1})", "not JSON"},
        RefusedText{R"({"k":"a)", "not JSON"}, RefusedText{"{\"k\":\"a\tb\"}", "not JSON"},
        RefusedText{R"({"k":"\x41"})", "not JSON"}, RefusedText{R"({"k":"\u12"})", "not JSON"},
        RefusedText{R"({"k":"\ud800"})", "not UTF-8"},
        RefusedText{R"({"k":"\udc00"})", "not UTF-8"},
        RefusedText{R"({"k":"\ud800\u0041"})", "not UTF-8"},
        RefusedText{"{\"k\":\"\xc0\xaf\"}", "not UTF-8"},
        RefusedText{"{\"k\":\"\xed\xa0\x80\"}", "not UTF-8"},
        RefusedText{"{\"k\":\"\xff\"}", "not UTF-8"}));

TEST(FlatJsonObjectTest, MembersAreFoundByKeyWhateverTheirOrderAndSpacing)
{
    const auto object = FlatJsonObject::parse(" {\t\"b\" : \"x\" ,\r\n\"a\":7 } \n");
    ASSERT_TRUE(object) << object.error();
    EXPECT_EQ(object->size(), 2U);
    EXPECT_EQ(object->natural("a"), 7U);
    ASSERT_NE(object->text("b"), nullptr);
    EXPECT_EQ(*object->text("b"), "x");
    // Looked up with the wrong type, or missing: nothing.
    EXPECT_EQ(object->natural("b"), std::nullopt);
    EXPECT_EQ(object->text("a"), nullptr);
    EXPECT_EQ(object->find("c"), nullptr);
    // Keys are compared as their escapes read.
    const auto escaped = FlatJsonObject::parse(R"({"\u0061":1})");
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->natural("a"), 1U);
    EXPECT_FALSE(FlatJsonObject::parse(R"({"a":1,"\u0061":2})"));

    EXPECT_TRUE(object->hasOnlyKeys({"a", "b", "c"}));
    EXPECT_FALSE(object->hasOnlyKeys({"a"}));
    const auto empty = FlatJsonObject::parse("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0U);
    EXPECT_TRUE(empty->hasOnlyKeys({}));
}

} // namespace
} // namespace wharvel::helper
