// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Preferences.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTimeZone>
#include <QVariant>
#include <cmath>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "concurrency/GuiThread.h"
#include "models/Expected.h"
#include "settings/SettingsKeys.h"

namespace wharvel {

namespace {

std::optional<double> readDouble(const QVariant& value)
{
    // The INI format keeps no types: a number another run wrote reads back as a string.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QStringList readStringList(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QStringList:
        return value.toStringList();
    case QMetaType::QString: {
        // QSettings writes a one-element list as a plain string.
        const QString text = value.toString();
        return text.isEmpty() ? QStringList() : QStringList{text};
    }
    case QMetaType::QVariantList: {
        QStringList hosts;
        for (const QVariant& item : value.toList()) {
            if (item.typeId() != QMetaType::QString)
                return {};
            hosts.append(item.toString());
        }
        return hosts;
    }
    default:
        return {};
    }
}

bool sameInterval(std::optional<double> a, std::optional<double> b)
{
    // NaN compares unequal to itself; two stored NaNs are the same setting.
    return a == b || (a && b && std::isnan(*a) && std::isnan(*b));
}

// A value as it travels to the writer thread: plain standard types only, because Qt's
// implicitly shared types (QString, QVariant, the time zone of a QDateTime) may drop their
// last reference inside Qt, where ThreadSanitizer cannot see the reference count.
struct StoredDateTime
{
    bool valid = false;
    qint64 msecsSinceEpoch = 0;
    Qt::TimeSpec spec = Qt::LocalTime;
    int offsetSeconds = 0; // Qt::OffsetFromUTC
    std::string zoneId;    // Qt::TimeZone
};
using Removal = std::monostate;
using StoredValue = std::variant<Removal, bool, qint64, double, std::string,
                                 std::vector<std::string>, StoredDateTime>;

std::optional<StoredValue> toStored(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return Removal{};
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::QStringList: {
        std::vector<std::string> list;
        for (const QString& item : value.toStringList())
            list.push_back(item.toStdString());
        return list;
    }
    case QMetaType::QDateTime: {
        const QDateTime time = value.toDateTime();
        StoredDateTime stored;
        stored.valid = time.isValid();
        stored.msecsSinceEpoch = stored.valid ? time.toMSecsSinceEpoch() : 0;
        stored.spec = time.timeSpec();
        stored.offsetSeconds = stored.spec == Qt::OffsetFromUTC ? time.offsetFromUtc() : 0;
        if (stored.spec == Qt::TimeZone)
            stored.zoneId = time.timeZone().id().toStdString();
        return stored;
    }
    default:
        return std::nullopt;
    }
}

QVariant toVariant(const StoredValue& stored)
{
    struct Visitor
    {
        QVariant operator()(Removal) const { return {}; }
        QVariant operator()(bool value) const { return value; }
        QVariant operator()(qint64 value) const { return value; }
        QVariant operator()(double value) const { return value; }
        QVariant operator()(const std::string& text) const { return QString::fromStdString(text); }
        QVariant operator()(const std::vector<std::string>& list) const
        {
            QStringList strings;
            for (const std::string& item : list)
                strings.append(QString::fromStdString(item));
            return strings;
        }
        QVariant operator()(const StoredDateTime& time) const
        {
            if (!time.valid)
                return QDateTime();
            switch (time.spec) {
            case Qt::OffsetFromUTC:
                return QDateTime::fromMSecsSinceEpoch(time.msecsSinceEpoch, Qt::OffsetFromUTC,
                                                      time.offsetSeconds);
            case Qt::TimeZone:
                return QDateTime::fromMSecsSinceEpoch(
                    time.msecsSinceEpoch, QTimeZone(QByteArray::fromStdString(time.zoneId)));
            default:
                return QDateTime::fromMSecsSinceEpoch(time.msecsSinceEpoch, time.spec);
            }
        }
    };
    return std::visit(Visitor{}, stored);
}

// Why the file at `path` must not be read or written: it is not a regular file (a FIFO would
// make QSettings wait forever for a writer; a device or folder is no settings file), or it is
// so large that QSettings would hold it in memory several times over. Empty when it is a
// regular file of sane size, or absent.
std::optional<QString> unusableReason(const std::string& path)
{
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt; // absent, or unreachable: QSettings reads nothing either way
    if (!S_ISREG(status.st_mode))
        return QCoreApplication::translate("wharvel::Preferences", "it is not a regular file");
    if (status.st_size > Preferences::maximumFileBytes) {
        return QCoreApplication::translate("wharvel::Preferences", "it is larger than %1 KiB")
            .arg(Preferences::maximumFileBytes / 1024);
    }
    return std::nullopt;
}

// What stops a change from being saved to `path`: the file, or the folder it is written
// through (QSettings replaces the file with a new one in that folder), is read-only.
// Empty when it can be written, as far as access(2) can tell.
std::optional<QString> readOnlyPart(const QString& path)
{
    const QFileInfo file(path);
    if (file.exists() || file.isSymLink()) {
        if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
            return path;
    }
    // The nearest folder that exists: QSettings creates the ones below it.
    QDir folder = file.absoluteDir();
    while (!folder.exists() && !folder.isRoot())
        folder.setPath(QFileInfo(folder.absolutePath()).absolutePath());
    if (::access(QFile::encodeName(folder.absolutePath()).constData(), W_OK) != 0)
        return folder.absolutePath();
    return std::nullopt;
}

