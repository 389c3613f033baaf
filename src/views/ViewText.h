// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>

#include "models/PortInfo.h"
#include "models/ProcessName.h"
#include "models/SocketState.h"
#include "viewmodels/ProcessNameText.h"

namespace wharvel {

inline QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string stdString(const QString& text)
{
    return text.toStdString();
}

// The em dash shown for unknown or absent values.
inline QString emDash()
{
    return QStringLiteral("\u2014");
}

// A listed process's name: verbatim, or "Unknown Process" in the user's language when empty.
inline QString processDisplayName(std::string_view name)
{
    return processNameText(name);
}

// The peer of a connected socket as "127.0.0.1:6379" or "[::1]:22"; the address alone
// when the port is unknown; empty without a peer.
QString peerText(const PortInfo& port);

QColor statusQColor(StatusColor color);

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

// A tooltip that shows `text` exactly as it is. Qt renders any tooltip that looks like markup
// as rich text (a path such as "/opt/<img src=...>" would load an image), and a tooltip has
// no text format of its own: outside text (paths, names, hosts) goes in escaped, in a
// paragraph that keeps its blanks.
QString plainToolTip(const QString& text);

} // namespace wharvel
