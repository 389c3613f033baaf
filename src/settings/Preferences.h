// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "concurrency/Executor.h"

namespace wharvel {

// The stored preferences, in an INI file that this object is the one writer of: its own two,
// "refreshInterval" (a double, seconds) and "recentHosts" (a list of strings, newest first),
// and any other key another part of the application keeps there (the updater's), through
// value() and setValue(). The file is read once at construction; every change is kept in
// memory at once and written to the file by a background writer in the order the changes
// were made, so the GUI thread never waits for the disk. Values of the wrong type (written by
// another program) read as absent. GUI thread only.
//
// Only a regular file of at most maximumFileBytes is read: a FIFO would block the start-up
// forever and a huge file would take memory many times its size. Anything else at the path
// is renamed to "<file>.bad-<date>-<time>", the defaults apply, and notice() says so; it also
// says when changes cannot be saved (the file or its folder is read-only, or a write failed).
// Each notice is given once: the window takes it with takeNotice() and shows it.
class Preferences final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double refreshInterval READ refreshInterval WRITE setRefreshInterval NOTIFY
                   refreshIntervalChanged)
    Q_PROPERTY(
        QStringList recentHosts READ recentHosts WRITE setRecentHosts NOTIFY recentHostsChanged)

public:
    static constexpr double defaultRefreshInterval = 3.0;
    static constexpr qint64 maximumFileBytes = 1024 * 1024;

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
    std::optional<double> storedRefreshInterval() const;
    // The stored number, or 3.0 when there is none (what the settings window shows).
    double refreshInterval() const;
    void setRefreshInterval(double seconds);

    // The stored list as it is (not trimmed to 10); empty when absent or not a list of
    // strings.
    QStringList recentHosts() const;
    void setRecentHosts(const QStringList& hosts);

    // Any key ("Updater/skippedVersion"): the value read from the file or set since, as
    // QSettings gives it; invalid when absent.
    QVariant value(const QString& key) const;
    // Stores any key: a bool, an integer, a double, a QString, a QStringList or a QDateTime;
    // an invalid QVariant removes the key. Refuses other types (returns false, changes
    // nothing). The typed properties above notify when their key changes this way too.
    bool setValue(const QString& key, const QVariant& value);

    // Blocks until every change made so far is in the file. For tests and shutdown.
    void sync();

    // What the user should be told about the settings file, once; empty when nothing.
    QString notice() const { return m_notice; }
    // Returns the notice and forgets it, so that it is shown once.
    QString takeNotice();

Q_SIGNALS:
    void refreshIntervalChanged();
    void recentHostsChanged();
    // A notice was added (after construction, a failed write).
    void noticeChanged();
    // setValue() stored a value for this key (also when it was the same).
    void valueChanged(const QString& key);

private:
    void addNotice(const QString& text);
    void reportCannotSave();

    QString m_filePath;
    QVariantMap m_values;
    QString m_notice;
    bool m_saving = true;          // false: changes stay in memory (the file is unusable)
    bool m_saidCannotSave = false; // "cannot be saved" is said once per run
    Executor m_writer{1, "wharvel-settings"}; // one thread: writes reach the file in order
};

} // namespace wharvel
