// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QString>
#include <string>
#include <string_view>

#include "models/PortInfo.h"
#include "models/SocketState.h"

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

// The peer of a connected socket as "127.0.0.1:6379" or "[::1]:22"; the address alone
// when the port is unknown; empty without a peer.
QString peerText(const PortInfo& port);

QColor statusQColor(StatusColor color);

// A tooltip that shows `text` exactly as it is. Qt renders any tooltip that looks like markup
// as rich text (a path such as "/opt/<img src=...>" would load an image), and a tooltip has
// no text format of its own: outside text (paths, names, hosts) goes in escaped, in a
// paragraph that keeps its blanks.
QString plainToolTip(const QString& text);

} // namespace wharvel
