// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QString>
#include <QUrl>

#include "models/Expected.h"
#include "updates/UpdateError.h"

namespace wharvel {

// Whether this build of the updater fetches plain http:// from a literal loopback address.
// False in the application's build (wharvel_updates); true only in the variant the tests
// link (wharvel_updates_for_tests), whose server on 127.0.0.1 speaks plain HTTP. Chosen at
// compile time: nothing at run time (settings, environment, the feed) can turn it on.
bool acceptsLoopbackHttp();

// True for https addresses with a host; in the tests' build also for plain http to a
// literal loopback address (127.0.0.0/8 or ::1). Names such as "localhost" are never
// trusted, since a resolver may map them anywhere.
bool isAllowedUpdateUrl(const QUrl& url);

// The size of an Ed25519 public key.
inline constexpr qsizetype updatePublicKeyBytes = 32;

// Decodes the build's base64 Ed25519 public key; empty when the text is not one.
QByteArray decodeUpdatePublicKey(const QString& base64);

// Where the feed's detached signature is: the feed's address with ".sig" added to its path
// (https://host/appcast.xml.sig).
QUrl updateFeedSignatureUrl(const QUrl& feedUrl);

// The most bytes a signature file may have: base64 of 64 bytes, with room for line breaks.
inline constexpr qsizetype maxUpdateFeedSignatureBytes = 1024;

// Checks that `feed`, byte for byte, carries a valid Ed25519 signature by publicKey (32 raw
// bytes): `signatureText` is the signature file, the base64 of the 64-byte signature
// (surrounding white space ignored). Fails with a check error, "The update feed was refused
// because it could not be verified: <why>".
Expected<void, UpdateError> verifyUpdateFeed(QByteArrayView feed, QByteArrayView signatureText,
                                             const QByteArray& publicKey);

// Checks a package's bytes, fed in order, against the length and SHA-256 the signed feed
// gives for it. Errors are refused errors (UpdateError::refused) with the reason.
class PackageCheck
{
public:
    PackageCheck(qint64 length, QByteArray sha256);

    // False, with an error for finish(), as soon as more bytes arrive than announced.
    bool add(QByteArrayView bytes);
    qint64 received() const { return m_received; }
    // After the last byte: the length and the checksum match.
    Expected<void, UpdateError> finish() const;

private:
    qint64 m_length;
    QByteArray m_sha256;
    qint64 m_received = 0;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

} // namespace wharvel
