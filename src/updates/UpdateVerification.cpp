// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/UpdateVerification.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <sodium.h>

#ifndef WHARVEL_UPDATER_ALLOW_LOOPBACK_HTTP
#error "WHARVEL_UPDATER_ALLOW_LOOPBACK_HTTP must be defined by the build (0 or 1)"
#endif

namespace wharvel {
namespace {

Unexpected<UpdateError> feedRefused(const QString& reason)
{
    return unexpected(UpdateError::check(
        QCoreApplication::translate(
            "wharvel::Updater", "The update feed was refused because it could not be verified: %1")
            .arg(reason)));
}

} // namespace

bool acceptsLoopbackHttp()
{
    return WHARVEL_UPDATER_ALLOW_LOOPBACK_HTTP != 0;
}

bool isAllowedUpdateUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    if (scheme != u"http" || !acceptsLoopbackHttp())
        return false;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QByteArray decodeUpdatePublicKey(const QString& base64)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        base64.trimmed().toLatin1(),
        QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != crypto_sign_PUBLICKEYBYTES)
        return {};
    return decoded.decoded;
}

QUrl updateFeedSignatureUrl(const QUrl& feedUrl)
{
    QUrl url = feedUrl;
    url.setPath(feedUrl.path() + QStringLiteral(".sig"));
    return url;
}

Expected<void, UpdateError> verifyUpdateFeed(QByteArrayView feed, QByteArrayView signatureText,
                                             const QByteArray& publicKey)
{
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return feedRefused(QCoreApplication::translate(
            "wharvel::Updater", "this build of Wharvel has no update signing key."));
    if (sodium_init() < 0)
        return feedRefused(QCoreApplication::translate(
            "wharvel::Updater", "the signature checker could not be initialised."));
    const auto signature = QByteArray::fromBase64Encoding(
        signatureText.toByteArray().trimmed(),
        QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != crypto_sign_BYTES)
        return feedRefused(QCoreApplication::translate(
            "wharvel::Updater", "its signature file does not hold an Ed25519 signature."));
    if (crypto_sign_verify_detached(
            reinterpret_cast<const unsigned char*>(signature.decoded.constData()),
            reinterpret_cast<const unsigned char*>(feed.data()),
            static_cast<unsigned long long>(feed.size()),
            reinterpret_cast<const unsigned char*>(publicKey.constData())) != 0)
        return feedRefused(
            QCoreApplication::translate("wharvel::Updater", "its signature is not valid."));
    return {};
}

PackageCheck::PackageCheck(qint64 length, QByteArray sha256)
    : m_length(length), m_sha256(std::move(sha256))
{}

bool PackageCheck::add(QByteArrayView bytes)
{
    m_received += bytes.size();
    if (m_received > m_length)
        return false;
    m_hash.addData(bytes);
    return true;
}

Expected<void, UpdateError> PackageCheck::finish() const
{
    if (m_received > m_length) {
        return unexpected(UpdateError::refused(
            QCoreApplication::translate(
                "wharvel::Updater",
                "The download is longer than the %1 bytes the update feed announced.")
                .arg(m_length)));
    }
    if (m_received != m_length) {
        return unexpected(UpdateError::refused(
            QCoreApplication::translate(
                "wharvel::Updater", "The download has %1 bytes, but the update feed announced %2.")
                .arg(m_received)
                .arg(m_length)));
    }
    if (m_hash.resultView() != m_sha256) {
        return unexpected(UpdateError::refused(QCoreApplication::translate(
            "wharvel::Updater",
            "The download's SHA-256 checksum is not the one the signed update feed "
            "gives.")));
    }
    return {};
}

} // namespace wharvel
