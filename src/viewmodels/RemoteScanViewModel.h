// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "models/ScanResult.h"
#include "services/RemoteScanning.h"
#include "viewmodels/ViewModelTypes.h"

namespace wharvel {

class Executor;

class Preferences;

// State of the remote scan screen: the host, the port choice, progress, the open ports of
// the last scan, the recent hosts and the status line. The scan runs on a thread pool; its
// progress reports, which arrive on the scanning thread, are thinned to about twenty per
// scan and applied on the GUI thread. Lives on the GUI thread.
class RemoteScanViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(std::vector<wharvel::ScanResult> results READ results NOTIFY resultsChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(qint64 portsChecked READ portsChecked NOTIFY portsCheckedChanged)
    Q_PROPERTY(qint64 portsTotal READ portsTotal NOTIFY portsTotalChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showAdvancedOptions READ showAdvancedOptions WRITE setShowAdvancedOptions NOTIFY
                   showAdvancedOptionsChanged)
    Q_PROPERTY(bool scanWasCancelled READ scanWasCancelled NOTIFY scanWasCancelledChanged)
    Q_PROPERTY(quint16 portRangeStart READ portRangeStart WRITE setPortRangeStart NOTIFY
                   portRangeStartChanged)
    Q_PROPERTY(
        quint16 portRangeEnd READ portRangeEnd WRITE setPortRangeEnd NOTIFY portRangeEndChanged)
    Q_PROPERTY(double timeout READ timeout WRITE setTimeout NOTIFY timeoutChanged)
    Q_PROPERTY(
        qint64 maxConcurrent READ maxConcurrent WRITE setMaxConcurrent NOTIFY maxConcurrentChanged)
    Q_PROPERTY(QStringList recentHosts READ recentHosts NOTIFY recentHostsChanged)
    Q_PROPERTY(std::optional<QString> statusText READ statusText NOTIFY statusTextChanged)

public:
    static constexpr int maximumRecentHosts = 10;

    // The 50 ports probed when the advanced options are closed, ascending.
    static std::span<const std::uint16_t> commonPorts();
    // Progress reports pass through every `stride` completions (and the last one):
    // 1 below 20 ports, else ports / 20.
    static std::int64_t progressStride(std::int64_t portCount);
    // Seconds to whole milliseconds, truncated; NaN and negatives give 0, and values
    // beyond a day give a day.
    static std::chrono::milliseconds timeoutDuration(double seconds);

    // Loads the recent hosts (at most 10) from `preferences`, which may be null (then the
    // history is kept in memory only).
    RemoteScanViewModel(std::shared_ptr<RemoteScanning> remoteScanner,
                        std::shared_ptr<Preferences> preferences, QObject* parent = nullptr);
    // Cancels a running scan; its outcome is dropped.
    ~RemoteScanViewModel() override;

    RemoteScanViewModel(const RemoteScanViewModel&) = delete;
    RemoteScanViewModel& operator=(const RemoteScanViewModel&) = delete;

    QString host() const { return m_host; }
    bool isScanning() const { return m_isScanning; }
    // The open ports of the last scan, ascending.
    const std::vector<ScanResult>& results() const { return m_results; }
    double progress() const { return m_progress; }
    qint64 portsChecked() const { return m_portsChecked; }
    qint64 portsTotal() const { return m_portsTotal; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    bool showAdvancedOptions() const { return m_showAdvancedOptions; }
    bool scanWasCancelled() const { return m_scanWasCancelled; }
    quint16 portRangeStart() const { return m_portRangeStart; }
    quint16 portRangeEnd() const { return m_portRangeEnd; }
    double timeout() const { return m_timeout; }
    qint64 maxConcurrent() const { return m_maxConcurrent; }
    // Newest first, at most 10.
    QStringList recentHosts() const { return m_recentHosts; }
    std::optional<QString> statusText() const { return m_statusText; }

    void setHost(const QString& host);
    void setShowAdvancedOptions(bool show);
    void setPortRangeStart(quint16 port);
    void setPortRangeEnd(quint16 port);
    void setTimeout(double seconds);
    void setMaxConcurrent(qint64 count);

    // Checks the host and the range, then starts a scan unless one is running. Returns at
    // once; `scanFinished` follows when the outcome is applied.
    void startScan();
    // Asks the scanner to stop; `scanWasCancelled` true and `isScanning` false at once.
    // The scan's own outcome (partial results or the failure) is applied when it returns.
    void cancelScan();
    // Removes every entry equal to the host (exact comparison) and stores the list.
    void removeRecentHost(const QString& host);
    void clearRecentHosts();

Q_SIGNALS:
    void hostChanged();
    void isScanningChanged();
    void resultsChanged();
    void progressChanged();
    void portsCheckedChanged();
    void portsTotalChanged();
    void errorMessageChanged();
    void showAdvancedOptionsChanged();
    void scanWasCancelledChanged();
    void portRangeStartChanged();
    void portRangeEndChanged();
    void timeoutChanged();
    void maxConcurrentChanged();
    void recentHostsChanged();
    void statusTextChanged();
    // After the outcome of the current scan was applied (results or failure).
    void scanFinished();

private:
    // The advanced options (shown or not, range, timeout, concurrency) of the last run.
    void restoreOptions();
    void storeOption(const QString& key, const QVariant& value);
    void applyProgress(std::uint64_t generation, std::int64_t completed, std::int64_t total);
    void applyOutcome(std::uint64_t generation, const QString& trimmedHost,
                      RemoteScanOutcome outcome);
    void setScanning(bool scanning);
    void setResults(std::vector<ScanResult> results);
    void setProgress(double progress);
    void setPortsChecked(qint64 count);
    void setPortsTotal(qint64 count);
    void setErrorMessage(const std::optional<QString>& message);
    void setScanWasCancelled(bool cancelled);
    void setRecentHosts(const QStringList& hosts);
    void updateStatusText();

    std::shared_ptr<RemoteScanning> m_remoteScanner;
    std::shared_ptr<Preferences> m_preferences;
    Executor* m_executor;

    QString m_host;
    bool m_isScanning = false;
    std::vector<ScanResult> m_results;
    double m_progress = 0;
    qint64 m_portsChecked = 0;
    qint64 m_portsTotal = 0;
    std::optional<QString> m_errorMessage;
    bool m_showAdvancedOptions = false;
    bool m_scanWasCancelled = false;
    quint16 m_portRangeStart = 1;
    quint16 m_portRangeEnd = 1024;
    double m_timeout = 2.0;
    qint64 m_maxConcurrent = 100;
    QStringList m_recentHosts;
    std::optional<QString> m_statusText;

    // Set while several fields change together, so observers never see a status line
    // made of half-updated fields.
    bool m_holdStatusText = false;
    // The last scan ended in an error (not a cancel): it found nothing to count.
    bool m_scanFailed = false;
    // Bumped by every scan started; outcomes and progress of older scans are dropped.
    std::uint64_t m_scanGeneration = 0;
};

} // namespace wharvel
