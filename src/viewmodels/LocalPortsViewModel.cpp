// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewmodels/LocalPortsViewModel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "concurrency/BackgroundExecutor.h"
#include "concurrency/GuiThread.h"
#include "concurrency/ReleaseOnWorker.h"
#include "models/ConnectionClosability.h"
#include "models/ConnectionSide.h"
#include "models/Endpoint.h"
#include "models/RecordIdentity.h"
#include "models/ServiceGrouping.h"
#include "settings/Preferences.h"
#include "settings/SettingsKeys.h"
#include "settings/StoredValue.h"
#include "viewmodels/ProcessDisplayName.h"
#include "viewmodels/SetIfChanged.h"
#include "viewmodels/SocketOwnerTexts.h"

namespace wharvel {

namespace {

template <typename T> std::shared_ptr<const T> emptyShared()
{
    static const auto empty = std::make_shared<const T>();
    return empty;
}

// The scan errors in the user's language; the services name them in English for the terminal.
QString errorText(PortScanError error)
{
    switch (error) {
    case PortScanError::failedToListPIDs:
        break;
    case PortScanError::outOfDescriptors:
        return LocalPortsViewModel::tr("Unable to read process information: too many open files");
    }
    return LocalPortsViewModel::tr("Unable to read process information");
}

} // namespace

std::chrono::milliseconds LocalPortsViewModel::refreshPeriod(std::optional<double> storedSeconds)
{
    using namespace std::chrono;
    const double seconds = storedSeconds.value_or(0);
    if (std::isnan(seconds) || seconds <= 0)
        return defaultRefreshInterval;
    // Compared as doubles first: a huge value would overflow the conversion to integers.
    if (seconds * 1000 >= static_cast<double>(maximumRefreshInterval.count()))
        return maximumRefreshInterval;
    return std::max(minimumRefreshInterval,
                    milliseconds(static_cast<milliseconds::rep>(seconds * 1000)));
}

LocalPortsViewModel::LocalPortsViewModel(std::shared_ptr<PortScanning> portScanner,
                                         std::shared_ptr<ProcessManaging> processManager,
                                         std::shared_ptr<ProcessReading> processReader,
                                         std::shared_ptr<Preferences> preferences, QObject* parent)
    : QObject(parent), m_portScanner(std::move(portScanner)),
      m_processManager(std::move(processManager)), m_processReader(std::move(processReader)),
      m_preferences(std::move(preferences)), m_executor(&backgroundExecutor()),
      m_clock([] { return std::chrono::steady_clock::now(); }),
      m_rateTracker(std::make_shared<TrafficRates>()),
      m_trafficRates(emptyShared<TrafficRateMap>()), m_ports(emptyShared<PortList>()),
      m_filteredPorts(emptyShared<PortList>()), m_groupedPorts(emptyShared<GroupList>()),
      m_viewerUid(SocketOwner::viewerUid())
{
    registerViewModelTypes();
    m_refreshTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        if (!m_isRefreshing)
            refresh();
    });
    m_debounceTimer.setSingleShot(true);
    m_debounceTimer.setTimerType(Qt::PreciseTimer);
    m_debounceTimer.setInterval(defaultDebounceInterval);
    connect(&m_debounceTimer, &QTimer::timeout, this, &LocalPortsViewModel::recompute);
    if (m_preferences) {
        m_isGroupedView = storedBool(*m_preferences, SettingsKeys::groupedView()).value_or(false);
        m_groupsByService =
            storedBool(*m_preferences, SettingsKeys::groupsByService()).value_or(false);
        m_showsInspector = storedBool(*m_preferences, SettingsKeys::showInspector()).value_or(true);
    }
}

LocalPortsViewModel::~LocalPortsViewModel()
{
    m_refreshTimer.stop();
    m_debounceTimer.stop();
    m_stop.request_stop();
}

