#include "settings/Preferences.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTimeZone>
#include <QVariant>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

namespace wharvel {

namespace {

const QString refreshIntervalKey = QStringLiteral("refreshInterval");
const QString recentHostsKey = QStringLiteral("recentHosts");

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

} // namespace

QString Preferences::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/wharvel/wharvel.ini");
}

Preferences::Preferences(QString filePath, QObject* parent)
    : QObject(parent), m_filePath(std::move(filePath))
{
    // Read once, at start-up, before any window is shown.
    const QSettings settings(m_filePath, QSettings::IniFormat);
    for (const QString& key : settings.allKeys())
        m_values.insert(key, settings.value(key));
}

Preferences::~Preferences()
{
    m_writer.waitForIdle();
}

std::optional<double> Preferences::storedRefreshInterval() const
{
    return readDouble(m_values.value(refreshIntervalKey));
}

double Preferences::refreshInterval() const
{
    return storedRefreshInterval().value_or(defaultRefreshInterval);
}

void Preferences::setRefreshInterval(double seconds)
{
    setValue(refreshIntervalKey, seconds);
}

QStringList Preferences::recentHosts() const
{
    return readStringList(m_values.value(recentHostsKey));
}

void Preferences::setRecentHosts(const QStringList& hosts)
{
    setValue(recentHostsKey, hosts);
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
    m_writer.post(
        [path = m_filePath.toStdString(), key = key.toStdString(), stored = std::move(*stored)] {
            QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
            const QString name = QString::fromStdString(key);
            if (std::holds_alternative<Removal>(stored))
                settings.remove(name);
            else
                settings.setValue(name, toVariant(stored));
            settings.sync();
        });
    if (!sameInterval(interval, storedRefreshInterval()))
        Q_EMIT refreshIntervalChanged();
    if (hosts != recentHosts())
        Q_EMIT recentHostsChanged();
    return true;
}

void Preferences::sync()
{
    m_writer.waitForIdle();
}

} // namespace wharvel
