// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the update feed parser, and the versions it finds to the version
// order, which must stay antisymmetric.
#include <QByteArray>
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "updates/UpdateFeed.h"
#include "updates/UpdateVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QUrl feedUrl(QStringLiteral("https://wharvel.app/appcast.xml"));
    const QByteArray xml =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto feed = wharvel::parseUpdateFeed(xml, feedUrl);
    if (!feed) {
        if (feed.error().message.isEmpty() ||
            feed.error().kind != wharvel::UpdateError::Kind::check)
            std::abort();
        return 0;
    }
    std::string previous;
    for (const wharvel::UpdateItem& item : feed->items) {
        if (item.version.isEmpty() || item.enclosures.isEmpty())
            std::abort();
        for (const wharvel::UpdateEnclosure& enclosure : item.enclosures) {
            if (enclosure.sha256.size() != 32 || enclosure.length <= 0 ||
                enclosure.length > wharvel::maxUpdateDownloadBytes)
                std::abort();
        }
        const std::string version = item.version.toStdString();
        if (wharvel::compareVersions(version, previous) !=
            0 <=> wharvel::compareVersions(previous, version))
            std::abort();
        if (wharvel::compareVersions(version, version) != 0)
            std::abort();
        previous = version;
    }
    // The order on its own, on the raw text split in two.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string a = text.substr(0, size / 2);
    const std::string b = text.substr(size / 2);
    if (wharvel::compareVersions(a, b) != 0 <=> wharvel::compareVersions(b, a))
        std::abort();
    return 0;
}