void LocalPortsViewModel::setSearchText(const QString& text)
{
    setIfChanged(this, m_searchText, text, &LocalPortsViewModel::searchTextChanged);
    m_debounceTimer.start();
}

void LocalPortsViewModel::setPaused(bool paused)
{
    setIfChanged(this, m_isPaused, paused, &LocalPortsViewModel::isPausedChanged);
}

void LocalPortsViewModel::setGroupedView(bool grouped)
{
    if (setIfChanged(this, m_isGroupedView, grouped, &LocalPortsViewModel::isGroupedViewChanged) &&
        m_preferences)
        m_preferences->setValue(SettingsKeys::groupedView(), grouped);
    if (grouped)
        recomputeGrouped();
}

void LocalPortsViewModel::setGroupsByService(bool byService)
{
    if (!setIfChanged(this, m_groupsByService, byService,
                      &LocalPortsViewModel::groupsByServiceChanged))
        return;
    if (m_preferences)
        m_preferences->setValue(SettingsKeys::groupsByService(), byService);
    if (m_isGroupedView)
        recomputeGrouped();
}

void LocalPortsViewModel::setShowsInspector(bool shows)
{
    if (setIfChanged(this, m_showsInspector, shows, &LocalPortsViewModel::showsInspectorChanged) &&
        m_preferences)
        m_preferences->setValue(SettingsKeys::showInspector(), shows);
}

void LocalPortsViewModel::setToastMessage(const std::optional<QString>& message)
{
    setIfChanged(this, m_toastMessage, message, &LocalPortsViewModel::toastMessageChanged);
}

void LocalPortsViewModel::setPendingKillPID(std::optional<qint32> pid)
{
    if (pid == m_pendingKillPID)
        return;
    // A quit by pid alone: what the process is tells what quitting it does.
    std::optional<QuitGuidance> guidance;
    if (pid) {
        const PortInfo* record = nullptr;
        for (const PortInfo& port : *m_ports) {
            if (port.process && port.process->id == *pid) {
                record = &port;
                break;
            }
        }
        guidance = quitGuidance(record ? identityOf(*record) : nullptr);
    }
    setPendingQuit(pid, std::move(guidance));
}

void LocalPortsViewModel::setPendingQuit(std::optional<qint32> pid,
                                         std::optional<QuitGuidance> guidance)
{
    if (pid == m_pendingKillPID && guidance == m_pendingGuidance)
        return;
    const bool pidChanged = pid != m_pendingKillPID;
    ++m_pendingGeneration;
    // Read before anyone hears of the request, so the answer acts on the process the
    // question was about.
    if (pidChanged) {
        if (pid)
            m_quitIdentity = PendingIdentity{*pid, identifyProcess(*pid)};
        else
            m_quitIdentity.reset();
    }
    m_pendingKillPID = pid;
    m_pendingGuidance = pid ? std::move(guidance) : std::nullopt;
    m_pendingRestartSetting.reset();
    readRestartSetting();
    // The guidance first: whoever hears of the pid shows the question with it.
    Q_EMIT pendingQuitGuidanceChanged();
    if (pidChanged)
        Q_EMIT pendingKillPIDChanged();
}

void LocalPortsViewModel::readRestartSetting()
{
    if (!m_unitControl || !m_pendingGuidance ||
        m_pendingGuidance->route != QuitRoute::serviceProcess || !m_pendingGuidance->unit)
        return;
    // A D-Bus round trip: never on the GUI thread.
    runThenApply(
        *m_executor, this,
        [control = m_unitControl, unit = *m_pendingGuidance->unit,
         scope = m_pendingGuidance->unitScope.value_or(UnitScope::system)] {
            return control->restartSetting(unit, scope);
        },
        [this, generation = m_pendingGeneration](std::optional<std::string> setting) {
            if (generation != m_pendingGeneration || !setting)
                return;
            m_pendingRestartSetting = QString::fromStdString(*setting);
            Q_EMIT pendingQuitGuidanceChanged();
        });
}

