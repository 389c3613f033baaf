// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>
#include <QString>

namespace wharvel {

// The window's colours. Qt 6.4 does not follow the desktop's dark mode on most desktops, so
// the user may pick light or dark in the settings; "system" leaves the platform's palette.
enum class Appearance
{
    system,
    light,
    dark
};

// Fusion's own light palette.
QPalette lightPalette();
// A dark scheme for Fusion: dark grey surfaces, light text, a blue highlight.
QPalette darkPalette();

// The stored choice ("system", "light", "dark"); anything else reads as system.
Appearance appearanceFromText(const QString& text);
QString appearanceText(Appearance appearance);

// Sets the application's style and palette for the choice. Call before the first window is
// built: widgets that fade their texts compute their colours once.
void applyAppearance(Appearance appearance);

} // namespace wharvel
