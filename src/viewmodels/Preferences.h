#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "viewmodels/WorkQueue.h"

namespace wharvel {

// The two stored preferences, "refreshInterval" (a double, seconds) and "recentHosts" (a
// list of strings, newest first), in an INI file. The file is read once at construction;
// every change is kept in memory at once and written to the file by a background writer in
// the order the changes were made, so the GUI thread never waits for the disk. Values of
// the wrong type (written by another program) read as absent.
class Preferences final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double refreshInterval READ refreshInterval WRITE setRefreshInterval NOTIFY
                   refreshIntervalChanged)
    Q_PROPERTY(
        QStringList recentHosts READ recentHosts WRITE setRecentHosts NOTIFY recentHostsChanged)

public:
    static constexpr double defaultRefreshInterval = 3.0;

    // "$XDG_CONFIG_HOME/wharvel/wharvel.ini" (~/.config when the variable is unset).
    static QString defaultFilePath();

    explicit Preferences(QString filePath = defaultFilePath(), QObject* parent = nullptr);
    // Waits for the pending writes, so nothing is lost at exit.
    ~Preferences() override;

    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    QString filePath() const { return m_filePath; }

    // The stored number, or nothing when the key is absent or is not a number. Any value
    // is returned as stored, including zero, negatives and infinities.
    std::optional<double> storedRefreshInterval() const { return m_refreshInterval; }
    // The stored number, or 3.0 when there is none (what the settings window shows).
    double refreshInterval() const;
    void setRefreshInterval(double seconds);

    // The stored list as it is (not trimmed to 10); empty when absent or not a list of
    // strings.
    QStringList recentHosts() const { return m_recentHosts; }
    void setRecentHosts(const QStringList& hosts);

    // Blocks until every change made so far is in the file. For tests and shutdown.
    void sync();

Q_SIGNALS:
    void refreshIntervalChanged();
    void recentHostsChanged();

private:
    // A value as it travels to the writer thread: plain standard types only, because
    // Qt's implicitly shared containers are released inside Qt, where ThreadSanitizer
    // cannot see the reference count.
    using StoredValue = std::variant<double, std::vector<std::string>>;
    void write(const char* key, StoredValue value);

    QString m_filePath;
    std::optional<double> m_refreshInterval;
    QStringList m_recentHosts;
    WorkQueue m_writer{1}; // one thread: writes reach the file in order
};

} // namespace wharvel