void LocalPortsViewModel::setPendingForceQuitPID(std::optional<qint32> pid)
{
    if (pid == m_pendingForceQuitPID)
        return;
    // A force quit that follows a quit comes with the quit's process already known.
    if (!pid)
        m_forceQuitIdentity.reset();
    else if (!m_forceQuitIdentity || m_forceQuitIdentity->pid != *pid)
        m_forceQuitIdentity = PendingIdentity{*pid, identifyProcess(*pid)};
    m_pendingForceQuitPID = pid;
    Q_EMIT pendingForceQuitPIDChanged();
}

void LocalPortsViewModel::answerPendingQuit(bool confirmed)
{
    const std::optional<PendingIdentity> identity = m_quitIdentity;
    const std::optional<QuitGuidance> guidance = m_pendingGuidance;
    setPendingKillPID(std::nullopt);
    if (!confirmed || !identity)
        return;
    if (guidance && guidance->route == QuitRoute::portForwarder) {
        // Quitting it would break the container's port and leave the container running.
        setToastMessage(tr("%1 was not quit: it forwards a port to a container; stop the "
                           "container instead")
                            .arg(processNameFor(identity->pid)));
        return;
    }
    // Usually read long ago; a quick answer waits for it. A reading that never finishes (the
    // view model is going) sends nothing.
    QFuture<std::optional<ProcessStartTime>> reading = identity->startTime;
    reading.then(this, [this, pid = identity->pid](std::optional<ProcessStartTime> startTime) {
        quitProcess(pid, startTime).then(this, [this, pid, startTime](ProcessKillResult result) {
            if (result != ProcessKillResult::requiresForceQuit)
                return;
            // The force quit goes to the process the user just confirmed, not to
            // whatever the pid names when the second question is answered.
            m_forceQuitIdentity = PendingIdentity{pid, QtFuture::makeReadyFuture(startTime)};
            setPendingForceQuitPID(pid);
        });
    });
}

void LocalPortsViewModel::answerPendingForceQuit(bool confirmed)
{
    const std::optional<PendingIdentity> identity = m_forceQuitIdentity;
    setPendingForceQuitPID(std::nullopt);
    if (!confirmed || !identity)
        return;
    QFuture<std::optional<ProcessStartTime>> reading = identity->startTime;
    reading.then(this, [this, pid = identity->pid](std::optional<ProcessStartTime> startTime) {
        forceQuitProcess(pid, startTime);
    });
}

void LocalPortsViewModel::setSelectedProcessPID(std::optional<qint32> pid)
{
    setIfChanged(this, m_selectedProcessPID, pid, &LocalPortsViewModel::selectedProcessPIDChanged);
}

void LocalPortsViewModel::setErrorMessage(const std::optional<QString>& message)
{
    setIfChanged(this, m_errorMessage, message, &LocalPortsViewModel::errorMessageChanged);
}

void LocalPortsViewModel::setRefreshing(bool refreshing)
{
    setIfChanged(this, m_isRefreshing, refreshing, &LocalPortsViewModel::isRefreshingChanged);
}

void LocalPortsViewModel::startTimer()
{
    const auto stored =
        m_preferences ? m_preferences->storedRefreshInterval() : std::optional<double>();
    m_refreshTimer.start(refreshPeriod(stored));
    refresh();
}

void LocalPortsViewModel::stopTimer()
{
    m_refreshTimer.stop();
}

