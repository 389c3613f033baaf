// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/UpdaterDelegate.h"

#ifndef WHARVEL_UPDATE_FEED_HOST
#error "WHARVEL_UPDATE_FEED_HOST must be defined by the build"
#endif

namespace wharvel {

UpdaterDelegate::UpdaterDelegate(QObject* parent) : QObject(parent) {}

QString UpdaterDelegate::feedUrlString(const Updater&) const
{
    return defaultFeedUrlString();
}

QString UpdaterDelegate::defaultFeedUrlString()
{
    return QStringLiteral("https://") + QStringLiteral(WHARVEL_UPDATE_FEED_HOST) +
           QStringLiteral("/appcast.xml");
}

} // namespace wharvel
