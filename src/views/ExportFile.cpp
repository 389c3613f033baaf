// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ExportFile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>

#include "concurrency/BackgroundExecutor.h"
#include "concurrency/GuiThread.h"

namespace wharvel {

std::optional<ExportFormat> exportFormatOfSuffix(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv"))
        return ExportFormat::csv;
    if (suffix == QLatin1String("json"))
        return ExportFormat::json;
    return std::nullopt;
}

void showExportFailure(QWidget* parent, const QString& text, const QString& reason)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QObject::tr("Export Failed"), text,
                                QMessageBox::Ok, parent);
    // The file name is the user's, the reason the system's: both shown as text.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(reason);
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box->setObjectName(QStringLiteral("exportFailed"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
}

std::optional<ExportChoice> askExportPath(QWidget* parent, const QString& title,
                                          const QString& baseName)
{
    const QString csvFilter = QObject::tr("CSV (*.csv)");
    const QString jsonFilter = QObject::tr("JSON (*.json)");
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    QString selected = csvFilter;
    QString path = QFileDialog::getSaveFileName(
        parent, title, QDir(folder).filePath(baseName + QStringLiteral(".csv")),
        csvFilter + QStringLiteral(";;") + jsonFilter, &selected);
    if (path.isEmpty())
        return std::nullopt;
    const ExportFormat chosen = selected == jsonFilter ? ExportFormat::json : ExportFormat::csv;
    if (const auto bySuffix = exportFormatOfSuffix(path))
        return ExportChoice{path, *bySuffix};
    path += chosen == ExportFormat::json ? QStringLiteral(".json") : QStringLiteral(".csv");
    return ExportChoice{path, chosen};
}

void writeExportFile(QObject* context, const QString& path, std::function<std::string()> makeText,
                     std::function<void(std::optional<QString> error)> done)
{
    // Plain std::string across threads: the worker gets its own copy of the path.
    runThenApply(
        backgroundExecutor(), context,
        [path = path.toStdString(),
         makeText = std::move(makeText)]() -> std::optional<std::string> {
            const std::string text = makeText();
            QSaveFile file(QString::fromStdString(path));
            if (!file.open(QIODevice::WriteOnly) ||
                file.write(text.data(), static_cast<qint64>(text.size())) !=
                    static_cast<qint64>(text.size()) ||
                !file.commit())
                return file.errorString().toStdString();
            return std::nullopt;
        },
        [done = std::move(done)](std::optional<std::string> error) {
            done(error ? std::optional<QString>(QString::fromStdString(*error)) : std::nullopt);
        });
}

} // namespace wharvel
