// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewmodels/ProcessDetailViewModel.h"

#include <QSet>
#include <algorithm>
#include <set>
#include <utility>

#include "concurrency/BackgroundExecutor.h"
#include "concurrency/GuiThread.h"
#include "models/CpuPercent.h"
#include "viewmodels/SetIfChanged.h"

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
      m_hostnameResolver(std::move(hostnameResolver)), m_executor(&backgroundExecutor()),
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
        clearSubject();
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
    setExitedAt(std::nullopt);
    m_lastMemoryBytes.reset();
    m_lastCpuPercent.reset();
    setProcessInfo(ports.empty() ? std::nullopt : ports.front().process);
    setPorts(ports);
    setResolvedHostnames({});
    setMemoryBytes(std::nullopt);
    setCpuPercent(std::nullopt);
    setStartDate(std::nullopt);
    m_previousCPUNanos = 0;
    m_previousSampleTime.reset();
    Subject subject;
    subject.kind = Subject::Kind::process;
    subject.pid = *pid;
    setSubject(subject);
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
    setExitedAt(std::nullopt);
    m_lastMemoryBytes.reset();
    m_lastCpuPercent.reset();
    setProcessInfo(std::nullopt);
    setPorts(ports);
    setMemoryBytes(std::nullopt);
    setCpuPercent(std::nullopt);
    setStartDate(std::nullopt);
    setResolvedHostnames({});
    Subject subject;
    if (!ports.empty()) {
        subject.kind = Subject::Kind::owner;
        subject.owner = SocketOwner::of(ports.front());
    }
    setSubject(subject);
    resolveHostnames(ports);
}

std::optional<SocketOwner> ProcessDetailViewModel::hiddenOwner() const
{
    if (m_subject.kind == Subject::Kind::socket || m_subject.kind == Subject::Kind::owner)
        return m_subject.owner;
    return std::nullopt;
}

void ProcessDetailViewModel::setRecords(std::shared_ptr<const std::vector<PortInfo>> records)
{
    m_records = std::move(records);
    followSubject();
}

const PortInfo* ProcessDetailViewModel::findRow(const std::string& rowID, std::uint64_t inode) const
{
    if (!m_records)
        return nullptr;
    for (const PortInfo& record : *m_records) {
        // The inode names the socket whoever holds it; without one only the id can tell.
        if (inode != 0 ? record.inode == inode : (!rowID.empty() && record.id() == rowID))
            return &record;
    }
    return nullptr;
}

std::vector<PortInfo> ProcessDetailViewModel::recordsOf(qint32 pid) const
{
    std::vector<PortInfo> result;
    if (!m_records)
        return result;
    for (const PortInfo& record : *m_records) {
        if (record.process && record.process->id == pid)
            result.push_back(record);
    }
    return result;
}

std::vector<PortInfo> ProcessDetailViewModel::hiddenRecordsOf(const SocketOwner& owner) const
{
    std::vector<PortInfo> result;
    if (!m_records)
        return result;
    for (const PortInfo& record : *m_records) {
        if (!record.process && record.uid == owner.uid)
            result.push_back(record);
    }
    return result;
}

void ProcessDetailViewModel::inspectRow(const std::string& rowID)
{
    const PortInfo* row = findRow(rowID, 0);
    if (!row)
        return;
    Subject subject;
    subject.rowID = rowID;
    subject.inode = row->inode;
    if (row->process) {
        const qint32 pid = row->process->id;
        if (m_subject.kind != Subject::Kind::process || m_selectedPID != pid || m_exitedAt)
            select(pid, recordsOf(pid));
        subject.kind = Subject::Kind::process;
        subject.pid = pid;
        setSubject(subject);
        return;
    }
    subject.kind = Subject::Kind::socket;
    subject.owner = SocketOwner::of(*row);
    const bool sameSocket =
        m_subject.kind == Subject::Kind::socket &&
        (row->inode != 0 ? m_subject.inode == row->inode : m_subject.rowID == rowID);
    const PortInfo record = *row;
    if (sameSocket) {
        setPorts({record});
        resolveHostnames({record});
    } else {
        selectSockets({record});
    }
    setSubject(subject);
}

void ProcessDetailViewModel::inspectProcess(qint32 pid)
{
    // The same process from elsewhere (its group, another window): its figures go on.
    if (m_subject.kind == Subject::Kind::process && m_selectedPID == pid && !m_exitedAt)
        return;
    select(pid, recordsOf(pid));
}

