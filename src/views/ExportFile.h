// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace wharvel {

enum class ExportFormat
{
    csv,
    json
};

struct ExportChoice
{
    QString path;
    ExportFormat format = ExportFormat::csv;
};

// Asks where to save, through the platform's file dialog, offering CSV and JSON; the format
// follows the chosen filter, or the name's suffix when it has one of the two. Nothing when
// the user cancels. `baseName` is the suggested file name without suffix.
std::optional<ExportChoice> askExportPath(QWidget* parent, const QString& title,
                                          const QString& baseName);

// Says, in a window-modal box over `parent`, that an export failed: `text`, then the system's
// reason.
void showExportFailure(QWidget* parent, const QString& text, const QString& reason);

// The format a path's suffix names ("list.JSON" is JSON), or nothing.
std::optional<ExportFormat> exportFormatOfSuffix(const QString& path);

// Makes the text and writes it to `path` on a worker (the view models' executor), replacing
// the file only once the whole text is on disk. `done` runs on the GUI thread while `context`
// lives, with the error text, or nothing on success.
void writeExportFile(QObject* context, const QString& path, std::function<std::string()> makeText,
                     std::function<void(std::optional<QString> error)> done);

} // namespace wharvel
