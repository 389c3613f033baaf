// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace wharvel {

// What a desktop entry says about the application behind an executable.
struct DesktopApp
{
    QString id;   // the desktop file id, e.g. "org.kde.konsole"
    QString icon; // a theme icon name or an absolute file path; may be empty
};

// An index of the XDG desktop entries of the machine (the "applications" folders of
// XDG_DATA_HOME and XDG_DATA_DIRS), keyed by the executables they launch. Reads files:
// build and query it off the GUI thread.
class DesktopEntryIndex
{
public:
    // Scans the given data folders, earlier ones winning (XDG precedence).
    explicit DesktopEntryIndex(const QStringList& dataDirs);

    // The data folders in XDG order for this user.
    static QStringList standardDataDirs();

    // The entry whose Exec or TryExec names this executable (by full path first, then by
    // file name), else the one whose StartupWMClass equals the file name.
    std::optional<DesktopApp> find(const QString& executablePath) const;

    // The program an Exec line starts: its first word after any "env VAR=value" prefix,
    // unquoted. Empty when there is none.
    static QString programOfExec(const QString& exec);

private:
    void addEntry(const QString& id, const QString& filePath);

    QHash<QString, DesktopApp> m_byPath;
    QHash<QString, DesktopApp> m_byName;
    QHash<QString, DesktopApp> m_byWmClass;
};

} // namespace wharvel
