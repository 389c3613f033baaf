// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TerminalText.h"

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstring>

#include <langinfo.h>

#include "models/Utf8.h"

namespace wharvel::cli {

namespace {

std::atomic<Charset> g_charset = Charset::utf8;

bool isBidiControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C;
}

void appendByteEscape(std::string& out, unsigned byte)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02x", byte & 0xFFU);
    out += buffer;
}

} // namespace

Charset charsetFromLocale()
{
    std::setlocale(LC_ALL, "");
    // Decimal commas would change what scripts parse; only the character set is wanted.
    std::setlocale(LC_NUMERIC, "C");
    const char* codeset = ::nl_langinfo(CODESET);
    const bool utf8 =
        codeset && (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "utf8") == 0);
    return utf8 ? Charset::utf8 : Charset::ascii;
}

Charset outputCharset()
{
    return g_charset.load(std::memory_order_relaxed);
}

void setOutputCharset(Charset charset)
{
    g_charset.store(charset, std::memory_order_relaxed);
}

std::string_view terminalProcessName(std::string_view name)
{
    return name.empty() ? "Unknown Process" : name;
}

std::string escapeForTerminal(std::string_view text)
{
    return escapeForTerminal(text, outputCharset());
}

std::string escapeForTerminal(std::string_view text, Charset charset)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    char buffer[12];
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = decodeUtf8(text, pos);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            appendByteEscape(out, static_cast<unsigned>(c));
        } else if (charset == Charset::ascii && c >= 0x80) {
            // The bytes as they are, so that two names differing in one byte still differ.
            for (std::size_t i = start; i < pos; ++i)
                appendByteEscape(out, static_cast<unsigned char>(text[i]));
        } else if (c >= 0x80 && c <= 0x9F) {
            appendByteEscape(out, static_cast<unsigned>(c));
        } else if (isBidiControl(c)) {
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
            out += buffer;
        } else if (c == 0xFFFD) {
            appendUtf8(out, 0xFFFD);
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

std::string glyphs(std::string_view text)
{
    if (outputCharset() == Charset::utf8)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = decodeUtf8(text, pos);
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c == 0x2013 || c == 0x2014 || c == 0x2212)
            out += '-';
        else if (c == 0x2026)
            out += "...";
        else if (c == 0x2018 || c == 0x2019)
            out += '\'';
        else if (c == 0x201C || c == 0x201D)
            out += '"';
        else
            out += '?';
    }
    return out;
}

std::size_t displayWidth(std::string_view text)
{
    std::size_t width = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        decodeUtf8(text, pos);
        ++width;
    }
    return width;
}

} // namespace wharvel::cli
