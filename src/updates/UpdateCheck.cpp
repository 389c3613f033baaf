// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/UpdateCheck.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <utility>

#include "updates/UpdateRequest.h"
#include "updates/UpdateVerification.h"

namespace wharvel {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds feedTimeout = 30s;

} // namespace

UpdateCheck::UpdateCheck(FinishedHandler onFinished, QObject* parent)
    : QObject(parent), m_onFinished(std::move(onFinished))
{}

void UpdateCheck::start(QNetworkAccessManager& network, quint64 id, const QUrl& feedUrl,
                        const QByteArray& publicKey)
{
    dropReply();
    m_network = &network;
    m_id = id;
    m_publicKey = publicKey;
    m_feed.clear();
    m_feedFinalUrl.clear();
    fetch(Document::feed, feedUrl);
}

void UpdateCheck::fetch(Document what, const QUrl& url)
{
    m_fetching = what;
    m_fetchUrl = url;
    m_abort.reset();
    m_reply = sendUpdateRequest(*m_network, url, feedTimeout, [this](const QUrl& target) {
        m_abort = UpdateError::check(
            QCoreApplication::translate("wharvel::Updater",
                                        "The %1 redirected to %2, which is not an HTTPS address.")
                .arg(documentName(), target.toDisplayString()));
    });
    QNetworkReply* reply = m_reply;
    connect(
        reply, &QNetworkReply::downloadProgress, this,
        [this, reply](qint64 received, qint64 total) {
            const qsizetype limit =
                m_fetching == Document::feed ? maxUpdateFeedBytes : maxUpdateFeedSignatureBytes;
            if ((received > limit || total > limit) && !m_abort) {
                m_abort = UpdateError::check(
                    QCoreApplication::translate(
                        "wharvel::Updater", "The %1 could not be read: it is larger than %2 KiB.")
                        .arg(documentName())
                        .arg(limit / 1024));
                reply->abort();
            }
        });
    connect(reply, &QNetworkReply::finished, this, &UpdateCheck::onReplyFinished);
}

QString UpdateCheck::documentName() const
{
    return m_fetching == Document::feed
               ? QCoreApplication::translate("wharvel::Updater", "update feed")
               : QCoreApplication::translate("wharvel::Updater", "update feed's signature");
}

void UpdateCheck::onReplyFinished()
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();

    if (m_abort) {
        finish(unexpected(*m_abort));
        return;
    }
    // The reason phrase in errorString() is the server's own text: the windows show it as
    // plain text.
    if (reply->error() != QNetworkReply::NoError) {
        finish(unexpected(UpdateError::check(
            QCoreApplication::translate("wharvel::Updater",
                                        "The %1 could not be loaded from %2: %3")
                .arg(documentName(), m_fetchUrl.toDisplayString(), reply->errorString()))));
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        finish(unexpected(UpdateError::check(
            QCoreApplication::translate(
                "wharvel::Updater", "The %1 could not be loaded from %2: the server answered %3.")
                .arg(documentName(), m_fetchUrl.toDisplayString())
                .arg(status))));
        return;
    }
    if (m_fetching == Document::feed) {
        m_feed = reply->read(maxUpdateFeedBytes + 1);
        m_feedFinalUrl = reply->url();
        // The signature is looked for beside the feed's configured address, not wherever a
        // redirect led.
        fetch(Document::signature, updateFeedSignatureUrl(m_fetchUrl));
        return;
    }

    // Nothing of the feed is read before its signature is checked: until then it is
    // untrusted input.
    const QByteArray signature = reply->read(maxUpdateFeedSignatureBytes + 1);
    const QByteArray feed = std::exchange(m_feed, {});
    if (auto verified = verifyUpdateFeed(feed, signature, m_publicKey); !verified) {
        finish(unexpected(verified.error()));
        return;
    }
    finish(parseUpdateFeed(feed, m_feedFinalUrl));
}

void UpdateCheck::finish(CheckResult result)
{
    m_feed.clear();
    m_onFinished(m_id, std::move(result));
}

void UpdateCheck::dropReply()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    m_reply = nullptr;
}

} // namespace wharvel
