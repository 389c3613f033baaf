#include "formats/JsonText.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "models/Utf8.h"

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

void appendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Printable ASCII other than the quote and the backslash goes out as it is, in runs.
        std::size_t run = pos;
        while (run < text.size()) {
            const auto byte = static_cast<unsigned char>(text[run]);
            if (byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\')
                break;
            ++run;
        }
        if (run > pos) {
            out.append(text.substr(pos, run - pos));
            pos = run;
            continue;
        }
        const std::size_t start = pos;
        const char32_t c = decodeUtf8(text, pos);
        switch (c) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\b':
            out += "\\b";
            continue;
        case '\f':
            out += "\\f";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else if (c == 0xFFFD) {
            appendUtf8(out, 0xFFFD);
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
    out += '"';
}

std::string jsonText(const nlohmann::ordered_json& document)
{
    std::string out;
    appendValue(out, document, 0);
    return out;
}

} // namespace wharvel
