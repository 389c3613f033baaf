// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "models/PortFiltering.h"
#include "models/PortInfo.h"
#include "models/QuitGuidance.h"
#include "services/ConnectionClosing.h"
#include "services/ContainerControlling.h"
#include "services/PortScanning.h"
#include "services/ProcessManaging.h"
#include "services/ProcessReading.h"
#include "services/UnitControlling.h"
#include "viewmodels/TrafficRates.h"
#include "viewmodels/ViewModelTypes.h"

namespace wharvel {

class Executor;

class Preferences;

// State of the local ports screen: the periodic scan, pause, the last error, quit and
// force quit with their toast texts, the debounced search filter and the grouping by
// process. Lives on the GUI thread; scans, quits, filtering and grouping run on a thread
// pool and their results come back to the GUI thread, where stale ones are dropped.
// Every property notifies only when its value really changes.
class LocalPortsViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(std::vector<wharvel::PortInfo> ports READ ports NOTIFY portsChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool isPaused READ isPaused WRITE setPaused NOTIFY isPausedChanged)
    Q_PROPERTY(
        bool isGroupedView READ isGroupedView WRITE setGroupedView NOTIFY isGroupedViewChanged)
    Q_PROPERTY(bool showsInspector READ showsInspector WRITE setShowsInspector NOTIFY
                   showsInspectorChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(std::optional<QString> toastMessage READ toastMessage WRITE setToastMessage NOTIFY
                   toastMessageChanged)
    Q_PROPERTY(std::optional<qint32> pendingKillPID READ pendingKillPID WRITE setPendingKillPID
                   NOTIFY pendingKillPIDChanged)
    Q_PROPERTY(std::optional<qint32> pendingForceQuitPID READ pendingForceQuitPID WRITE
                   setPendingForceQuitPID NOTIFY pendingForceQuitPIDChanged)
    Q_PROPERTY(std::optional<qint32> selectedProcessPID READ selectedProcessPID WRITE
                   setSelectedProcessPID NOTIFY selectedProcessPIDChanged)
    Q_PROPERTY(
        std::vector<wharvel::PortInfo> filteredPorts READ filteredPorts NOTIFY filteredPortsChanged)
    Q_PROPERTY(std::vector<wharvel::ProcessGroup> groupedPorts READ groupedPorts NOTIFY
                   groupedPortsChanged)
    Q_PROPERTY(qint64 openPortCount READ openPortCount NOTIFY openPortCountChanged)
    Q_PROPERTY(
        qint64 otherUsersPortCount READ otherUsersPortCount NOTIFY otherUsersPortCountChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(bool groupsByService READ groupsByService WRITE setGroupsByService NOTIFY
                   groupsByServiceChanged)

public:
    using ProcessGroup = wharvel::ProcessGroup;
    using PortList = std::vector<PortInfo>;
    using GroupList = std::vector<ProcessGroup>;
    // When a scan finished, read on the worker that ran it: must be thread-safe.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The longest refresh period; larger stored values (and +infinity) are clamped to it.
    static constexpr std::chrono::milliseconds maximumRefreshInterval = std::chrono::hours(24);
    static constexpr std::chrono::milliseconds defaultRefreshInterval = std::chrono::seconds(3);
    // The shortest refresh period: a full scan every few milliseconds would keep a core busy.
    static constexpr std::chrono::milliseconds minimumRefreshInterval =
        std::chrono::milliseconds(500);
    static constexpr std::chrono::milliseconds defaultDebounceInterval =
        std::chrono::milliseconds(150);

    // The timer period for a stored "refreshInterval": absent, zero, negative or NaN give
    // 3 s; values above a day (or infinite) give a day; values below half a second give
    // half a second.
    static std::chrono::milliseconds refreshPeriod(std::optional<double> storedSeconds);

    // Starts nothing: no timer, no scan. `processReader` tells which process a pid names
    // when a quit is about to be confirmed; without one no quit is ever sent. `preferences`
    // may be null (then the interval is always 3 s).
    LocalPortsViewModel(std::shared_ptr<PortScanning> portScanner,
                        std::shared_ptr<ProcessManaging> processManager,
                        std::shared_ptr<ProcessReading> processReader,
                        std::shared_ptr<Preferences> preferences, QObject* parent = nullptr);
    // Stops the timer, drops every pending result and asks running quits to stop watching.
    ~LocalPortsViewModel() override;

    LocalPortsViewModel(const LocalPortsViewModel&) = delete;
    LocalPortsViewModel& operator=(const LocalPortsViewModel&) = delete;

    const PortList& ports() const { return *m_ports; }
    // The same list, shared, to hand on without a copy.
    std::shared_ptr<const PortList> portsShared() const { return m_ports; }
    QString searchText() const { return m_searchText; }
    bool isPaused() const { return m_isPaused; }
    bool isGroupedView() const { return m_isGroupedView; }
    // In the grouped view: one group per service or container (records without one stay
    // grouped by their process) rather than one per process.
    bool groupsByService() const { return m_groupsByService; }
    // Whether selecting a row shows its process in the inspector (View > Show Inspector).
    bool showsInspector() const { return m_showsInspector; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    std::optional<QString> toastMessage() const { return m_toastMessage; }
    std::optional<qint32> pendingKillPID() const { return m_pendingKillPID; }
    std::optional<qint32> pendingForceQuitPID() const { return m_pendingForceQuitPID; }
    std::optional<qint32> selectedProcessPID() const { return m_selectedProcessPID; }
    const PortList& filteredPorts() const { return *m_filteredPorts; }
    // The same list, shared, to hand to a worker without a copy.
    std::shared_ptr<const PortList> filteredPortsShared() const { return m_filteredPorts; }
    const GroupList& groupedPorts() const { return *m_groupedPorts; }
    std::shared_ptr<const GroupList> groupedPortsShared() const { return m_groupedPorts; }
    // Every listed socket, also those whose process cannot be seen.
    qint64 openPortCount() const { return m_openPortCount; }
    // The listed sockets held by other users' processes, which this user may not see.
    qint64 otherUsersPortCount() const { return m_otherUsersPortCount; }
    // True while a scan is in flight.
    bool isRefreshing() const { return m_isRefreshing; }

    // Every assignment restarts the search debounce, even of the same text.
    void setSearchText(const QString& text);
    // Only gates the start of a refresh; a scan in flight is still applied.
    void setPaused(bool paused);
    // Every assignment of true regroups the current filtered list. Stored in the
    // preferences, as is showsInspector, so the next start shows the same.
    void setGroupedView(bool grouped);
    void setShowsInspector(bool shows);
    // Regroups when grouped; stored in the preferences like the grouped view.
    void setGroupsByService(bool byService);
    void setToastMessage(const std::optional<QString>& message);
    // A new pid reads at once which process it names, and the answer acts on that process
    // however long the user takes; none takes the request back, as declining it would.
    void setPendingKillPID(std::optional<qint32> pid);
    void setPendingForceQuitPID(std::optional<qint32> pid);
    void setSelectedProcessPID(std::optional<qint32> pid);

    // Reads "refreshInterval", (re)starts the repeating refresh timer with it and starts
    // one refresh at once. Calling it again replaces the timer.
    void startTimer();
    // Stops the refresh timer (the window went away). A scan in flight still completes.
    void stopTimer();
    bool isTimerActive() const { return m_refreshTimer.isActive(); }
    // The period of the running timer.
    std::chrono::milliseconds refreshTimerInterval() const
    {
        return m_refreshTimer.intervalAsDuration();
    }

    // Starts one scan unless paused or a scan is already in flight (then nothing changes).
    void refresh();

    // The start time of the process the pid names, read off the GUI thread when the user is
    // asked to confirm a quit, so that the quit reaches that process or none. Nothing when
    // the pid names no process, a thread or a kernel thread, or a process whose name is not
    // the one `ports` lists for the pid (the listed one has gone and the pid was reused).
    // Resolved on the GUI thread; cancelled if the view model is destroyed first.
    QFuture<std::optional<ProcessStartTime>> identifyProcess(qint32 pid);

    // SIGTERM (or SIGKILL) and a watch of about three seconds, off the GUI thread, for the
    // process with this pid and start time. Without a start time nothing is sent and the
    // answer is `pidReused`; so is it when the pid names another process by now. The toast
    // is set and the future resolved on the GUI thread. If the view model is destroyed
    // first, the future is cancelled.
    QFuture<ProcessKillResult> quitProcess(qint32 pid, std::optional<ProcessStartTime> startTime);
    QFuture<ProcessKillResult> forceQuitProcess(qint32 pid,
                                                std::optional<ProcessStartTime> startTime);

    // Whether `ports` lists another process (another pid) with the same name as this pid's.
    bool isProcessNameShared(qint32 pid) const;

    // Every record of `ports` (not the filtered list) owned by the pid, in list order.
    PortList portsForProcess(qint32 pid) const;
    // Every record of `ports` without a visible process whose socket the uid owns (no uid:
    // the sockets no user holds), in list order.
    PortList portsWithoutProcess(std::optional<std::uint32_t> owner) const;

    // Every quit command's request (the Delete key, the table's and the grouped view's context
    // menus, the inspector): asks to quit the process holding the listed socket with this id
    // by setting pendingKillPID. A socket whose process cannot be seen is refused, and the
    // toast says why. Returns whether a quit was asked for; an unknown id asks nothing.
    bool requestQuit(const QString& portID);
    // The user's answer to the pending quit: clears pendingKillPID and, when confirmed, quits
    // the process the pid named when it became pending (identifyProcess). A process that
    // ignores the quit becomes the pending force quit, of that same process. A forwarder
    // holding a container's published port is never quit this way: quitting it would break
    // the port and leave the container running, so a confirmation only says so.
    void answerPendingQuit(bool confirmed);
    // The same for pendingForceQuitPID.
    void answerPendingForceQuit(bool confirmed);

    // What quitting the pending process would really do (the one rule the terminal tool
    // follows too): present exactly while pendingKillPID is. From the row the quit was asked
    // on (a forwarded port names its container), else from the process's identity.
    const std::optional<QuitGuidance>& pendingQuitGuidance() const { return m_pendingGuidance; }
    // The pending service's Restart= setting ("always", "on-failure", ...), read off the GUI
    // thread when the quit becomes pending; absent until read, or when it cannot be.
    const std::optional<QString>& pendingRestartSetting() const { return m_pendingRestartSetting; }

    // Stopping containers through their engine and services through systemd. Without a
    // control (null) that action is not offered.
    void setContainerControl(std::shared_ptr<ContainerControlling> control);
    void setUnitControl(std::shared_ptr<UnitControlling> control);
    bool canStopContainers() const { return m_containerControl != nullptr; }
    bool canStopServices() const { return m_unitControl != nullptr; }
    // The pending quit's other answers: stop the container that publishes the port or that
    // the process runs in, or stop the process's systemd service. Each clears pendingKillPID,
    // asks the control off the GUI thread, sets the toast from its outcome and refreshes;
    // nothing falls back to signalling the process. Without a pending container (service)
    // or a control, nothing is asked and the future is ready at once with an empty outcome.
    QFuture<std::optional<ContainerStopOutcome>> stopContainer();
    QFuture<std::optional<UnitStopOutcome>> stopService();
    // The toast texts of those outcomes.
    static QString containerStopText(const ContainerRef& container,
                                     const ContainerStopOutcome& outcome);
    static QString unitStopText(const std::string& unit, UnitScope scope,
                                const UnitStopOutcome& outcome);

    // Bytes per second of each TCP connection between the last two scans, by record id; a
    // connection new in the last scan has none yet.
    const TrafficRateMap& trafficRates() const { return *m_trafficRates; }
    // The same map, for a view that keeps it beyond the next refresh.
    std::shared_ptr<const TrafficRateMap> sharedTrafficRates() const { return m_trafficRates; }
    std::optional<TrafficRate> trafficRateOf(const std::string& portID) const;
    // For tests: the time each scan is stamped with (steady_clock::now by default).
    void setClock(Clock clock);

    // Closing single connections. Without a closer, or without CAP_NET_ADMIN, nothing can
    // be closed and closeConnectionBlocker() says why.
    void setConnectionCloser(std::shared_ptr<ConnectionClosing> closer);
    bool mayCloseConnections() const { return m_mayCloseConnections; }
    // Why this record's connection cannot be closed from here; nothing when it can.
    std::optional<QString> closeConnectionBlocker(const PortInfo& port) const;
    // The confirmation naming both ends, the client's first, and who keeps running:
    // "Close the connection from 127.0.0.1:51234 to 127.0.0.1:5432? nginx (pid 812) keeps
    // running."
    QString closeConnectionQuestion(const PortInfo& port) const;
    // Destroys exactly the record's socket (its inode pins it) off the GUI thread, sets the
    // toast, and refreshes. Resolved on the GUI thread; cancelled if the view model goes.
    QFuture<ConnectionCloseResult> closeConnection(const PortInfo& port);

    // Rebuilds `filteredPorts` (off the GUI thread for a non-empty search), then the groups
    // when grouped. Results whose inputs changed meanwhile are dropped.
    void recompute();
    // Regroups the current `filteredPorts` off the GUI thread; a newer call drops the
    // result of an older one.
    void recomputeGrouped();

    // For tests: the search debounce (150 ms by default).
    void setDebounceInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds debounceInterval() const
    {
        return m_debounceTimer.intervalAsDuration();
    }

Q_SIGNALS:
    void portsChanged();
    void searchTextChanged();
    void isPausedChanged();
    void isGroupedViewChanged();
    void showsInspectorChanged();
    void errorMessageChanged();
    void toastMessageChanged();
    void pendingKillPIDChanged();
    void pendingForceQuitPIDChanged();
    void selectedProcessPIDChanged();
    void filteredPortsChanged();
    void groupedPortsChanged();
    void openPortCountChanged();
    void otherUsersPortCountChanged();
    void isRefreshingChanged();
    void groupsByServiceChanged();
    // pendingQuitGuidance or pendingRestartSetting changed.
    void pendingQuitGuidanceChanged();
    // After every scan whose rates were applied, changed or not: each refresh is a sample.
    void trafficRatesChanged();
    // After every refresh that ran a scan, successful or not, once its result is applied.
    void refreshFinished();
    // After a recomputation's result was applied to `filteredPorts` (changed or not).
    void filteredPortsRecomputed();

private:
    // A scan's outcome as it reaches the GUI thread: the new list only when it differs.
    struct ScanDelivery
    {
        std::shared_ptr<const PortList> changedPorts;
        qint64 otherUsersPortCount = 0; // of changedPorts
        std::optional<PortScanError> error;
        std::shared_ptr<const TrafficRateMap> rates;
    };

    void applyScan(ScanDelivery delivery);
    void setPorts(std::shared_ptr<const PortList> ports, qint64 otherUsersPortCount);
    // `differs` is known when the caller compared already (on a worker).
    void setFilteredPorts(std::shared_ptr<const PortList> ports, std::optional<bool> differs);
    void setErrorMessage(const std::optional<QString>& message);
    void setRefreshing(bool refreshing);
    // Makes the pid's quit pending with what quitting it would do.
    void setPendingQuit(std::optional<qint32> pid, std::optional<QuitGuidance> guidance);
    void readRestartSetting();
    QString processNameFor(qint32 pid) const;
    // The process a pending pid named when it became pending.
    struct PendingIdentity
    {
        qint32 pid = 0;
        QFuture<std::optional<ProcessStartTime>> startTime;
    };
    // Runs one quit or force quit; `report` turns its result into the toast.
    QFuture<ProcessKillResult> signalProcess(
        qint32 pid, std::optional<ProcessStartTime> startTime, bool force,
        std::function<void(ProcessKillResult, qint32 pid, const QString& nameBefore)> report);

    std::shared_ptr<PortScanning> m_portScanner;
    std::shared_ptr<ProcessManaging> m_processManager;
    std::shared_ptr<ProcessReading> m_processReader;
    std::shared_ptr<Preferences> m_preferences;
    Executor* m_executor;

    std::shared_ptr<ConnectionClosing> m_connectionCloser;
    std::shared_ptr<ContainerControlling> m_containerControl;
    std::shared_ptr<UnitControlling> m_unitControl;
    bool m_mayCloseConnections = false;
    Clock m_clock;
    // Fed only by the refresh worker; refreshes never overlap.
    std::shared_ptr<TrafficRates> m_rateTracker;
    std::shared_ptr<const TrafficRateMap> m_trafficRates;

    std::shared_ptr<const PortList> m_ports;
    QString m_searchText;
    bool m_isPaused = false;
    bool m_isGroupedView = false;
    bool m_groupsByService = false;
    bool m_showsInspector = true;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_toastMessage;
    std::optional<qint32> m_pendingKillPID;
    std::optional<qint32> m_pendingForceQuitPID;
    std::optional<QuitGuidance> m_pendingGuidance;
    std::optional<QString> m_pendingRestartSetting;
    // Bumped with every new pending quit: a Restart= read for an older one is dropped.
    std::uint64_t m_pendingGeneration = 0;
    std::optional<PendingIdentity> m_quitIdentity;
    std::optional<PendingIdentity> m_forceQuitIdentity;
    std::optional<qint32> m_selectedProcessPID;
    std::shared_ptr<const PortList> m_filteredPorts;
    std::shared_ptr<const GroupList> m_groupedPorts;
    bool m_isRefreshing = false;
    qint64 m_openPortCount = 0;
    qint64 m_otherUsersPortCount = 0;
    std::uint32_t m_viewerUid;

    QTimer m_refreshTimer;
    QTimer m_debounceTimer;
    // Bumped to cancel: a background result applies only if its generation is current.
    std::uint64_t m_recomputeGeneration = 0;
    std::uint64_t m_groupGeneration = 0;
    // Bumped on every real change of `ports`; a filter result checks it was made from them.
    std::uint64_t m_portsVersion = 0;
    // The version of `ports` that `filteredPorts` is the very list of (empty search); none
    // when it is a filter result.
    std::optional<std::uint64_t> m_filteredIsPortsVersion = 0;
    std::stop_source m_stop;
};

} // namespace wharvel