void LocalPortsViewModel::refresh()
{
    if (m_isPaused || m_isRefreshing)
        return;
    setRefreshing(true);
    // Only refresh() writes `ports` and refreshes never overlap, so the list seen now is
    // still the list when the result arrives: the comparison runs on the worker, and an
    // unchanged list is freed there too.
    runThenApply(
        *m_executor, this,
        [scanner = m_portScanner, previous = m_ports, viewer = m_viewerUid, clock = m_clock,
         rates = m_rateTracker] {
            PortScanOutcome outcome = scanner->scanLocalPorts();
            ScanDelivery delivery;
            if (!outcome.hasValue()) {
                delivery.error = outcome.error();
                return delivery;
            }
            delivery.rates =
                std::make_shared<const TrafficRateMap>(rates->update(outcome.value(), clock()));
            if (outcome.value() != *previous) {
                delivery.changedPorts =
                    std::make_shared<const PortList>(std::move(outcome).value());
                for (const PortInfo& p : *delivery.changedPorts) {
                    if (!p.process &&
                        SocketOwner::of(p).kind(viewer) == SocketOwner::Kind::otherUser)
                        ++delivery.otherUsersPortCount;
                }
            }
            return delivery;
        },
        [this](ScanDelivery delivery) { applyScan(std::move(delivery)); });
}

void LocalPortsViewModel::applyScan(ScanDelivery delivery)
{
    if (!delivery.error) {
        setErrorMessage(std::nullopt);
        if (delivery.changedPorts)
            setPorts(std::move(delivery.changedPorts), delivery.otherUsersPortCount);
        if (delivery.rates) {
            releaseOnWorker(*m_executor, std::exchange(m_trafficRates, std::move(delivery.rates)));
            Q_EMIT trafficRatesChanged();
        }
    } else {
        setErrorMessage(errorText(*delivery.error));
    }
    setRefreshing(false);
    Q_EMIT refreshFinished();
}

void LocalPortsViewModel::setPorts(std::shared_ptr<const PortList> ports,
                                   qint64 otherUsersPortCount)
{
    releaseOnWorker(*m_executor, std::exchange(m_ports, std::move(ports)));
    ++m_portsVersion;
    Q_EMIT portsChanged();
    setIfChanged(this, m_openPortCount, static_cast<qint64>(m_ports->size()),
                 &LocalPortsViewModel::openPortCountChanged);
    setIfChanged(this, m_otherUsersPortCount, otherUsersPortCount,
                 &LocalPortsViewModel::otherUsersPortCountChanged);
    recompute();
}

void LocalPortsViewModel::setFilteredPorts(std::shared_ptr<const PortList> ports,
                                           std::optional<bool> differs)
{
    if (!differs)
        differs = ports != m_filteredPorts && *ports != *m_filteredPorts;
    if (!*differs) {
        // Keep the new pointer: sharing it with `ports` saves a later comparison.
        releaseOnWorker(*m_executor, std::exchange(m_filteredPorts, std::move(ports)));
        return;
    }
    releaseOnWorker(*m_executor, std::exchange(m_filteredPorts, std::move(ports)));
    Q_EMIT filteredPortsChanged();
}

void LocalPortsViewModel::recompute()
{
    const std::uint64_t generation = ++m_recomputeGeneration;
    const QString search = m_searchText;
    if (search.isEmpty()) {
        // Every change of `ports` differs from the list before it, so when the filtered
        // list is that previous list, no comparison is needed.
        std::optional<bool> differs;
        if (m_filteredIsPortsVersion == m_portsVersion)
            differs = false;
        else if (m_filteredIsPortsVersion && *m_filteredIsPortsVersion + 1 == m_portsVersion)
            differs = true;
        setFilteredPorts(m_ports, differs);
        m_filteredIsPortsVersion = m_portsVersion;
        Q_EMIT filteredPortsRecomputed();
        if (m_isGroupedView)
            recomputeGrouped();
        return;
    }
    const std::uint64_t portsVersion = m_portsVersion;
    // Only a recomputation of the current generation writes `filteredPorts`, so the list
    // seen now is the one to compare with when the result applies.
    runThenApply(
        *m_executor, this,
        [ports = m_ports, previous = m_filteredPorts, text = search.toStdString()] {
            auto filtered = std::make_shared<const PortList>(filterPorts(*ports, text));
            const bool differs = *filtered != *previous;
            return std::make_pair(std::move(filtered), differs);
        },
        [this, generation, portsVersion,
         search](std::pair<std::shared_ptr<const PortList>, bool> result) {
            if (generation != m_recomputeGeneration || portsVersion != m_portsVersion ||
                search != m_searchText)
                return;
            setFilteredPorts(std::move(result.first), result.second);
            m_filteredIsPortsVersion.reset();
            Q_EMIT filteredPortsRecomputed();
            if (m_isGroupedView)
                recomputeGrouped();
        });
}