void ProcessDetailViewModel::inspectOwner(const SocketOwner& owner)
{
    const std::vector<PortInfo> ports = hiddenRecordsOf(owner);
    if (m_subject.kind == Subject::Kind::owner && m_subject.owner == owner) {
        setPorts(ports);
        resolveHostnames(ports);
        return;
    }
    selectSockets(ports);
    Subject subject;
    subject.kind = Subject::Kind::owner;
    subject.owner = owner;
    setSubject(subject);
}

void ProcessDetailViewModel::clearSubject()
{
    selectSockets({});
}

void ProcessDetailViewModel::followSubject()
{
    if (!m_records)
        return;
    switch (m_subject.kind) {
    case Subject::Kind::none:
        return;
    case Subject::Kind::owner: {
        const std::vector<PortInfo> ports = hiddenRecordsOf(m_subject.owner);
        setPorts(ports);
        resolveHostnames(ports);
        return;
    }
    case Subject::Kind::socket: {
        if (const PortInfo* row = findRow(m_subject.rowID, m_subject.inode)) {
            // Also when the scan sees its process now: the inspector shows that process.
            inspectRow(row->id());
            return;
        }
        Subject gone = m_subject;
        gone.rowID.clear();
        setSubject(gone);
        setPorts({});
        resolveHostnames({});
        return;
    }
    case Subject::Kind::process:
        break;
    }

    const qint32 pid = m_selectedPID.value_or(0);
    const std::vector<PortInfo> ports = recordsOf(pid);
    if (!ports.empty()) {
        Subject subject = m_subject;
        if (!subject.rowID.empty() || subject.inode != 0) {
            const PortInfo* row = findRow(subject.rowID, subject.inode);
            subject.rowID = row && row->process && row->process->id == pid ? row->id() : "";
        }
        setSubject(subject);
        setPorts(ports);
        resolveHostnames(ports);
        if (m_exitedAt) {
            // Listed again (a scan in between missed it): it runs, so it is sampled again.
            setExitedAt(std::nullopt);
            startStatsTimer(pid);
        }
        return;
    }
    // A scan that found nothing at all says nothing about this process.
    if (m_records->empty())
        return;
    // Not listed under its pid. If one of its sockets still is, the scan no longer sees the
    // process that holds it (authentication was dropped): the process runs on, and the
    // inspector follows the socket's row.
    const PortInfo* row = m_subject.inode != 0 ? findRow({}, m_subject.inode) : nullptr;
    for (auto it = m_ports.begin(); !row && it != m_ports.end(); ++it) {
        if (it->inode != 0)
            row = findRow({}, it->inode);
    }
    if (row) {
        const std::string rowID = row->id();
        Subject subject = m_subject;
        subject.rowID = rowID;
        subject.inode = row->inode;
        m_subject = subject; // the row's own socket, whichever of the process's it was
        inspectRow(rowID);
        return;
    }
    // Gone with every socket: it has exited (or closed its last socket, which the list cannot
    // tell apart). Its last figures stay, not the placeholders of a process that cannot be
    // read any more.
    if (!m_exitedAt) {
        m_statsTimer.stop();
        ++m_selectionGeneration; // a sample in flight would find nothing to read
        m_sampleInFlight = false;
        setExitedAt(QDateTime::currentDateTimeUtc());
        setMemoryBytes(m_lastMemoryBytes);
        setCpuPercent(m_lastCpuPercent);
    }
    Subject subject = m_subject;
    subject.rowID.clear();
    setSubject(subject);
    setPorts({});
    resolveHostnames({});
}

void ProcessDetailViewModel::setSubject(Subject subject)
{
    if (subject == m_subject)
        return;
    m_subject = std::move(subject);
    Q_EMIT subjectChanged();
}

void ProcessDetailViewModel::setExitedAt(std::optional<QDateTime> at)
{
    setIfChanged(this, m_exitedAt, at, &ProcessDetailViewModel::exitedAtChanged);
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
            setCpuPercent(
                wharvel::cpuPercent(m_previousCPUNanos, stats->cpuTimeNanos, elapsedNanos));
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
    if (bytes)
        m_lastMemoryBytes = bytes;
    setIfChanged(this, m_memoryBytes, bytes, &ProcessDetailViewModel::memoryBytesChanged);
}

void ProcessDetailViewModel::setCpuPercent(std::optional<double> percent)
{
    if (percent)
        m_lastCpuPercent = percent;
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
