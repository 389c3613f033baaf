// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace wharvel {

// How the inspector writes a process's figures, in the user's language and locale; an absent
// figure is a dash.

// "3d 4h", "2h 5m", "1m", "0m"; a start in the future counts as now.
QString uptimeText(const QDateTime& start, const QDateTime& now);
// "/sbin/launchd" as it is; deeper paths as "…/" and their last two components.
QString shortenedPath(const QString& path);
QString memoryText(std::optional<quint64> bytes);
QString cpuText(std::optional<double> percent);

} // namespace wharvel