void LocalPortsViewModel::recomputeGrouped()
{
    const std::uint64_t generation = ++m_groupGeneration;
    // Only a newer grouping writes `groupedPorts`, and it would have bumped the
    // generation, so the current groups can be compared with on the worker.
    runThenApply(
        *m_executor, this,
        [filtered = m_filteredPorts, previous = m_groupedPorts, byService = m_groupsByService] {
            auto groups = std::make_shared<const GroupList>(
                byService ? groupPortsByService(*filtered) : groupPorts(*filtered));
            const bool differs = *groups != *previous;
            return std::make_pair(std::move(groups), differs);
        },
        [this, generation](std::pair<std::shared_ptr<const GroupList>, bool> result) {
            if (generation != m_groupGeneration || !result.second)
                return;
            releaseOnWorker(*m_executor, std::exchange(m_groupedPorts, std::move(result.first)));
            Q_EMIT groupedPortsChanged();
        });
}

void LocalPortsViewModel::setDebounceInterval(std::chrono::milliseconds interval)
{
    m_debounceTimer.setInterval(interval);
}

bool LocalPortsViewModel::isProcessNameShared(qint32 pid) const
{
    const std::string* name = nullptr;
    for (const PortInfo& p : *m_ports) {
        if (p.process && p.process->id == pid) {
            name = &p.process->name;
            break;
        }
    }
    if (!name)
        return false;
    return std::any_of(m_ports->begin(), m_ports->end(), [&](const PortInfo& p) {
        return p.process && p.process->id != pid && p.process->name == *name;
    });
}

LocalPortsViewModel::PortList LocalPortsViewModel::portsForProcess(qint32 pid) const
{
    PortList result;
    for (const PortInfo& port : *m_ports) {
        if (port.process && port.process->id == pid)
            result.push_back(port);
    }
    return result;
}

LocalPortsViewModel::PortList
LocalPortsViewModel::portsWithoutProcess(std::optional<std::uint32_t> owner) const
{
    PortList result;
    for (const PortInfo& port : *m_ports) {
        if (!port.process && port.uid == owner)
            result.push_back(port);
    }
    return result;
}

bool LocalPortsViewModel::requestQuit(const QString& portID)
{
    const std::string wanted = portID.toStdString();
    for (const PortInfo& port : *m_ports) {
        if (port.id() != wanted)
            continue;
        if (!port.process) {
            setToastMessage(SocketOwnerTexts(m_viewerUid).quitRefusal(SocketOwner::of(port)));
            return false;
        }
        setPendingQuit(port.process->id, quitGuidance(port));
        return true;
    }
    return false;
}

QString LocalPortsViewModel::processNameFor(qint32 pid) const
{
    std::optional<std::string_view> name;
    for (const PortInfo& port : *m_ports) {
        if (port.process && port.process->id == pid) {
            name = port.process->name;
            break;
        }
    }
    return processDisplayName(name);
}

