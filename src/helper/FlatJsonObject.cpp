// SPDX-License-Identifier: GPL-3.0-or-later
#include "helper/FlatJsonObject.h"

#include <algorithm>
#include <limits>

#include "models/Utf8.h"

namespace wharvel::helper {

namespace {

using Value = FlatJsonObject::Value;
using Members = std::vector<std::pair<std::string, Value>>;

// The reader proper (the rules are in the header). Written by hand rather than with a general
// JSON library: the helper runs it as root on whatever a user's program sends, and a reader of
// one flat level, without a DOM or a callback per token, is small enough to read in full
// and to fuzz to its end (fuzz/HelperRequestFuzzer.cpp), and adds no library to the helper.
class FlatObjectParser final
{
public:
    FlatObjectParser(std::string_view text, Members& out) : m_text(text), m_out(out) {}

    // Nothing on success, otherwise why not.
    const char* parse()
    {
        skipSpace();
        if (!take('{'))
            return "not an object";
        skipSpace();
        if (take('}'))
            return finish();
        for (;;) {
            skipSpace();
            std::string key;
            if (!readString(key))
                return m_failure;
            for (const auto& member : m_out) {
                if (member.first == key)
                    return "duplicate key";
            }
            skipSpace();
            if (!take(':'))
                return "not JSON";
            skipSpace();
            Value value;
            if (!readValue(value))
                return m_failure;
            m_out.emplace_back(std::move(key), std::move(value));
            skipSpace();
            if (take(','))
                continue;
            if (take('}'))
                return finish();
            return "not JSON";
        }
    }

private:
    const char* finish()
    {
        skipSpace();
        return m_pos == m_text.size() ? nullptr : "not JSON";
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return m_text[m_pos]; }
    bool take(char c)
    {
        if (atEnd() || peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_pos;
    }
    bool fail(const char* why)
    {
        m_failure = why;
        return false;
    }
    bool takeWord(std::string_view word)
    {
        if (m_text.substr(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }

    bool readValue(Value& value)
    {
        if (atEnd())
            return fail("not JSON");
        switch (peek()) {
        case '"':
            value.type = Value::Type::text;
            return readString(value.text);
        case '{':
            return fail("nested object");
        case '[':
            return fail("array");
        case 't':
            value.type = Value::Type::boolean;
            value.truth = true;
            return takeWord("true") || fail("not JSON");
        case 'f':
            value.type = Value::Type::boolean;
            return takeWord("false") || fail("not JSON");
        case 'n':
            value.type = Value::Type::null;
            return takeWord("null") || fail("not JSON");
        default:
            return readNumber(value);
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool readNumber(Value& value)
    {
        const bool negative = take('-');
        if (atEnd() || !isDigit(peek()))
            return fail("not JSON");
        std::uint64_t magnitude = 0;
        bool overflow = false;
        if (take('0')) {
            if (!atEnd() && isDigit(peek()))
                return fail("not JSON"); // no leading zeros
        } else {
            while (!atEnd() && isDigit(peek())) {
                const auto digit = static_cast<std::uint64_t>(peek() - '0');
                if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                    overflow = true;
                else
                    magnitude = magnitude * 10 + digit;
                ++m_pos;
            }
        }
        bool fraction = overflow;
        if (take('.')) {
            if (atEnd() || !isDigit(peek()))
                return fail("not JSON");
            while (!atEnd() && isDigit(peek()))
                ++m_pos;
            fraction = true;
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            ++m_pos;
            if (!take('+'))
                take('-');
            if (atEnd() || !isDigit(peek()))
                return fail("not JSON");
            while (!atEnd() && isDigit(peek()))
                ++m_pos;
            fraction = true;
        }
        // Only whole numbers are read for their value; any other number is just a number,
        // which no field of the protocol accepts.
        constexpr std::uint64_t mostNegative = std::uint64_t{1} << 63;
        if (fraction || (negative && magnitude > mostNegative)) {
            value.type = Value::Type::fraction;
        } else if (negative && magnitude != 0) {
            value.type = Value::Type::negative;
            value.negative = magnitude == mostNegative ? std::numeric_limits<std::int64_t>::min()
                                                       : -static_cast<std::int64_t>(magnitude);
        } else {
            value.type = Value::Type::natural;
            value.natural = magnitude;
        }
        return true;
    }

    bool readHex4(char32_t& out)
    {
        if (m_text.size() - m_pos < 4)
            return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            out <<= 4;
            if (c >= '0' && c <= '9')
                out |= static_cast<char32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                out |= static_cast<char32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                out |= static_cast<char32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    bool readString(std::string& out)
    {
        if (!take('"'))
            return fail("not JSON");
        for (;;) {
            // Plain printable ASCII goes across in runs.
            const std::size_t runStart = m_pos;
            while (!atEnd()) {
                const auto byte = static_cast<unsigned char>(peek());
                if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\')
                    break;
                ++m_pos;
            }
            out.append(m_text.substr(runStart, m_pos - runStart));
            if (atEnd())
                return fail("not JSON");
            const auto byte = static_cast<unsigned char>(peek());
            if (byte == '"') {
                ++m_pos;
                return true;
            }
            if (byte < 0x20)
                return fail("not JSON"); // raw control characters are not allowed
            if (byte >= 0x80) {
                const std::size_t start = m_pos;
                const char32_t c = decodeUtf8(m_text, m_pos);
                // decodeUtf8 answers U+FFFD, one byte on, for anything malformed; a real
                // U+FFFD takes three bytes.
                if (c == 0xFFFD && m_pos - start != 3)
                    return fail("not UTF-8");
                out.append(m_text.substr(start, m_pos - start));
                continue;
            }
            ++m_pos; // the backslash
            if (atEnd())
                return fail("not JSON");
            const char escape = m_text[m_pos++];
            switch (escape) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                char32_t c = 0;
                if (!readHex4(c))
                    return fail("not JSON");
                if (c >= 0xDC00 && c <= 0xDFFF)
                    return fail("not UTF-8"); // a low surrogate alone
                if (c >= 0xD800 && c <= 0xDBFF) {
                    char32_t low = 0;
                    if (!takeWord("\\u") || !readHex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return fail("not UTF-8");
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, c);
                break;
            }
            default:
                return fail("not JSON");
            }
        }
    }

    std::string_view m_text;
    Members& m_out;
    std::size_t m_pos = 0;
    const char* m_failure = "not JSON";
};

} // namespace

Expected<FlatJsonObject, std::string> FlatJsonObject::parse(std::string_view text)
{
    FlatJsonObject object;
    object.m_members.reserve(16);
    if (const char* failure = FlatObjectParser(text, object.m_members).parse())
        return unexpected(std::string(failure));
    return object;
}

const FlatJsonObject::Value* FlatJsonObject::find(std::string_view key) const
{
    for (const auto& [name, value] : m_members) {
        if (name == key)
            return &value;
    }
    return nullptr;
}

std::optional<std::uint64_t> FlatJsonObject::natural(std::string_view key) const
{
    const Value* value = find(key);
    if (!value || value->type != Value::Type::natural)
        return std::nullopt;
    return value->natural;
}

std::optional<bool> FlatJsonObject::boolean(std::string_view key) const
{
    const Value* value = find(key);
    if (!value || value->type != Value::Type::boolean)
        return std::nullopt;
    return value->truth;
}

const std::string* FlatJsonObject::text(std::string_view key) const
{
    const Value* value = find(key);
    if (!value || value->type != Value::Type::text)
        return nullptr;
    return &value->text;
}

bool FlatJsonObject::hasOnlyKeys(std::initializer_list<std::string_view> allowed) const
{
    return std::all_of(m_members.begin(), m_members.end(), [&](const auto& member) {
        return std::find(allowed.begin(), allowed.end(), member.first) != allowed.end();
    });
}

} // namespace wharvel::helper
