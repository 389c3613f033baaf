// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/Expected.h"

namespace wharvel::helper {

// One JSON object whose members are all scalars, each key once, as the helper's protocol
// writes its lines: the window's requests and the helper's greeting. Read strictly (RFC 8259:
// no comments, no trailing commas, strings of valid UTF-8 without raw control characters),
// and nothing around the object but whitespace. A nested object or array is refused where it
// opens, so no input costs more than one level.
class FlatJsonObject final
{
public:
    // One member's value. Integers keep their sign apart, so "-1" never reads as a large
    // unsigned number; any number that is not a whole one within 64 bits is a `fraction`,
    // which says only that a number was there.
    struct Value
    {
        enum class Type
        {
            null,
            boolean,
            negative,
            natural,
            fraction,
            text
        };
        Type type = Type::null;
        std::int64_t negative = 0; // for `negative`
        std::uint64_t natural = 0; // for `natural`
        std::string text;          // for `text`, its escapes read
        bool truth = false;        // for `boolean`
    };

    // The object, or a short description of why the text is not one (for logs).
    static Expected<FlatJsonObject, std::string> parse(std::string_view text);

    // The member with this key, or nothing.
    const Value* find(std::string_view key) const;
    // The member's value when it is a whole number of 0 and above.
    std::optional<std::uint64_t> natural(std::string_view key) const;
    // The member's value when it is true or false.
    std::optional<bool> boolean(std::string_view key) const;
    // The member's value when it is a string.
    const std::string* text(std::string_view key) const;
    // Whether every key is one of these (keys may be missing).
    bool hasOnlyKeys(std::initializer_list<std::string_view> allowed) const;

    std::size_t size() const { return m_members.size(); }

private:
    std::vector<std::pair<std::string, Value>> m_members;
};

} // namespace wharvel::helper
