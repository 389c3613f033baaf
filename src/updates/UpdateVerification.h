#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>
#include <optional>

namespace wharvel {

// True for https addresses, and for plain http only when the host is a literal loopback
// address (127.0.0.0/8 or ::1), which tests use. Names such as "localhost" are not trusted,
// since a resolver may map them anywhere.
bool isAllowedUpdateUrl(const QUrl& url);

// Decodes the build's base64 Ed25519 public key; empty when the text is not one.
QByteArray decodeUpdatePublicKey(const QString& base64);

// Checks that data is exactly expectedLength bytes and carries a valid Ed25519 signature
// by publicKey (32 raw bytes). Returns the user-facing reason when it does not.
std::optional<QString> verifyUpdateData(QByteArrayView data, qint64 expectedLength,
                                        const QByteArray& signature, const QByteArray& publicKey);

// The same for a file, read through a private read-only mapping. Blocking: call it off the
// GUI thread.
std::optional<QString> verifyUpdateFile(const QString& path, qint64 expectedLength,
                                        const QByteArray& signature, const QByteArray& publicKey);

} // namespace wharvel
