// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace wharvel {

// Colours held readable: the contrast of two colours as the accessibility guidelines measure
// it, and the text colours the views derive from the palette without going below 4.5:1.

// Fades a widget's text towards its background, for secondary and caption texts, but never
// below a contrast of 4.5:1 with that background (the widget's Window colour, or the given
// role's when it sits on another surface), so it stays readable in light and dark palettes.
void setTextOpacity(QWidget* widget, double alpha,
                    QPalette::ColorRole background = QPalette::Window);

// The contrast ratio of two colours, from 1 (same luminance) to 21 (black on white), as the
// accessibility guidelines define it. Both are taken as opaque.
double contrastRatio(const QColor& a, const QColor& b);
// `color` as it shows when drawn over `background`: opaque.
QColor composited(const QColor& color, const QColor& background);
// `color` (composited over `background`), moved towards black or white, whichever reads
// better there, just far enough to reach `minimum` contrast against `background`.
QColor readableOn(const QColor& color, const QColor& background, double minimum = 4.5);
// The red of error messages, readable on the palette's window colour.
QColor errorTextColor(const QPalette& palette);
// An accent for text (a port, a host name): the palette's highlight, readable on `background`.
QColor accentTextColor(const QPalette& palette, const QColor& background);

// `text` faded by `alpha` towards `background`, held at 4.5:1 at the least.
QColor secondaryTextColor(const QColor& text, const QColor& background, double alpha = 0.6);

} // namespace wharvel
