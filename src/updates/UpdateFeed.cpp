// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/UpdateFeed.h"

#include <QCoreApplication>
#include <QXmlStreamReader>
#include <algorithm>
#include <cctype>

#include "updates/UpdateVerification.h"
#include "updates/UpdateVersion.h"

namespace wharvel {
namespace {

Unexpected<UpdateError> feedError(const QString& detail)
{
    return unexpected(UpdateError::check(
        QCoreApplication::translate("wharvel::Updater", "The update feed could not be read: %1")
            .arg(detail)));
}

// Reads one enclosure element's attributes; returns false when it is unusable.
bool readEnclosure(const QXmlStreamAttributes& attributes, const QUrl& feedUrl,
                   UpdateEnclosure& out)
{
    const QString ns = QString::fromUtf16(updateFeedNamespace);
    const QUrl url(attributes.value(QLatin1String("url")).toString().trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return false;
    out.url = feedUrl.resolved(url);

    bool ok = false;
    out.length = attributes.value(QLatin1String("length")).trimmed().toLongLong(&ok);
    if (!ok || out.length <= 0 || out.length > maxUpdateDownloadBytes)
        return false;

    out.type = attributes.value(QLatin1String("type")).trimmed().toString();
    out.architecture = attributes.value(ns, QLatin1String("architecture")).trimmed().toString();

    // 64 hexadecimal digits, as sha256sum prints them; either case.
    const QByteArray hex = attributes.value(ns, QLatin1String("sha256")).trimmed().toLatin1();
    if (hex.size() != 64 ||
        !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(uchar(c)); }))
        return false;
    out.sha256 = QByteArray::fromHex(hex);
    return true;
}

} // namespace

