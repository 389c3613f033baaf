// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewmodels/ProcessDetailViewModel.h"

#include <QSet>
#include <algorithm>
#include <set>
#include <utility>

#include "concurrency/GuiThread.h"
#include "models/CpuPercent.h"
#include "viewmodels/SetIfChanged.h"
#include "viewmodels/ViewModelExecutor.h"

namespace wharvel {

namespace {

std::chrono::nanoseconds steadyNow()
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

} // namespace

ProcessDetailViewModel::ProcessDetailViewModel(std::shared_ptr<ProcessStatsReading> statsReader,
                                               std::shared_ptr<HostnameResolving> hostnameResolver,
                                               QObject* parent)
    : QObject(parent), m_statsReader(std::move(statsReader)),
      m_hostnameResolver(std::move(hostnameResolver)), m_executor(&viewModelExecutor()),
      m_clock(steadyNow)
{
    registerViewModelTypes();
    m_statsTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_statsTimer, &QTimer::timeout, this, [this] { refreshStats(m_timerPID); });
}

ProcessDetailViewModel::~ProcessDetailViewModel()
{
    stopMonitoring();
}

void ProcessDetailViewModel::setSampleInterval(std::chrono::milliseconds interval)
{
    m_sampleInterval = interval;
    if (m_statsTimer.isActive())
        m_statsTimer.setInterval(interval);
}

void ProcessDetailViewModel::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(steadyNow);
}

void ProcessDetailViewModel::select(std::optional<qint32> pid, const std::vector<PortInfo>& ports)
{
    if (!pid) {
        selectSockets({});
        return;
    }
    stopMonitoring();
    ++m_selectionGeneration;
    m_sampleInFlight = false;
    m_selectedPID = pid;
    if (!m_throughput.empty()) {
        m_throughput.clear();
        Q_EMIT throughputChanged();
    }
    setProcessInfo(ports.empty() ? std::nullopt : ports.front().process);
    setPorts(ports);
    setResolvedHostnames({});
    setMemoryBytes(std::nullopt);
    setCpuPercent(std::nullopt);
    setStartDate(std::nullopt);
    m_previousCPUNanos = 0;
    m_previousSampleTime.reset();
    startStatsTimer(*pid);
    resolveHostnames(ports);
}

void ProcessDetailViewModel::selectSockets(const std::vector<PortInfo>& ports)
{
    stopMonitoring();
    ++m_selectionGeneration;
    m_sampleInFlight = false;
    m_selectedPID.reset();
    if (!m_throughput.empty()) {
        m_throughput.clear();
        Q_EMIT throughputChanged();
    }
    setProcessInfo(std::nullopt);
    setPorts(ports);
    setMemoryBytes(std::nullopt);
    setCpuPercent(std::nullopt);
    setStartDate(std::nullopt);
    setResolvedHostnames({});
    resolveHostnames(ports);
}

void ProcessDetailViewModel::setPorts(const std::vector<PortInfo>& ports)
{
    setIfChanged(this, m_ports, ports, &ProcessDetailViewModel::portsChanged);
}

void ProcessDetailViewModel::addThroughputSample(const TrafficRateMap& rates)
{
    ThroughputSample sample;
    sample.at = m_clock();
    std::string id;
    for (const PortInfo& port : m_ports) {
        id.clear();
        port.appendId(id);
        if (const auto it = rates.find(id); it != rates.end()) {
            sample.sentPerSecond += it->second.sentPerSecond;
            sample.receivedPerSecond += it->second.receivedPerSecond;
        }
    }
    const auto oldest = sample.at - std::chrono::nanoseconds(throughputWindow);
    std::erase_if(m_throughput, [&](const ThroughputSample& s) { return s.at < oldest; });
    m_throughput.push_back(sample);
    Q_EMIT throughputChanged();
}

void ProcessDetailViewModel::stopMonitoring()
{
    m_statsTimer.stop();
    m_resolutionTasks.clear();
}

void ProcessDetailViewModel::startStatsTimer(qint32 pid)
{
    refreshStats(pid);
    m_timerPID = pid;
    m_statsTimer.start(m_sampleInterval);
}

