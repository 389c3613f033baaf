// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/DesktopEntryIndex.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace wharvel {

namespace {

struct Entry
{
    QString exec;
    QString tryExec;
    QString icon;
    QString wmClass;
    bool isApplication = false;
    bool hidden = false;
};

// A value with the escapes every string value may hold (\s, \n, \t, \r, \\) read. Any other
// backslash is kept: Exec gives it a meaning of its own inside quotes.
QString unescapeValue(const QByteArray& raw)
{
    QByteArray value;
    value.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        if (c != '\\' || i + 1 == raw.size()) {
            value += c;
            continue;
        }
        switch (raw.at(i + 1)) {
        case 's':
            value += ' ';
            break;
        case 'n':
            value += '\n';
            break;
        case 't':
            value += '\t';
            break;
        case 'r':
            value += '\r';
            break;
        case '\\':
            value += '\\';
            break;
        default:
            value += c;
            continue;
        }
        ++i;
    }
    return QString::fromUtf8(value);
}

// Reads the [Desktop Entry] group; localised keys ("Icon[de]") are skipped.
Entry parseEntry(const QString& filePath)
{
    Entry e;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return e;
    bool inMain = false;
    while (!file.atEnd()) {
        const QByteArray raw = file.readLine(8192).trimmed();
        if (raw.isEmpty() || raw.startsWith('#'))
            continue;
        if (raw.startsWith('[')) {
            if (inMain)
                break;
            inMain = raw == "[Desktop Entry]";
            continue;
        }
        if (!inMain)
            continue;
        const int eq = raw.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = raw.left(eq).trimmed();
        const QString value = unescapeValue(raw.mid(eq + 1).trimmed());
        if (key == "Exec")
            e.exec = value;
        else if (key == "TryExec")
            e.tryExec = value;
        else if (key == "Icon")
            e.icon = value;
        else if (key == "StartupWMClass")
            e.wmClass = value;
        else if (key == "Type")
            e.isApplication = value == QLatin1String("Application");
        else if (key == "Hidden")
            e.hidden = value == QLatin1String("true");
    }
    return e;
}

// Splits an Exec value into words, honouring double quotes and backslash escapes.
QStringList splitExec(const QString& exec)
{
    QStringList words;
    QString current;
    bool quoted = false;
    bool inWord = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current += exec.at(++i);
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << current;
            current.clear();
            inWord = false;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (inWord)
        words << current;
    return words;
}

} // namespace

DesktopEntryIndex::DesktopEntryIndex(const QStringList& dataDirs)
{
    // An id belongs to its first file in XDG order, whatever that file says: a user's entry
    // with Hidden=true deletes the system's entry of the same id.
    QSet<QString> seenIds;
    for (const QString& dir : dataDirs) {
        const QString appsDir = QDir(dir).filePath(QStringLiteral("applications"));
        if (!QFileInfo(appsDir).isDir())
            continue;
        QDirIterator it(appsDir, {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // The desktop file id: the path below "applications" with '/' turned into '-'.
            QString id = QDir(appsDir).relativeFilePath(file);
            id.chop(8);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seenIds.contains(id))
                continue;
            seenIds.insert(id);
            addEntry(id, file);
        }
    }
}

void DesktopEntryIndex::addEntry(const QString& id, const QString& filePath)
{
    const Entry e = parseEntry(filePath);
    if (!e.isApplication || e.hidden)
        return;
    const DesktopApp app{id, e.icon};
    for (const QString& exec : {programOfExec(e.tryExec), programOfExec(e.exec)}) {
        if (exec.isEmpty())
            continue;
        if (exec.startsWith(QLatin1Char('/')))
            if (!m_byPath.contains(exec))
                m_byPath.insert(exec, app);
        const QString name = QFileInfo(exec).fileName();
        // Launchers for interpreters say nothing about the program they run.
        static const QStringList generic = {
            QStringLiteral("sh"),      QStringLiteral("bash"),    QStringLiteral("env"),
            QStringLiteral("python3"), QStringLiteral("python"),  QStringLiteral("perl"),
            QStringLiteral("flatpak"), QStringLiteral("snap"),    QStringLiteral("xdg-open"),
            QStringLiteral("java"),    QStringLiteral("gjs"),     QStringLiteral("sudo"),
            QStringLiteral("pkexec"),  QStringLiteral("electron")};
        if (!generic.contains(name))
            if (!m_byName.contains(name))
                m_byName.insert(name, app);
    }
    if (!e.wmClass.isEmpty())
        if (!m_byWmClass.contains(e.wmClass.toLower()))
            m_byWmClass.insert(e.wmClass.toLower(), app);
}

QStringList DesktopEntryIndex::standardDataDirs()
{
    QStringList dirs;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    dirs << home;
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : system.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs << d;
    return dirs;
}

std::optional<DesktopApp> DesktopEntryIndex::find(const QString& executablePath) const
{
    if (auto it = m_byPath.constFind(executablePath); it != m_byPath.constEnd())
        return *it;
    // /usr/bin and /bin are one folder on merged-/usr systems.
    const QString canonical = QFileInfo(executablePath).canonicalFilePath();
    if (!canonical.isEmpty()) {
        if (auto it = m_byPath.constFind(canonical); it != m_byPath.constEnd())
            return *it;
    }
    const QString name = QFileInfo(executablePath).fileName();
    if (auto it = m_byName.constFind(name); it != m_byName.constEnd())
        return *it;
    if (auto it = m_byWmClass.constFind(name.toLower()); it != m_byWmClass.constEnd())
        return *it;
    return std::nullopt;
}

QString DesktopEntryIndex::programOfExec(const QString& exec)
{
    const QStringList words = splitExec(exec);
    int i = 0;
    if (i < words.size() && QFileInfo(words.at(i)).fileName() == QLatin1String("env")) {
        ++i;
        while (i < words.size() &&
               (words.at(i).contains(QLatin1Char('=')) || words.at(i).startsWith(QLatin1Char('-'))))
            ++i;
    }
    return i < words.size() ? words.at(i) : QString();
}

} // namespace wharvel