Expected<UpdateFeed, UpdateError> parseUpdateFeed(const QByteArray& xml, const QUrl& feedUrl)
{
    if (xml.size() > maxUpdateFeedBytes)
        return feedError(
            QCoreApplication::translate("wharvel::Updater", "it is larger than %1 KiB.")
                .arg(maxUpdateFeedBytes / 1024));

    const QString ns = QString::fromUtf16(updateFeedNamespace);
    QXmlStreamReader reader(xml);
    // Belt and braces: no document type declaration gets past the loop below, so no
    // entity can be declared, but keep the reader's own expansion budget at zero too.
    reader.setEntityExpansionLimit(0);

    UpdateFeed feed;
    int depth = 0;
    bool sawRoot = false;
    bool inChannel = false;
    bool inItem = false;
    UpdateItem item;
    QString link;
    QString* textTarget = nullptr; // the item field the current element's text goes to
    int textDepth = 0;

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return feedError(QCoreApplication::translate(
                "wharvel::Updater",
                "it contains a document type declaration, which update feeds may not use."));
        case QXmlStreamReader::EntityReference:
            return feedError(QCoreApplication::translate(
                "wharvel::Updater", "it refers to an entity, which update feeds may not use."));
        case QXmlStreamReader::StartElement: {
            ++depth;
            if (depth > maxUpdateFeedDepth)
                return feedError(QCoreApplication::translate(
                    "wharvel::Updater", "its elements are nested too deeply."));
            const QStringView name = reader.name();
            const QStringView elementNs = reader.namespaceUri();
            if (depth == 1) {
                if (name != u"rss" || !elementNs.isEmpty())
                    return feedError(
                        QCoreApplication::translate("wharvel::Updater", "it is not an RSS feed."));
                sawRoot = true;
            } else if (depth == 2 && name == u"channel" && elementNs.isEmpty()) {
                inChannel = true;
            } else if (depth == 3 && inChannel && name == u"item" && elementNs.isEmpty()) {
                inItem = true;
                item = UpdateItem{};
                link.clear();
            } else if (depth == 4 && inItem) {
                if (elementNs.isEmpty() && name == u"title")
                    textTarget = &item.title;
                else if (elementNs.isEmpty() && name == u"description")
                    textTarget = &item.releaseNotes;
                else if (elementNs.isEmpty() && name == u"pubDate")
                    textTarget = &item.publicationDate;
                else if (elementNs.isEmpty() && name == u"link")
                    textTarget = &link;
                else if (elementNs == ns && name == u"version")
                    textTarget = &item.version;
                else if (elementNs == ns && name == u"shortVersionString")
                    textTarget = &item.displayVersion;
                else if (elementNs.isEmpty() && name == u"enclosure") {
                    UpdateEnclosure enclosure;
                    if (readEnclosure(reader.attributes(), feedUrl, enclosure))
                        item.enclosures.append(std::move(enclosure));
                }
                if (textTarget) {
                    textTarget->clear();
                    textDepth = depth;
                }
            }
            break;
        }
        case QXmlStreamReader::Characters:
            // Text of nested markup inside a field is dropped; only its direct text counts.
            if (textTarget && depth == textDepth)
                textTarget->append(reader.text());
            break;
        case QXmlStreamReader::EndElement:
            if (textTarget && depth == textDepth)
                textTarget = nullptr;
            if (depth == 3 && inItem) {
                inItem = false;
                item.version = item.version.trimmed();
                item.displayVersion = item.displayVersion.trimmed();
                item.title = item.title.trimmed();
                item.releaseNotes = item.releaseNotes.trimmed();
                item.publicationDate = item.publicationDate.trimmed();
                if (item.displayVersion.isEmpty())
                    item.displayVersion = item.version;
                const QUrl page(link.trimmed(), QUrl::StrictMode);
                item.releasePage =
                    page.isValid() && !page.isEmpty() ? feedUrl.resolved(page) : QUrl();
                if (!isAllowedUpdateUrl(item.releasePage))
                    item.releasePage = feedUrl.resolved(QUrl(QStringLiteral("/")));
                if (!item.version.isEmpty() && !item.enclosures.isEmpty())
                    feed.items.append(std::move(item));
            } else if (depth == 2) {
                inChannel = false;
            }
            --depth;
            break;
        default:
            break;
        }
    }

    if (reader.hasError()) {
        return feedError(QCoreApplication::translate("wharvel::Updater", "%1 (line %2, column %3).")
                             .arg(reader.errorString())
                             .arg(reader.lineNumber())
                             .arg(reader.columnNumber()));
    }
    if (!sawRoot)
        return feedError(QCoreApplication::translate("wharvel::Updater", "it is empty."));
    return feed;
}

std::optional<UpdateCandidate> chooseUpdate(const UpdateFeed& feed, const QString& currentVersion,
                                            QStringView packageType, QStringView architecture)
{
    const auto usablePackage = [&](const UpdateItem& item) -> const UpdateEnclosure* {
        for (const UpdateEnclosure& enclosure : item.enclosures) {
            if (enclosure.type == packageType &&
                (enclosure.architecture.isEmpty() || enclosure.architecture == architecture) &&
                isAllowedUpdateUrl(enclosure.url))
                return &enclosure;
        }
        return nullptr;
    };

    const UpdateItem* best = nullptr;
    const UpdateEnclosure* bestPackage = nullptr;
    const std::string current = currentVersion.toStdString();
    for (const UpdateItem& item : feed.items) {
        const std::string version = item.version.toStdString();
        if (compareVersions(version, current) <= 0)
            continue;
        if (best && compareVersions(version, best->version.toStdString()) <= 0)
            continue;
        if (const UpdateEnclosure* package = usablePackage(item)) {
            best = &item;
            bestPackage = package;
        }
    }
    if (!best)
        return std::nullopt;
    return UpdateCandidate{*best, *bestPackage};
}

std::optional<UpdateItem> newestRelease(const UpdateFeed& feed, const QString& currentVersion)
{
    const UpdateItem* best = nullptr;
    const std::string current = currentVersion.toStdString();
    for (const UpdateItem& item : feed.items) {
        const std::string version = item.version.toStdString();
        if (compareVersions(version, current) <= 0)
            continue;
        if (!best || compareVersions(version, best->version.toStdString()) > 0)
            best = &item;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

} // namespace wharvel