QFuture<std::optional<ProcessStartTime>> LocalPortsViewModel::identifyProcess(qint32 pid)
{
    std::optional<std::string> listedName;
    for (const PortInfo& port : *m_ports) {
        if (port.process && port.process->id == pid) {
            listedName = port.process->name;
            break;
        }
    }
    return runThenResolve(
        *m_executor, this,
        [reader = m_processReader, pid, listedName]() -> std::optional<ProcessStartTime> {
            if (!reader || pid <= 0)
                return std::nullopt;
            const std::optional<RunningProcess> process = reader->readProcess(pid);
            if (!process || process->threadGroupId != pid || process->isKernelThread)
                return std::nullopt;
            // The list may be a few seconds old (or paused for minutes): a process of another
            // name holding the pid now took it over from the one the user is looking at.
            if (listedName && process->name != *listedName)
                return std::nullopt;
            return process->startTime;
        });
}

QFuture<ProcessKillResult> LocalPortsViewModel::signalProcess(
    qint32 pid, std::optional<ProcessStartTime> startTime, bool force,
    std::function<void(ProcessKillResult, qint32, const QString&)> report)
{
    // The name the user confirmed: once the pid changed hands, a newer scan lists the newcomer.
    const QString nameBefore = processNameFor(pid);
    return runThenResolve(
        *m_executor, this,
        [manager = m_processManager, pid, startTime, force, stop = m_stop.get_token()] {
            if (!startTime)
                return ProcessKillResult::pidReused;
            return force ? manager->forceQuit(static_cast<pid_t>(pid), *startTime, stop)
                         : manager->quit(static_cast<pid_t>(pid), *startTime, stop);
        },
        [pid, nameBefore, report = std::move(report)](ProcessKillResult result) {
            report(result, pid, nameBefore);
            return result;
        });
}

QFuture<ProcessKillResult>
LocalPortsViewModel::quitProcess(qint32 pid, std::optional<ProcessStartTime> startTime)
{
    return signalProcess(
        pid, startTime, false, [this](ProcessKillResult result, qint32 pid, const QString& before) {
            switch (result) {
            case ProcessKillResult::terminated:
                // Named after the wait: a newer scan may no longer list the process.
                setToastMessage(tr("%1 quit successfully").arg(processNameFor(pid)));
                break;
            case ProcessKillResult::requiresForceQuit:
                break;
            case ProcessKillResult::permissionDenied:
                setToastMessage(tr("Permission denied — cannot quit this process"));
                break;
            case ProcessKillResult::notFound:
                setToastMessage(std::nullopt);
                break;
            case ProcessKillResult::pidReused:
                setToastMessage(tr("%1 is no longer running").arg(before));
                break;
            case ProcessKillResult::threadId:
            case ProcessKillResult::kernelThread:
                setToastMessage(tr("%1 is not a process that can be quit").arg(before));
                break;
            }
        });
}

QFuture<ProcessKillResult>
LocalPortsViewModel::forceQuitProcess(qint32 pid, std::optional<ProcessStartTime> startTime)
{
    return signalProcess(
        pid, startTime, true, [this](ProcessKillResult result, qint32 pid, const QString& before) {
            if (result == ProcessKillResult::terminated)
                setToastMessage(tr("%1 force quit successfully").arg(processNameFor(pid)));
            else if (result == ProcessKillResult::pidReused)
                setToastMessage(tr("%1 is no longer running").arg(before));
        });
}

std::optional<TrafficRate> LocalPortsViewModel::trafficRateOf(const std::string& portID) const
{
    const auto it = m_trafficRates->find(portID);
    if (it == m_trafficRates->end())
        return std::nullopt;
    return it->second;
}

void LocalPortsViewModel::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); });
}

void LocalPortsViewModel::setConnectionCloser(std::shared_ptr<ConnectionClosing> closer)
{
    m_connectionCloser = std::move(closer);
    // One capget: no file or network I/O, so it may run here.
    m_mayCloseConnections = m_connectionCloser && m_connectionCloser->mayCloseConnections();
}

