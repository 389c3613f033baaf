// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QUrl>
#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace wharvel {

// Starts a GET of the feed or of a package the way the updater sends every request: never
// from a cache, with the application's user agent, the given transfer timeout, and at most
// five redirects, each followed only when isAllowedUpdateUrl() accepts its target. For a
// refused redirect, onRefusedRedirect gets the target and then the reply is aborted. The
// handler runs on the reply's thread (network's) and is released with the reply; the reply
// belongs to network.
QNetworkReply* sendUpdateRequest(QNetworkAccessManager& network, const QUrl& url,
                                 std::chrono::milliseconds transferTimeout,
                                 std::function<void(const QUrl& target)> onRefusedRedirect);

} // namespace wharvel
