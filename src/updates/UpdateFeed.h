// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <optional>

#include "models/Expected.h"
#include "updates/UpdateError.h"

namespace wharvel {

// The namespace of the feed's own elements and attributes (see docs/updates.md).
inline constexpr char16_t updateFeedNamespace[] = u"https://wharvel.app/xmlns/updates/1";

// Media types of the two kinds of package an enclosure may carry.
inline constexpr char16_t appImageType[] = u"application/vnd.appimage";
inline constexpr char16_t debianPackageType[] = u"application/vnd.debian.binary-package";

// Limits that keep a hostile feed from costing more than a small, fixed amount of work.
inline constexpr qsizetype maxUpdateFeedBytes = 1024 * 1024;
inline constexpr int maxUpdateFeedDepth = 16;
inline constexpr qint64 maxUpdateDownloadBytes = qint64(2) * 1024 * 1024 * 1024;

// One downloadable package of a release.
struct UpdateEnclosure
{
    QUrl url;             // absolute; relative addresses are resolved against the feed
    qint64 length = 0;    // exact size in bytes, 1 .. maxUpdateDownloadBytes
    QString type;         // media type, e.g. appImageType
    QString architecture; // empty: any; otherwise a QSysInfo::buildCpuArchitecture() name
    QByteArray sha256;    // 32 bytes: the SHA-256 digest of the whole file
};

// One release announced by the feed.
struct UpdateItem
{
    QString version;        // machine version, compared with compareVersions()
    QString displayVersion; // shown to the user; the version when the feed gives none
    QString title;
    QString releaseNotes; // plain text
    QString publicationDate;
    // Where a person reads about the release and gets it: the item's <link> when it is an
    // address isAllowedUpdateUrl() accepts, else the feed's site (its address with path "/").
    QUrl releasePage;
    QList<UpdateEnclosure> enclosures;
};

struct UpdateFeed
{
    // In feed order; items without a version or usable enclosure are left out.
    QList<UpdateItem> items;
};

// Parses an update feed (RSS 2.0 with the elements described in docs/updates.md). Call it
// only on a feed whose signature verifyUpdateFeed() accepted: what it returns is then what
// the release's maker signed.
// Refuses documents larger than maxUpdateFeedBytes, nested deeper than maxUpdateFeedDepth,
// or carrying a document type declaration (so no entity is ever declared or expanded).
// Fails with a check error: "The update feed could not be read: <why>".
Expected<UpdateFeed, UpdateError> parseUpdateFeed(const QByteArray& xml, const QUrl& feedUrl);

// A release this build can install, with the package it would download.
struct UpdateCandidate
{
    UpdateItem item;
    UpdateEnclosure enclosure;
};

// The newest item newer than currentVersion that carries a package of packageType for
// architecture (or for any architecture) at an address isAllowedUpdateUrl() accepts,
// with the first such package. Of items with the same version the first in the feed wins.
// Empty when no item qualifies.
std::optional<UpdateCandidate> chooseUpdate(const UpdateFeed& feed, const QString& currentVersion,
                                            QStringView packageType, QStringView architecture);

// The newest item newer than currentVersion, whatever packages it carries: what a copy that
// cannot install any of them is told about. Of items with the same version the first wins.
std::optional<UpdateItem> newestRelease(const UpdateFeed& feed, const QString& currentVersion);

} // namespace wharvel
