#include "viewmodels/Preferences.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>
#include <cmath>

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

} // namespace

QString Preferences::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/wharvel/wharvel.ini");
}

Preferences::Preferences(QString filePath, QObject* parent)
    : QObject(parent), m_filePath(std::move(filePath))
{
    m_writer.setMaxThreadCount(1);
    // Read once, at start-up, before any window is shown.
    const QSettings settings(m_filePath, QSettings::IniFormat);
    m_refreshInterval = readDouble(settings.value(refreshIntervalKey));
    m_recentHosts = readStringList(settings.value(recentHostsKey));
}

Preferences::~Preferences()
{
    m_writer.waitForDone();
}

double Preferences::refreshInterval() const
{
    return m_refreshInterval.value_or(defaultRefreshInterval);
}

void Preferences::setRefreshInterval(double seconds)
{
    // NaN compares unequal to itself: compare bit patterns' meaning explicitly.
    const bool same =
        m_refreshInterval &&
        (*m_refreshInterval == seconds || (std::isnan(*m_refreshInterval) && std::isnan(seconds)));
    m_refreshInterval = seconds;
    write(refreshIntervalKey, seconds);
    if (!same)
        Q_EMIT refreshIntervalChanged();
}

void Preferences::setRecentHosts(const QStringList& hosts)
{
    const bool same = m_recentHosts == hosts;
    m_recentHosts = hosts;
    write(recentHostsKey, hosts);
    if (!same)
        Q_EMIT recentHostsChanged();
}

void Preferences::sync()
{
    m_writer.waitForDone();
}

void Preferences::write(const QString& key, const QVariant& value)
{
    m_writer.start([path = m_filePath, key, value] {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(key, value);
        settings.sync();
    });
}

} // namespace wharvel
