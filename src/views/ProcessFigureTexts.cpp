// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ProcessFigureTexts.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>
#include <algorithm>

#include "views/ViewText.h"

// The texts are the inspector's: translated in its context, as the translations have them.

namespace wharvel {

QString uptimeText(const QDateTime& start, const QDateTime& now)
{
    const qint64 elapsed = std::max<qint64>(0, start.secsTo(now));
    const qint64 days = elapsed / 86400;
    const qint64 hours = (elapsed / 3600) % 24;
    const qint64 minutes = (elapsed / 60) % 60;
    if (days >= 1)
        return QCoreApplication::translate("wharvel::ProcessDetailView", "%1d %2h")
            .arg(days)
            .arg(hours);
    if (hours >= 1)
        return QCoreApplication::translate("wharvel::ProcessDetailView", "%1h %2m")
            .arg(hours)
            .arg(minutes);
    return QCoreApplication::translate("wharvel::ProcessDetailView", "%1m").arg(minutes);
}

QString shortenedPath(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 3)
        return path;
    return QStringLiteral("\u2026/") + parts.at(parts.size() - 2) + QLatin1Char('/') + parts.last();
}

QString memoryText(std::optional<quint64> bytes)
{
    if (!bytes)
        return emDash();
    return QLocale().formattedDataSize(static_cast<qint64>(*bytes), 1,
                                       QLocale::DataSizeTraditionalFormat);
}

QString cpuText(std::optional<double> percent)
{
    if (!percent)
        return emDash();
    return QCoreApplication::translate("wharvel::ProcessDetailView", "%1%")
        .arg(QLocale().toString(*percent, 'f', 1));
}

} // namespace wharvel
