// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/JsonText.h"

#include <nlohmann/json.hpp>

namespace wharvel {

namespace {

void appendIndent(std::string& out, std::size_t level)
{
    out.append(level * 2, ' ');
}

void appendValue(std::string& out, const nlohmann::ordered_json& value, std::size_t level)
{
    if (value.is_string()) {
        appendJsonString(out, value.get_ref<const std::string&>());
    } else if (value.is_object()) {
        if (value.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (auto member = value.begin(); member != value.end(); ++member) {
            if (!first)
                out += ",\n";
            first = false;
            appendIndent(out, level + 1);
            appendJsonString(out, member.key());
            out += ": ";
            appendValue(out, member.value(), level + 1);
        }
        out += '\n';
        appendIndent(out, level);
        out += '}';
    } else if (value.is_array()) {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += ",\n";
            first = false;
            appendIndent(out, level + 1);
            appendValue(out, element, level + 1);
        }
        out += '\n';
        appendIndent(out, level);
        out += ']';
    } else {
        // Numbers, booleans and null hold no text from outside: the library's own form
        // (shortest round trip, "1.0" for a whole double, null for NaN).
        out += value.dump();
    }
}

} // namespace

std::string jsonText(const nlohmann::ordered_json& document)
{
    std::string out;
    appendValue(out, document, 0);
    return out;
}

} // namespace wharvel
