// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/PortInfo.h"
#include "models/PortProcess.h"
#include "services/HostnameResolving.h"
#include "services/ProcessManaging.h"
#include "viewmodels/SocketOwner.h"
#include "viewmodels/TrafficRates.h"
#include "viewmodels/ViewModelTypes.h"

namespace wharvel {

class Executor;

// State of the process inspector: what it shows (its subject: a process, one socket whose
// process cannot be seen, or every such socket of one owner), the subject's sockets,
// resident memory, CPU load from two successive samples, start time, the host names of its
// peers, and whether the process has exited. Every scan's whole list (setRecords) keeps the
// subject current: it follows its row's socket when the scan sees that socket's process
// appear or disappear (authentication given or dropped), and a process that is no longer
// listed at all has exited, with its last figures kept. Samples and reverse look-ups run on
// the shared executor; results for a selection that has changed since, or for an address no
// longer shown, are dropped. Lives on the GUI thread.
class ProcessDetailViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        std::optional<wharvel::PortProcess> processInfo READ processInfo NOTIFY processInfoChanged)
    Q_PROPERTY(std::vector<wharvel::PortInfo> ports READ ports WRITE setPorts NOTIFY portsChanged)
    Q_PROPERTY(std::optional<quint64> memoryBytes READ memoryBytes NOTIFY memoryBytesChanged)
    Q_PROPERTY(std::optional<double> cpuPercent READ cpuPercent NOTIFY cpuPercentChanged)
    Q_PROPERTY(std::optional<QDateTime> startDate READ startDate NOTIFY startDateChanged)
    Q_PROPERTY(QMap<QString, QString> resolvedHostnames READ resolvedHostnames NOTIFY
                   resolvedHostnamesChanged)

public:
    // Monotonic time, called on pool threads, so it must be thread-safe.
    using Clock = std::function<std::chrono::nanoseconds()>;

    static constexpr std::chrono::milliseconds defaultSampleInterval = std::chrono::seconds(2);
    // How far back the throughput chart reaches.
    static constexpr std::chrono::minutes throughputWindow = std::chrono::minutes(5);

    // The selection's connections together, at one refresh.
    struct ThroughputSample
    {
        std::chrono::nanoseconds at{}; // on the view model's clock
        double sentPerSecond = 0;
        double receivedPerSecond = 0;

        bool operator==(const ThroughputSample&) const = default;
    };

    ProcessDetailViewModel(std::shared_ptr<ProcessStatsReading> statsReader,
                           std::shared_ptr<HostnameResolving> hostnameResolver,
                           QObject* parent = nullptr);
    ~ProcessDetailViewModel() override;

    ProcessDetailViewModel(const ProcessDetailViewModel&) = delete;
    ProcessDetailViewModel& operator=(const ProcessDetailViewModel&) = delete;

    std::optional<PortProcess> processInfo() const { return m_processInfo; }
    const std::vector<PortInfo>& ports() const { return m_ports; }
    std::optional<quint64> memoryBytes() const { return m_memoryBytes; }
    // 0 to 100, relative to one processor; absent until two samples exist.
    std::optional<double> cpuPercent() const { return m_cpuPercent; }
    // Kept from the first successful sample of a selection.
    std::optional<QDateTime> startDate() const { return m_startDate; }
    // Remote address -> host name, for the look-ups that found one.
    QMap<QString, QString> resolvedHostnames() const { return m_resolvedHostnames; }
    // Not observed: the pid of the current selection.
    std::optional<qint32> selectedPID() const { return m_selectedPID; }

    // Whether the inspector has anything to show; subjectChanged() tells when any of the
    // subject's facts below change.
    bool hasSubject() const { return m_subject.kind != Subject::Kind::none; }
    // Sockets whose process cannot be seen: whose they are. Absent while a process (or
    // nothing) is shown.
    std::optional<SocketOwner> hiddenOwner() const;
    // With hiddenOwner: every such socket of the owner rather than one.
    bool showsWholeOwner() const { return m_subject.kind == Subject::Kind::owner; }
    // The id the subject's row has in the latest records (it changes when the scan starts or
    // stops seeing the socket's process); empty for a subject chosen as a whole process or
    // owner, or once the row is gone.
    const std::string& subjectRowID() const { return m_subject.rowID; }
    // When the shown process was first seen gone from the list; its figures are then its
    // last known ones and no more samples are taken.
    std::optional<QDateTime> exitedAt() const { return m_exitedAt; }

    // Every record of the latest scan, not the filtered list: the subject is looked up here,
    // so a search that hides its row changes nothing.
    void setRecords(std::shared_ptr<const std::vector<PortInfo>> records);
    // Shows what the row with this id holds: its process, or, when the process cannot be
    // seen, that one socket. Choosing the row already shown keeps everything. An id the
    // records do not have changes nothing.
    void inspectRow(const std::string& rowID);
    // Shows a process with every socket it holds in the records.
    void inspectProcess(qint32 pid);
    // Shows every socket of the records whose process cannot be seen and that this owner
    // holds.
    void inspectOwner(const SocketOwner& owner);
    // Shows nothing.
    void clearSubject();

    // Replaces the selection: resets every figure and host name, samples the new pid at
    // once and then on the timer, and looks up its peers. No pid clears the selection.
    void select(std::optional<qint32> pid, const std::vector<PortInfo>& ports);
    // Replaces the selection with sockets whose process cannot be seen: there is nothing to
    // sample, so every figure stays absent; their peers are looked up.
    void selectSockets(const std::vector<PortInfo>& ports);
    // Brings the look-ups in line with the remote addresses of these ports: starts one per
    // new address, drops those for addresses that left. Found names are kept.
    void resolveHostnames(const std::vector<PortInfo>& ports);
    // Replaces the shown ports; statistics and timer are untouched.
    void setPorts(const std::vector<PortInfo>& ports);

    // The selection's throughput over the last throughputWindow, oldest first; a new
    // selection starts empty.
    const std::vector<ThroughputSample>& throughput() const { return m_throughput; }
    // Appends one sample: the rates of the shown ports summed, stamped with the clock's now.
    // Ports without a rate count as idle. Samples older than the window are dropped.
    void addThroughputSample(const TrafficRateMap& rates);
    // Stops the timer and drops every look-up in flight. Shown values stay.
    void stopMonitoring();
    // Takes one sample of the pid (off the GUI thread). A tick while a sample is still
    // in flight is skipped, so samples never apply out of order.
    void refreshStats(qint32 pid);
    // Samples at once, then every sample interval.
    void startStatsTimer(qint32 pid);

    // For tests.
    void setSampleInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds sampleInterval() const { return m_sampleInterval; }
    void setClock(Clock clock);
    bool isTimerActive() const { return m_statsTimer.isActive(); }
    // Addresses whose look-up is in flight and still wanted.
    QStringList pendingLookups() const { return m_resolutionTasks.keys(); }

