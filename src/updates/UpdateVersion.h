// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <compare>
#include <string_view>

namespace wharvel {

// Orders two release version texts such as "1.9", "1.10", "2.0.0-beta.2".
//
// The leading dotted numbers are compared numerically, missing components counting as 0
// ("1.2" == "1.2.0", "1.10" > "1.9"). Anything after them is a pre-release label, which
// sorts below the plain release ("2.0-beta" < "2.0"); labels are compared identifier by
// identifier, numbers numerically and below words. Build metadata after '+' and a leading
// 'v' are ignored. Numbers of any length are compared without overflow.
std::strong_ordering compareVersions(std::string_view a, std::string_view b);

} // namespace wharvel
