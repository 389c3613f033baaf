// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

namespace wharvel {

class Updater;

// Tells the updater where its feed is. Lives on the GUI thread for the whole process.
class UpdaterDelegate : public QObject
{
    Q_OBJECT

public:
    explicit UpdaterDelegate(QObject* parent = nullptr);

    // The address of the update feed: the build's feed host with the path "/appcast.xml".
    // Never empty.
    virtual QString feedUrlString(const Updater& updater) const;

    // The build-time default, https://<WHARVEL_UPDATE_FEED_HOST>/appcast.xml.
    static QString defaultFeedUrlString();
};

} // namespace wharvel
