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
    // Read once, at start-up, before any window is shown.
    const QSettings settings(m_filePath, QSettings::IniFormat);
    m_refreshInterval = readDouble(settings.value(refreshIntervalKey));
    m_recentHosts = readStringList(settings.value(recentHostsKey));
}

Preferences::~Preferences()
{
    m_writer.waitForIdle();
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
    write("refreshInterval", seconds);
    if (!same)
        Q_EMIT refreshIntervalChanged();
}

void Preferences::setRecentHosts(const QStringList& hosts)
{
    const bool same = m_recentHosts == hosts;
    m_recentHosts = hosts;
    std::vector<std::string> copy;
    copy.reserve(static_cast<std::size_t>(hosts.size()));
    for (const QString& host : hosts)
        copy.push_back(host.toStdString());
    write("recentHosts", std::move(copy));
    if (!same)
        Q_EMIT recentHostsChanged();
}

void Preferences::sync()
{
    m_writer.waitForIdle();
}

void Preferences::write(const char* key, StoredValue value)
{
    m_writer.post([path = m_filePath.toStdString(), key, value = std::move(value)] {
        QVariant variant;
        if (const double* number = std::get_if<double>(&value)) {
            variant = *number;
        } else {
            QStringList list;
            for (const std::string& item : std::get<std::vector<std::string>>(value))
                list.append(QString::fromStdString(item));
            variant = list;
        }
        QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
        settings.setValue(QLatin1String(key), variant);
        settings.sync();
    });
}

} // namespace wharvel
