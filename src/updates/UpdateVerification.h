#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include "models/Expected.h"
#include "updates/UpdateError.h"

namespace wharvel {

// True for https addresses, and for plain http only when the host is a literal loopback
// address (127.0.0.0/8 or ::1), which tests use. Names such as "localhost" are not trusted,
// since a resolver may map them anywhere.
bool isAllowedUpdateUrl(const QUrl& url);

// Decodes the build's base64 Ed25519 public key; empty when the text is not one.
QByteArray decodeUpdatePublicKey(const QString& base64);

// Checks that data is exactly expectedLength bytes and carries a valid Ed25519 signature
// by publicKey (32 raw bytes). Fails with a refused error (UpdateError::refused) giving the
// reason; the caller deletes what it checked.
Expected<void, UpdateError> verifyUpdateData(QByteArrayView data, qint64 expectedLength,
                                             const QByteArray& signature,
                                             const QByteArray& publicKey);

// The same for a file, read through a private read-only mapping. Blocking: call it off the
// GUI thread.
Expected<void, UpdateError> verifyUpdateFile(const QString& path, qint64 expectedLength,
                                             const QByteArray& signature,
                                             const QByteArray& publicKey);

} // namespace wharvel