std::optional<QString> LocalPortsViewModel::closeConnectionBlocker(const PortInfo& port) const
{
    switch (connectionClosability(port)) {
    case Closability::udp:
        return tr("UDP has no connection to close");
    case Closability::noPeer:
        return tr("A listening socket has no connection to close");
    case Closability::closable:
        break;
    }
    if (!m_connectionCloser)
        return tr("Closing connections is not available");
    if (!m_mayCloseConnections)
        return tr("Closing a connection needs administrator rights (CAP_NET_ADMIN); run "
                  "`sudo wharvel-cli close` in a terminal");
    return std::nullopt;
}

namespace {

// The connection's ends, the client's first: the one who connected to a listening port.
std::pair<QString, QString> fromAndTo(const PortInfo& port, const std::vector<PortInfo>& all)
{
    QString local = QString::fromStdString(endpointText(port.localAddress, port.port));
    QString remote = QString::fromStdString(
        endpointText(port.remoteAddress.value_or(std::string()), port.remotePort.value_or(0)));
    if (isAcceptedConnection(port, all))
        return {std::move(remote), std::move(local)};
    return {std::move(local), std::move(remote)};
}

} // namespace

QString LocalPortsViewModel::closeConnectionQuestion(const PortInfo& port) const
{
    const auto [from, to] = fromAndTo(port, *m_ports);
    if (port.process) {
        return tr("Close the connection from %1 to %2? %3 (pid %4) keeps running.")
            .arg(from, to, processDisplayName(port.process->name))
            .arg(port.process->id);
    }
    return tr("Close the connection from %1 to %2?").arg(from, to);
}

QFuture<ConnectionCloseResult> LocalPortsViewModel::closeConnection(const PortInfo& port)
{
    const ConnectionEnds ends{port.localAddress, port.port,
                              port.remoteAddress.value_or(std::string()),
                              port.remotePort.value_or(0), port.inode};
    const auto [from, to] = fromAndTo(port, *m_ports);
    return runThenResolve(
        *m_executor, this,
        [closer = m_connectionCloser, ends] {
            return closer ? closer->closeConnection(ends) : ConnectionCloseResult::unsupported;
        },
        [this, from, to](ConnectionCloseResult result) {
            switch (result) {
            case ConnectionCloseResult::closed:
                setToastMessage(tr("Closed the connection from %1 to %2").arg(from, to));
                break;
            case ConnectionCloseResult::notFound:
                setToastMessage(
                    tr("The connection from %1 to %2 was already closed").arg(from, to));
                break;
            case ConnectionCloseResult::listening:
            case ConnectionCloseResult::udp:
                setToastMessage(tr("This socket has no connection to close"));
                break;
            case ConnectionCloseResult::permissionDenied:
                setToastMessage(tr("Permission denied — closing a connection needs "
                                   "administrator rights (CAP_NET_ADMIN)"));
                break;
            case ConnectionCloseResult::unsupported:
                setToastMessage(tr("This system's kernel cannot close single connections"));
                break;
            case ConnectionCloseResult::failed:
                setToastMessage(tr("The connection could not be closed"));
                break;
            }
            refresh();
            return result;
        });
}

void LocalPortsViewModel::setContainerControl(std::shared_ptr<ContainerControlling> control)
{
    m_containerControl = std::move(control);
}

void LocalPortsViewModel::setUnitControl(std::shared_ptr<UnitControlling> control)
{
    m_unitControl = std::move(control);
    readRestartSetting();
}

namespace {

QString containerName(const ContainerRef& container)
{
    if (!container.name.empty())
        return QString::fromStdString(container.name);
    return QString::fromStdString(container.id.substr(0, 12));
}

} // namespace