Q_SIGNALS:
    void processInfoChanged();
    void portsChanged();
    void memoryBytesChanged();
    void cpuPercentChanged();
    void startDateChanged();
    void resolvedHostnamesChanged();
    void throughputChanged();
    void subjectChanged();
    void exitedAtChanged();
    // After each sample of the current selection was applied (found or not).
    void sampleApplied();
    // After a wanted look-up finished (name or none).
    void lookupFinished(const QString& address);

private:
    // What the inspector was asked to show, and how to find it again in newer records.
    struct Subject
    {
        enum class Kind
        {
            none,
            process, // m_selectedPID
            socket,  // one socket without a visible process
            owner,   // every such socket of `owner`
        };
        Kind kind = Kind::none;
        qint32 pid = 0; // with Kind::process
        SocketOwner owner;
        // The row it was chosen from, as of the latest records, and that row's socket: a
        // socket keeps its inode when the scan starts or stops seeing its process, while the
        // row's id (which names the pid) changes.
        std::string rowID;
        std::uint64_t inode = 0;

        bool operator==(const Subject&) const = default;
    };

    // Finds the subject in m_records and shows what it holds now.
    void followSubject();
    void setSubject(Subject subject);
    void setExitedAt(std::optional<QDateTime> at);
    const PortInfo* findRow(const std::string& rowID, std::uint64_t inode) const;
    std::vector<PortInfo> recordsOf(qint32 pid) const;
    std::vector<PortInfo> hiddenRecordsOf(const SocketOwner& owner) const;
    void applySample(std::optional<ProcessStats> stats, std::chrono::nanoseconds now);
    void setProcessInfo(const std::optional<PortProcess>& info);
    void setMemoryBytes(std::optional<quint64> bytes);
    void setCpuPercent(std::optional<double> percent);
    void setStartDate(const std::optional<QDateTime>& date);
    void setResolvedHostnames(const QMap<QString, QString>& names);

    std::shared_ptr<ProcessStatsReading> m_statsReader;
    std::shared_ptr<HostnameResolving> m_hostnameResolver;
    Executor* m_executor;
    Clock m_clock;

    std::optional<PortProcess> m_processInfo;
    std::vector<PortInfo> m_ports;
    std::optional<quint64> m_memoryBytes;
    std::optional<double> m_cpuPercent;
    std::optional<QDateTime> m_startDate;
    QMap<QString, QString> m_resolvedHostnames;
    std::vector<ThroughputSample> m_throughput;
    std::optional<qint32> m_selectedPID;
    Subject m_subject;
    std::shared_ptr<const std::vector<PortInfo>> m_records;
    std::optional<QDateTime> m_exitedAt;
    // The shown process's latest figures, kept for when it exits.
    std::optional<quint64> m_lastMemoryBytes;
    std::optional<double> m_lastCpuPercent;

    QTimer m_statsTimer;
    std::chrono::milliseconds m_sampleInterval = defaultSampleInterval;
    qint32 m_timerPID = 0;
    std::uint64_t m_previousCPUNanos = 0;
    std::optional<std::chrono::nanoseconds> m_previousSampleTime;
    // Bumped by every selection; a sample applies only to the selection that asked for it.
    std::uint64_t m_selectionGeneration = 0;
    bool m_sampleInFlight = false;
    // Address -> token of the wanted look-up; a look-up whose token is no longer here was
    // cancelled and its result is dropped.
    QHash<QString, std::uint64_t> m_resolutionTasks;
    std::uint64_t m_nextLookupToken = 0;
};

} // namespace wharvel
