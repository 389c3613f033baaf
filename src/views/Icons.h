// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace wharvel {

// The symbols the screens use, by role. Each maps to a freedesktop icon-theme name and
// falls back to a small drawn glyph, so a control never shows up blank when no theme is
// installed or the session offers none.
enum class Symbol
{
    search,     // magnifying glass
    clearText,  // clear the search field
    network,    // the Local Ports section
    networkOff, // no open ports
    warning,    // the error state
    closeInspector,
    flatList,
    groupedList,
    groupedByService, // the grouped view, one group per service or container
    play,
    pause,
    remoteScan, // the Remote Scan section
    recent,     // a recent host
    application,
    applicationDashed,
    locked, // a socket whose process the user may not see
    info,
    quit,
    success,
    settings,
    updates,
    sidebar,
    closeConnection, // close one connection, leaving its process running
};

QIcon symbolIcon(Symbol symbol);

// A filled circle in the colour, for state dots.
QIcon dotIcon(const QColor& color, int diameter = 8);

// Points the icon loader at the installed themes. Under a desktop session Qt already knows
// the user's theme; without one (Xvfb, offscreen) it resolves nothing, so we pick Breeze,
// which has every name above.
void configureIconTheme();

} // namespace wharvel