QString LocalPortsViewModel::containerStopText(const ContainerRef& container,
                                               const ContainerStopOutcome& outcome)
{
    const QString name = containerName(container);
    const QString engine = QString::fromUtf8(displayName(container.engine));
    switch (outcome.result) {
    case ContainerStopResult::stopped:
        return tr("Stopped the %1 container %2").arg(engine, name);
    case ContainerStopResult::alreadyStopped:
        return tr("The %1 container %2 was not running").arg(engine, name);
    case ContainerStopResult::notFound:
        return tr("%1 has no container %2").arg(engine, name);
    case ContainerStopResult::permissionDenied:
        return tr("Permission denied — %1 refused to stop %2").arg(engine, name);
    case ContainerStopResult::engineUnreachable:
        if (outcome.command)
            return tr("%1 could not be reached. To stop %2, run: %3")
                .arg(engine, name, QString::fromStdString(*outcome.command));
        return tr("%1 could not be reached to stop %2").arg(engine, name);
    case ContainerStopResult::failed:
        break;
    }
    if (outcome.detail.empty())
        return tr("%1 could not stop %2").arg(engine, name);
    return tr("%1 could not stop %2: %3").arg(engine, name, QString::fromStdString(outcome.detail));
}

QString LocalPortsViewModel::unitStopText(const std::string& unit, UnitScope scope,
                                          const UnitStopOutcome& outcome)
{
    const QString name = QString::fromStdString(unit);
    switch (outcome.result) {
    case UnitStopResult::done:
        return tr("Stopped %1").arg(name);
    case UnitStopResult::canceled:
        return tr("Stopping %1 was canceled").arg(name);
    case UnitStopResult::timeout:
        return tr("Stopping %1 timed out").arg(name);
    case UnitStopResult::failed:
        return tr("%1 failed to stop").arg(name);
    case UnitStopResult::dependency:
        return tr("%1 was not stopped: a unit it depends on failed").arg(name);
    case UnitStopResult::skipped:
        return tr("systemd skipped stopping %1").arg(name);
    case UnitStopResult::accessDenied:
        return tr("Permission denied — systemd refused to stop %1").arg(name);
    case UnitStopResult::noSuchUnit:
        return tr("systemd does not know %1").arg(name);
    case UnitStopResult::busUnavailable:
        return scope == UnitScope::user
                   ? tr("Your user's systemd could not be reached to stop %1").arg(name)
                   : tr("systemd could not be reached to stop %1").arg(name);
    case UnitStopResult::error:
        break;
    }
    if (outcome.detail.empty())
        return tr("%1 could not be stopped").arg(name);
    return tr("%1 could not be stopped: %2").arg(name, QString::fromStdString(outcome.detail));
}

QFuture<std::optional<ContainerStopOutcome>> LocalPortsViewModel::stopContainer()
{
    const std::optional<QuitGuidance> guidance = m_pendingGuidance;
    setPendingKillPID(std::nullopt);
    if (!m_containerControl || !guidance || !guidance->container)
        return QtFuture::makeReadyFuture(std::optional<ContainerStopOutcome>());
    const ContainerRef container = *guidance->container;
    return runThenResolve(
        *m_executor, this,
        [control = m_containerControl, container] {
            return std::optional(control->stopContainer(container));
        },
        [this, container](std::optional<ContainerStopOutcome> outcome) {
            setToastMessage(containerStopText(container, *outcome));
            refresh();
            return outcome;
        });
}

QFuture<std::optional<UnitStopOutcome>> LocalPortsViewModel::stopService()
{
    const std::optional<QuitGuidance> guidance = m_pendingGuidance;
    setPendingKillPID(std::nullopt);
    if (!m_unitControl || !guidance || guidance->route != QuitRoute::serviceProcess ||
        !guidance->unit)
        return QtFuture::makeReadyFuture(std::optional<UnitStopOutcome>());
    const std::string unit = *guidance->unit;
    const UnitScope scope = guidance->unitScope.value_or(UnitScope::system);
    return runThenResolve(
        *m_executor, this,
        [control = m_unitControl, unit, scope] {
            return std::optional(control->stopUnit(unit, scope));
        },
        [this, unit, scope](std::optional<UnitStopOutcome> outcome) {
            setToastMessage(unitStopText(unit, scope, *outcome));
            refresh();
            return outcome;
        });
}

} // namespace wharvel
