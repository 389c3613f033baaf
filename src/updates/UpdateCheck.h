// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "models/Expected.h"
#include "updates/UpdateError.h"
#include "updates/UpdateFeed.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace wharvel {

// The feed, verified and parsed, or why there is none.
using CheckResult = Expected<UpdateFeed, UpdateError>;

// One check of the update feed: fetches the feed and then its detached signature (looked
// for beside the feed's configured address), verifies the signature with the build's key
// and only then parses the feed. Nothing of a feed is read before its signature is
// verified, and neither document may be larger than its limit.
// Lives on the updater's network thread (UpdateNetwork): made on the GUI thread and
// adopted there; every later call is made on that thread, and the handler is called there.
class UpdateCheck final : public QObject
{
    Q_OBJECT

public:
    using FinishedHandler = std::function<void(quint64 id, CheckResult result)>;

    explicit UpdateCheck(FinishedHandler onFinished, QObject* parent = nullptr);

    // Starts check `id`; a check still running is abandoned without a report. `feedUrl` must
    // be one isAllowedUpdateUrl() accepts; `publicKey` is the build's 32-byte key.
    void start(QNetworkAccessManager& network, quint64 id, const QUrl& feedUrl,
               const QByteArray& publicKey);

private:
    enum class Document
    {
        feed,
        signature,
    };

    void fetch(Document what, const QUrl& url);
    QString documentName() const; // "update feed" or "update feed's signature"
    void onReplyFinished();
    void finish(CheckResult result);
    void dropReply();

    const FinishedHandler m_onFinished;
    QNetworkAccessManager* m_network = nullptr;
    quint64 m_id = 0;
    QByteArray m_publicKey;
    QPointer<QNetworkReply> m_reply;
    Document m_fetching = Document::feed;
    QUrl m_fetchUrl;                    // what m_reply fetches
    std::optional<UpdateError> m_abort; // why m_reply was aborted, reported when it ends
    QByteArray m_feed;                  // the feed, waiting for its signature
    QUrl m_feedFinalUrl; // where the feed came from after redirects: the base of its links
};

} // namespace wharvel