void ProcessDetailViewModel::refreshStats(qint32 pid)
{
    if (m_sampleInFlight)
        return;
    m_sampleInFlight = true;
    const std::uint64_t generation = m_selectionGeneration;
    runThenApply(
        *m_executor, this,
        [reader = m_statsReader, clock = m_clock, pid] {
            auto stats = reader->stats(static_cast<pid_t>(pid));
            return std::make_pair(std::move(stats), clock());
        },
        [this, generation](std::pair<std::optional<ProcessStats>, std::chrono::nanoseconds> r) {
            if (generation != m_selectionGeneration)
                return;
            m_sampleInFlight = false;
            applySample(r.first, r.second);
            Q_EMIT sampleApplied();
        });
}

void ProcessDetailViewModel::applySample(std::optional<ProcessStats> stats,
                                         std::chrono::nanoseconds now)
{
    if (!stats) {
        setMemoryBytes(std::nullopt);
        setCpuPercent(std::nullopt);
        return;
    }
    setMemoryBytes(stats->memoryBytes);
    if (m_previousSampleTime) {
        const double elapsedNanos = static_cast<double>((now - *m_previousSampleTime).count());
        // A pair of samples with no time between them says nothing: the figure stays.
        if (elapsedNanos > 0)
            setCpuPercent(cpuPercent(m_previousCPUNanos, stats->cpuTimeNanos, elapsedNanos));
    }
    m_previousCPUNanos = stats->cpuTimeNanos;
    m_previousSampleTime = now;
    if (!m_startDate) {
        setStartDate(
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(stats->startDate * 1000.0)));
    }
}

void ProcessDetailViewModel::resolveHostnames(const std::vector<PortInfo>& ports)
{
    QSet<QString> addresses;
    for (const PortInfo& port : ports) {
        if (port.remoteAddress)
            addresses.insert(QString::fromStdString(*port.remoteAddress));
    }
    for (auto it = m_resolutionTasks.begin(); it != m_resolutionTasks.end();) {
        if (addresses.contains(it.key()))
            ++it;
        else
            it = m_resolutionTasks.erase(it);
    }
    for (const QString& address : std::as_const(addresses)) {
        if (m_resolvedHostnames.contains(address) || m_resolutionTasks.contains(address))
            continue;
        const std::uint64_t token = ++m_nextLookupToken;
        m_resolutionTasks.insert(address, token);
        runThenApply(
            *m_executor, this,
            [resolver = m_hostnameResolver, text = address.toStdString()] {
                return resolver->resolve(text);
            },
            [this, address, token](std::optional<std::string> name) {
                const auto it = m_resolutionTasks.constFind(address);
                if (it == m_resolutionTasks.cend() || *it != token)
                    return; // cancelled: the address left, or the selection changed
                m_resolutionTasks.remove(address);
                if (name) {
                    auto names = m_resolvedHostnames;
                    names.insert(address, QString::fromStdString(*name));
                    setResolvedHostnames(names);
                }
                Q_EMIT lookupFinished(address);
            });
    }
}

void ProcessDetailViewModel::setProcessInfo(const std::optional<PortProcess>& info)
{
    setIfChanged(this, m_processInfo, info, &ProcessDetailViewModel::processInfoChanged);
}

void ProcessDetailViewModel::setMemoryBytes(std::optional<quint64> bytes)
{
    setIfChanged(this, m_memoryBytes, bytes, &ProcessDetailViewModel::memoryBytesChanged);
}

void ProcessDetailViewModel::setCpuPercent(std::optional<double> percent)
{
    setIfChanged(this, m_cpuPercent, percent, &ProcessDetailViewModel::cpuPercentChanged);
}

void ProcessDetailViewModel::setStartDate(const std::optional<QDateTime>& date)
{
    setIfChanged(this, m_startDate, date, &ProcessDetailViewModel::startDateChanged);
}

void ProcessDetailViewModel::setResolvedHostnames(const QMap<QString, QString>& names)
{
    setIfChanged(this, m_resolvedHostnames, names,
                 &ProcessDetailViewModel::resolvedHostnamesChanged);
}

} // namespace wharvel