// Renames the file at `path` to "<path>.bad-<date>-<time>" (with "-2", "-3" … should that
// exist). rename(2) itself, never a copy: copying would open a FIFO or read a huge file.
Expected<QString, QString> moveAside(const QString& path)
{
    const QString stem = path + QStringLiteral(".bad-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = stem;
    for (int n = 2; QFileInfo(target).exists() || QFileInfo(target).isSymLink(); ++n)
        target = stem + QStringLiteral("-%1").arg(n);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0)
        return unexpected(qt_error_string(errno));
    return target;
}

} // namespace

QString Preferences::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/wharvel/wharvel.ini");
}

Preferences::Preferences(QString filePath, QObject* parent)
    : QObject(parent), m_filePath(std::move(filePath))
{
    // Read once, at start-up, before any window is shown, and only a file that cannot hold
    // the start-up up: anything else is put aside and the defaults apply.
    if (const auto unusable = unusableReason(m_filePath.toStdString())) {
        const auto moved = moveAside(m_filePath);
        if (moved) {
            addNotice(QCoreApplication::translate(
                          "wharvel::Preferences",
                          "The settings file %1 could not be used (%2), so Wharvel "
                          "started with its default settings. The file was moved "
                          "to %3.")
                          .arg(m_filePath, *unusable, *moved));
        } else {
            // Writing would meet the same file: changes stay in memory for this run.
            m_saving = false;
            m_saidCannotSave = true;
            addNotice(QCoreApplication::translate(
                          "wharvel::Preferences",
                          "The settings file %1 could not be used (%2), so Wharvel "
                          "started with its default settings. It could not be "
                          "moved aside (%3), so changes to the settings will not "
                          "be saved.")
                          .arg(m_filePath, *unusable, moved.error()));
        }
        return;
    }
    const QSettings settings(m_filePath, QSettings::IniFormat);
    for (const QString& key : settings.allKeys())
        m_values.insert(key, settings.value(key));
    if (const auto readOnly = readOnlyPart(m_filePath)) {
        m_saidCannotSave = true;
        addNotice(
            QCoreApplication::translate("wharvel::Preferences",
                                        "Changes to the settings cannot be saved: %1 is read-only.")
                .arg(*readOnly));
    }
}

Preferences::~Preferences()
{
    m_writer.waitForIdle();
}

std::optional<double> Preferences::storedRefreshInterval() const
{
    return readDouble(m_values.value(SettingsKeys::refreshInterval()));
}

double Preferences::refreshInterval() const
{
    return storedRefreshInterval().value_or(defaultRefreshInterval);
}

void Preferences::setRefreshInterval(double seconds)
{
    setValue(SettingsKeys::refreshInterval(), seconds);
}

QStringList Preferences::recentHosts() const
{
    return readStringList(m_values.value(SettingsKeys::recentHosts()));
}

void Preferences::setRecentHosts(const QStringList& hosts)
{
    setValue(SettingsKeys::recentHosts(), hosts);
}

QVariant Preferences::value(const QString& key) const
{
    return m_values.value(key);
}

bool Preferences::setValue(const QString& key, const QVariant& value)
{
    std::optional<StoredValue> stored = toStored(value);
    if (!stored)
        return false;
    const std::optional<double> interval = storedRefreshInterval();
    const QStringList hosts = recentHosts();
    if (value.isValid())
        m_values.insert(key, value);
    else
        m_values.remove(key);
    // Written even when unchanged: the file may have been edited by someone else since.
    if (m_saving) {
        m_writer.post([self = QPointer<Preferences>(this), path = m_filePath.toStdString(),
                       key = key.toStdString(), stored = std::move(*stored)] {
            // The file may have been replaced since start-up by one that would block or
            // swamp the writer.
            bool saved = !unusableReason(path);
            if (saved) {
                QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
                const QString name = QString::fromStdString(key);
                if (std::holds_alternative<Removal>(stored))
                    settings.remove(name);
                else
                    settings.setValue(name, toVariant(stored));
                settings.sync();
                saved = settings.status() == QSettings::NoError;
            }
            if (!saved) {
                postToGuiThread([self] {
                    if (self)
                        self->reportCannotSave();
                });
            }
        });
    }
    if (!sameInterval(interval, storedRefreshInterval()))
        Q_EMIT refreshIntervalChanged();
    if (hosts != recentHosts())
        Q_EMIT recentHostsChanged();
    Q_EMIT valueChanged(key);
    return true;
}

void Preferences::sync()
{
    m_writer.waitForIdle();
}

QString Preferences::takeNotice()
{
    return std::exchange(m_notice, QString());
}

void Preferences::addNotice(const QString& text)
{
    m_notice = m_notice.isEmpty() ? text : m_notice + QStringLiteral("\n\n") + text;
    Q_EMIT noticeChanged();
}

void Preferences::reportCannotSave()
{
    if (std::exchange(m_saidCannotSave, true))
        return;
    addNotice(QCoreApplication::translate("wharvel::Preferences",
                                          "Changes to the settings could not be saved to %1.")
                  .arg(m_filePath));
}

} // namespace wharvel
