#include "updates/UpdateVerification.h"

#include <QFile>
#include <QHostAddress>

#include <sodium.h>

namespace wharvel {
namespace {

QString lengthMismatch(qint64 actual, qint64 announced)
{
    return QStringLiteral("The download has %1 bytes, but the update feed announced %2.")
        .arg(actual)
        .arg(announced);
}

} // namespace

bool isAllowedUpdateUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    if (scheme != u"http")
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

Expected<void, UpdateError> verifyUpdateData(QByteArrayView data, qint64 expectedLength,
                                             const QByteArray& signature,
                                             const QByteArray& publicKey)
{
    if (data.size() != expectedLength)
        return unexpected(UpdateError::refused(lengthMismatch(data.size(), expectedLength)));
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES) {
        return unexpected(UpdateError::refused(QStringLiteral(
            "This build of Wharvel has no update signing key, so it cannot verify updates.")));
    }
    if (sodium_init() < 0) {
        return unexpected(UpdateError::refused(
            QStringLiteral("The signature checker could not be initialised.")));
    }
    if (signature.size() != crypto_sign_BYTES ||
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                    reinterpret_cast<const unsigned char*>(data.data()),
                                    static_cast<unsigned long long>(data.size()),
                                    reinterpret_cast<const unsigned char*>(publicKey.data())) !=
            0) {
        return unexpected(
            UpdateError::refused(QStringLiteral("The download's signature is not valid.")));
    }
    return {};
}

Expected<void, UpdateError> verifyUpdateFile(const QString& path, qint64 expectedLength,
                                             const QByteArray& signature,
                                             const QByteArray& publicKey)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return unexpected(UpdateError::refused(
            QStringLiteral("The download could not be read: %1").arg(file.errorString())));
    }
    const qint64 size = file.size();
    if (size != expectedLength)
        return unexpected(UpdateError::refused(lengthMismatch(size, expectedLength)));
    // Ed25519 signs the whole message, so the file is checked in one piece through a mapping
    // rather than read into memory.
    uchar* bytes = file.map(0, size, QFileDevice::MapPrivateOption);
    if (!bytes) {
        return unexpected(UpdateError::refused(
            QStringLiteral("The download could not be read: %1").arg(file.errorString())));
    }
    auto result =
        verifyUpdateData(QByteArrayView(bytes, size), expectedLength, signature, publicKey);
    file.unmap(bytes);
    return result;
}

} // namespace wharvel
