// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/UpdateVersion.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace wharvel {
namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAllDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), isDigit);
}

// Compares two digit strings as unbounded non-negative integers.
std::strong_ordering compareNumbers(std::string_view a, std::string_view b)
{
    const auto stripZeros = [](std::string_view s) {
        const auto first = s.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view{} : s.substr(first);
    };
    a = stripZeros(a);
    b = stripZeros(b);
    if (a.size() != b.size())
        return a.size() <=> b.size();
    const int c = a.compare(b);
    return c <=> 0;
}

struct ParsedVersion
{
    std::vector<std::string_view> release; // digit strings
    std::vector<std::string_view> label;   // pre-release identifiers
};

ParsedVersion parse(std::string_view text)
{
    ParsedVersion v;
    if (const auto plus = text.find('+'); plus != std::string_view::npos)
        text = text.substr(0, plus);
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V'))
        text.remove_prefix(1);

    std::size_t i = 0;
    while (i < text.size() && isDigit(text[i])) {
        const std::size_t start = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        v.release.push_back(text.substr(start, i - start));
        // A dot continues the release only when a digit follows it.
        if (i + 1 < text.size() && text[i] == '.' && isDigit(text[i + 1]))
            ++i;
        else
            break;
    }

    // The label is split at separators and at every change between digits and letters,
    // so that "beta10" and "beta.10" order alike.
    std::string_view rest = text.substr(i);
    std::size_t j = 0;
    while (j < rest.size()) {
        if (!std::isalnum(static_cast<unsigned char>(rest[j]))) {
            ++j;
            continue;
        }
        const std::size_t start = j;
        const bool digits = isDigit(rest[j]);
        while (j < rest.size() && std::isalnum(static_cast<unsigned char>(rest[j])) &&
               isDigit(rest[j]) == digits)
            ++j;
        v.label.push_back(rest.substr(start, j - start));
    }
    return v;
}

} // namespace

std::strong_ordering compareVersions(std::string_view a, std::string_view b)
{
    const ParsedVersion va = parse(a);
    const ParsedVersion vb = parse(b);

    const std::size_t n = std::max(va.release.size(), vb.release.size());
    for (std::size_t k = 0; k < n; ++k) {
        const std::string_view x = k < va.release.size() ? va.release[k] : std::string_view{};
        const std::string_view y = k < vb.release.size() ? vb.release[k] : std::string_view{};
        if (const auto c = compareNumbers(x, y); c != 0)
            return c;
    }

    // A release without a label is newer than any pre-release of it.
    if (va.label.empty() && vb.label.empty())
        return std::strong_ordering::equal;
    if (va.label.empty())
        return std::strong_ordering::greater;
    if (vb.label.empty())
        return std::strong_ordering::less;

    const std::size_t m = std::min(va.label.size(), vb.label.size());
    for (std::size_t k = 0; k < m; ++k) {
        const std::string_view x = va.label[k];
        const std::string_view y = vb.label[k];
        const bool xNum = isAllDigits(x);
        const bool yNum = isAllDigits(y);
        if (xNum && yNum) {
            if (const auto c = compareNumbers(x, y); c != 0)
                return c;
        } else if (xNum != yNum) {
            return xNum ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (const int c = x.compare(y); c != 0) {
            return c <=> 0;
        }
    }
    return va.label.size() <=> vb.label.size();
}

} // namespace wharvel
