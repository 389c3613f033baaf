#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include "models/Expected.h"

namespace wharvel {

// The namespace of the feed's own elements and attributes (see docs/updates.md).
inline constexpr char16_t kUpdateFeedNamespace[] = u"https://wharvel.app/xmlns/updates/1";

// Media types of the two kinds of package an enclosure may carry.
inline constexpr char16_t kAppImageType[] = u"application/vnd.appimage";
inline constexpr char16_t kDebianPackageType[] = u"application/vnd.debian.binary-package";

// Limits that keep a hostile feed from costing more than a small, fixed amount of work.
inline constexpr qsizetype kMaxUpdateFeedBytes = 1024 * 1024;
inline constexpr int kMaxUpdateFeedDepth = 16;
inline constexpr qint64 kMaxUpdateDownloadBytes = qint64(2) * 1024 * 1024 * 1024;

// One downloadable package of a release.
struct UpdateEnclosure
{
    QUrl url;             // absolute; relative addresses are resolved against the feed
    qint64 length = 0;    // exact size in bytes, 1 .. kMaxUpdateDownloadBytes
    QString type;         // media type, e.g. kAppImageType
    QString architecture; // empty: any; otherwise a QSysInfo::buildCpuArchitecture() name
    QByteArray signature; // 64-byte Ed25519 signature of the whole file
};

// One release announced by the feed.
struct UpdateItem
{
    QString version;        // machine version, compared with compareVersions()
    QString displayVersion; // shown to the user; the version when the feed gives none
    QString title;
    QString releaseNotes; // plain text
    QString publicationDate;
    QList<UpdateEnclosure> enclosures;
};

struct UpdateFeed
{
    QList<UpdateItem>
        items; // in feed order; items without a version or usable enclosure are left out
};

// Parses an update feed (RSS 2.0 with the elements described in docs/updates.md).
// Refuses documents larger than kMaxUpdateFeedBytes, nested deeper than kMaxUpdateFeedDepth,
// or carrying a document type declaration (so no entity is ever declared or expanded).
// The error is a user-facing sentence.
Expected<UpdateFeed, QString> parseUpdateFeed(const QByteArray& xml, const QUrl& feedUrl);

} // namespace wharvel
