// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdaterTestSupport.h"

#include <QCryptographicHash>

#include <sodium.h>

#include "settings/Preferences.h"

namespace wharvel::test {

SigningKey::SigningKey()
    : publicKey(crypto_sign_PUBLICKEYBYTES, '\0'), secretKey(crypto_sign_SECRETKEYBYTES, '\0')
{
    if (sodium_init() < 0)
        qFatal("sodium_init failed");
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
}

QByteArray SigningKey::sign(const QByteArray& data) const
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(data.constData()),
                         static_cast<unsigned long long>(data.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature.toBase64();
}

QByteArray sha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

QByteArray feedXml(const QList<FeedEntry>& entries)
{
    QByteArray xml = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:wharvel="https://wharvel.app/xmlns/updates/1">
<channel><title>Wharvel</title>
)";
    for (const FeedEntry& e : entries) {
        xml += "<item><title>Wharvel " + e.version.toUtf8() + "</title>";
        xml += "<wharvel:version>" + e.version.toUtf8() + "</wharvel:version>";
        if (!e.displayVersion.isEmpty()) {
            xml += "<wharvel:shortVersionString>" + e.displayVersion.toHtmlEscaped().toUtf8() +
                   "</wharvel:shortVersionString>";
        }
        xml += "<description>" + e.releaseNotes.toHtmlEscaped().toUtf8() + "</description>";
        if (!e.link.isEmpty())
            xml += "<link>" + e.link.toHtmlEscaped().toUtf8() + "</link>";
        xml += "<enclosure url=\"" + e.url.toString().toHtmlEscaped().toUtf8() + "\" length=\"" +
               QByteArray::number(e.length) + "\" type=\"" + e.type.toUtf8() + "\"";
        if (!e.architecture.isEmpty())
            xml += " wharvel:architecture=\"" + e.architecture.toUtf8() + "\"";
        xml += " wharvel:sha256=\"" + e.sha256.toHex() + "\"/>";
        xml += "</item>\n";
    }
    xml += "</channel></rss>\n";
    return xml;
}

void serveSignedFeed(HttpTestServer& server, const QByteArray& xml, const SigningKey& key,
                     const QString& path)
{
    HttpTestServer::Route feed;
    feed.body = xml;
    feed.contentType = "application/rss+xml";
    server.setRoute(path, feed);
    HttpTestServer::Route signature;
    signature.body = key.sign(xml) + '\n';
    signature.contentType = "text/plain";
    server.setRoute(path + QStringLiteral(".sig"), signature);
}

void RecordingDriver::showUpdateFound(const UpdateOffer& offer,
                                      std::function<void(UpdateChoice)> reply)
{
    m_log.offers << offer;
    if (m_log.answer)
        reply(*m_log.answer);
    else
        m_log.pendingReply = std::move(reply);
}

void UpToDateFeedTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    ASSERT_TRUE(m_server.listen());
    serveSignedFeed(m_server, feedXml({}), m_key);
    HttpTestServer::Route feed;
    feed.body = feedXml({});
    feed.held = true;
    m_server.setRoute(QStringLiteral("/appcast.xml"), feed);
    m_delegate.setUrl(m_server.url(QStringLiteral("/appcast.xml")).toString());
}

void UpToDateFeedTest::releaseFeed()
{
    const QString path = QStringLiteral("/appcast.xml");
    HttpTestServer::Route feed;
    feed.body = feedXml({});
    m_server.setRoute(path, feed);
    m_server.release(path);
}

std::unique_ptr<Updater> UpToDateFeedTest::makeUpdater(bool start)
{
    UpdaterConfiguration c;
    c.currentVersion = QStringLiteral("1.0");
    c.publicKey = m_publicKey;
    c.preferences = std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("settings.ini")));
    c.downloadDirectory = m_dir.filePath(QStringLiteral("downloads"));
    c.firstCheckDelay = std::chrono::hours(1);
    c.installKind = m_installKind;
    auto updater = std::make_unique<Updater>(m_delegate, std::make_unique<RecordingDriver>(m_log),
                                             std::move(c));
    if (start)
        updater->start();
    return updater;
}

} // namespace wharvel::test
