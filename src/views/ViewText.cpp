// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ViewText.h"

#include <QTextDocument>

namespace wharvel {

QString peerText(const PortInfo& port)
{
    if (!port.remoteAddress)
        return {};
    const QString address = qs(*port.remoteAddress);
    if (!port.remotePort)
        return address;
    // A colon inside the address is IPv6: brackets keep the port apart from it.
    if (address.contains(QLatin1Char(':')))
        return QStringLiteral("[%1]:%2").arg(address).arg(*port.remotePort);
    return QStringLiteral("%1:%2").arg(address).arg(*port.remotePort);
}

QColor statusQColor(StatusColor color)
{
    switch (color) {
    case StatusColor::green:
        return QColor(0x2e, 0xa0, 0x43);
    case StatusColor::orange:
        return QColor(0xe6, 0x7e, 0x22);
    case StatusColor::gray:
        return QColor(0x8e, 0x8e, 0x93);
    }
    return Qt::gray;
}

QString plainToolTip(const QString& text)
{
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

} // namespace wharvel
