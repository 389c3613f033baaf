// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewmodels/RemoteScanViewModel.h"

#include <QLocale>
#include <cmath>
#include <utility>

#include "concurrency/BackgroundExecutor.h"
#include "concurrency/GuiThread.h"
#include "models/CommonPorts.h"
#include "settings/Preferences.h"
#include "settings/SettingsKeys.h"
#include "settings/StoredValue.h"
#include "viewmodels/SetIfChanged.h"

namespace wharvel {

namespace {

QStringList firstHosts(QStringList hosts)
{
    if (hosts.size() > RemoteScanViewModel::maximumRecentHosts)
        hosts.resize(RemoteScanViewModel::maximumRecentHosts);
    return hosts;
}

// The scan errors in the user's language; the services name them in English for the terminal.
QString errorText(RemoteScanError error, const QString& host)
{
    switch (error) {
    case RemoteScanError::cancelled:
        break;
    case RemoteScanError::cannotResolveHost:
        return RemoteScanViewModel::tr("Cannot resolve host %1").arg(host);
    case RemoteScanError::outOfResources:
        return RemoteScanViewModel::tr(
            "This computer ran out of file descriptors or local ports for new connections.");
    }
    return RemoteScanViewModel::tr("The scan was cancelled.");
}

} // namespace

std::span<const std::uint16_t> RemoteScanViewModel::commonPorts()
{
    return wharvel::commonPorts();
}

std::int64_t RemoteScanViewModel::progressStride(std::int64_t portCount)
{
    return portCount < 20 ? 1 : portCount / 20;
}

std::chrono::milliseconds RemoteScanViewModel::timeoutDuration(double seconds)
{
    using namespace std::chrono;
    constexpr milliseconds day = hours(24);
    if (std::isnan(seconds) || seconds <= 0)
        return milliseconds(0);
    const double millis = seconds * 1000.0;
    if (millis >= static_cast<double>(day.count()))
        return day;
    return milliseconds(static_cast<milliseconds::rep>(millis));
}

RemoteScanViewModel::RemoteScanViewModel(std::shared_ptr<RemoteScanning> remoteScanner,
                                         std::shared_ptr<Preferences> preferences, QObject* parent)
    : QObject(parent), m_remoteScanner(std::move(remoteScanner)),
      m_preferences(std::move(preferences)), m_executor(&backgroundExecutor())
{
    registerViewModelTypes();
    // More than ten stored entries are cut here without rewriting the store.
    if (m_preferences) {
        m_recentHosts = firstHosts(m_preferences->recentHosts());
        restoreOptions();
    }
}

namespace {

// A stored number inside [low, high], or nothing: the file may hold anything.
std::optional<double> storedWithin(const Preferences& preferences, const QString& key, double low,
                                   double high)
{
    const auto number = storedNumber(preferences, key);
    if (!number || *number < low || *number > high)
        return std::nullopt;
    return number;
}

} // namespace

void RemoteScanViewModel::restoreOptions()
{
    const Preferences& p = *m_preferences;
    m_showAdvancedOptions =
        storedBool(p, SettingsKeys::showAdvancedOptions()).value_or(m_showAdvancedOptions);
    if (const auto start = storedWithin(p, SettingsKeys::portRangeStart(), 0, 65535))
        m_portRangeStart = static_cast<quint16>(*start);
    if (const auto end = storedWithin(p, SettingsKeys::portRangeEnd(), 0, 65535))
        m_portRangeEnd = static_cast<quint16>(*end);
    // The screen offers 0.5 to 10 seconds and 10 to 500 connections.
    if (const auto timeout = storedWithin(p, SettingsKeys::scanTimeout(), 0.5, 10))
        m_timeout = *timeout;
    if (const auto count = storedWithin(p, SettingsKeys::maxConcurrent(), 10, 500))
        m_maxConcurrent = static_cast<qint64>(*count);
}

void RemoteScanViewModel::storeOption(const QString& key, const QVariant& value)
{
    if (m_preferences)
        m_preferences->setValue(key, value);
}

RemoteScanViewModel::~RemoteScanViewModel()
{
    if (m_isScanning)
        m_remoteScanner->cancel();
}

void RemoteScanViewModel::setHost(const QString& host)
{
    if (setIfChanged(this, m_host, host, &RemoteScanViewModel::hostChanged))
        updateStatusText();
}

void RemoteScanViewModel::setShowAdvancedOptions(bool show)
{
    if (setIfChanged(this, m_showAdvancedOptions, show,
                     &RemoteScanViewModel::showAdvancedOptionsChanged))
        storeOption(SettingsKeys::showAdvancedOptions(), show);
}

void RemoteScanViewModel::setPortRangeStart(quint16 port)
{
    if (setIfChanged(this, m_portRangeStart, port, &RemoteScanViewModel::portRangeStartChanged))
        storeOption(SettingsKeys::portRangeStart(), int(port));
}

void RemoteScanViewModel::setPortRangeEnd(quint16 port)
{
    if (setIfChanged(this, m_portRangeEnd, port, &RemoteScanViewModel::portRangeEndChanged))
        storeOption(SettingsKeys::portRangeEnd(), int(port));
}

void RemoteScanViewModel::setTimeout(double seconds)
{
    if (setIfChanged(this, m_timeout, seconds, &RemoteScanViewModel::timeoutChanged))
        storeOption(SettingsKeys::scanTimeout(), seconds);
}

void RemoteScanViewModel::setMaxConcurrent(qint64 count)
{
    if (setIfChanged(this, m_maxConcurrent, count, &RemoteScanViewModel::maxConcurrentChanged))
        storeOption(SettingsKeys::maxConcurrent(), count);
}

void RemoteScanViewModel::startScan()
{
    const QString trimmed = m_host.trimmed();
    if (trimmed.isEmpty()) {
        setErrorMessage(tr("Enter a valid hostname or IP address"));
        return;
    }
    if (m_isScanning)
        return;
    if (m_showAdvancedOptions && m_portRangeEnd < m_portRangeStart) {
        setErrorMessage(
            tr("The port range is invalid: the last port (%1) is lower than the "
               "first port (%2)")
                .arg(QString::number(m_portRangeEnd), QString::number(m_portRangeStart)));
        return;
    }

    // The status line is composed once, after every field of the new scan is set.
    m_holdStatusText = true;
    m_scanFailed = false;
    setErrorMessage(std::nullopt);
    setScanning(true);
    setScanWasCancelled(false);
    setResults({});
    setProgress(0);
    setPortsChecked(0);

    ScanConfiguration configuration;
    configuration.host = trimmed.toStdString();
    if (m_showAdvancedOptions) {
        configuration.ports.reserve(std::size_t(m_portRangeEnd) - m_portRangeStart + 1);
        for (std::uint32_t port = m_portRangeStart; port <= m_portRangeEnd; ++port)
            configuration.ports.push_back(static_cast<std::uint16_t>(port));
    } else {
        configuration.ports = wharvel::commonPorts();
    }
    configuration.timeout = timeoutDuration(m_timeout);
    configuration.maxConcurrent = m_maxConcurrent;

    const auto total = static_cast<std::int64_t>(configuration.ports.size());
    setPortsTotal(total);
    m_holdStatusText = false;
    updateStatusText();
    const std::int64_t stride = progressStride(total);
    const std::uint64_t generation = ++m_scanGeneration;

    // Called on the scanning thread: only the thinned reports are posted to the GUI thread.
    auto guard = std::make_shared<QPointer<RemoteScanViewModel>>(this);
    ScanProgress progress = [guard, generation, stride](std::int64_t completed,
                                                        std::int64_t total) {
        if (completed != total && completed % stride != 0)
            return;
        postToGuiThread([guard, generation, completed, total] {
            if (*guard)
                (*guard)->applyProgress(generation, completed, total);
        });
    };
    runThenApply(
        *m_executor, this,
        [scanner = m_remoteScanner, configuration = std::move(configuration),
         progress = std::move(progress)] { return scanner->scan(configuration, progress); },
        [this, generation, trimmed](RemoteScanOutcome outcome) {
            applyOutcome(generation, trimmed, std::move(outcome));
        });
}

void RemoteScanViewModel::applyProgress(std::uint64_t generation, std::int64_t completed,
                                        std::int64_t total)
{
    // A report of an older scan must not overwrite the counts of the one running now.
    if (generation != m_scanGeneration)
        return;
    m_holdStatusText = true;
    setPortsChecked(completed);
    setPortsTotal(total);
    setProgress(total < 1 ? 0.0 : static_cast<double>(completed) / static_cast<double>(total));
    m_holdStatusText = false;
    updateStatusText();
}

void RemoteScanViewModel::applyOutcome(std::uint64_t generation, const QString& trimmedHost,
                                       RemoteScanOutcome outcome)
{
    // The outcome of a scan replaced by a newer one would overwrite the newer one's state.
    if (generation != m_scanGeneration)
        return;
    m_holdStatusText = true;
    if (outcome.hasValue()) {
        std::vector<ScanResult> open;
        for (ScanResult& result : outcome.value()) {
            if (result.isOpen)
                open.push_back(std::move(result));
        }
        setResults(std::move(open));
        if (!m_recentHosts.contains(trimmedHost)) {
            QStringList hosts = m_recentHosts;
            hosts.prepend(trimmedHost);
            setRecentHosts(firstHosts(std::move(hosts)));
        }
    } else {
        setErrorMessage(tr("Scan failed: %1").arg(errorText(outcome.error(), trimmedHost)));
        // A scan that never probed (or stopped probing) found no closed ports either.
        m_scanFailed = true;
    }
    setScanning(false);
    m_holdStatusText = false;
    updateStatusText();
    Q_EMIT scanFinished();
}

void RemoteScanViewModel::cancelScan()
{
    m_remoteScanner->cancel();
    m_holdStatusText = true;
    setScanWasCancelled(true);
    setScanning(false);
    m_holdStatusText = false;
    updateStatusText();
}

void RemoteScanViewModel::removeRecentHost(const QString& host)
{
    QStringList hosts = m_recentHosts;
    hosts.removeAll(host);
    setRecentHosts(hosts);
}

void RemoteScanViewModel::clearRecentHosts()
{
    setRecentHosts({});
}

void RemoteScanViewModel::setRecentHosts(const QStringList& hosts)
{
    // Stored on every change, also when the list is already as given.
    if (m_preferences)
        m_preferences->setRecentHosts(hosts);
    setIfChanged(this, m_recentHosts, hosts, &RemoteScanViewModel::recentHostsChanged);
}

void RemoteScanViewModel::setScanning(bool scanning)
{
    if (setIfChanged(this, m_isScanning, scanning, &RemoteScanViewModel::isScanningChanged))
        updateStatusText();
}

void RemoteScanViewModel::setResults(std::vector<ScanResult> results)
{
    if (setIfChanged(this, m_results, std::move(results), &RemoteScanViewModel::resultsChanged))
        updateStatusText();
}

void RemoteScanViewModel::setProgress(double progress)
{
    setIfChanged(this, m_progress, progress, &RemoteScanViewModel::progressChanged);
}

void RemoteScanViewModel::setPortsChecked(qint64 count)
{
    if (setIfChanged(this, m_portsChecked, count, &RemoteScanViewModel::portsCheckedChanged))
        updateStatusText();
}

void RemoteScanViewModel::setPortsTotal(qint64 count)
{
    if (setIfChanged(this, m_portsTotal, count, &RemoteScanViewModel::portsTotalChanged))
        updateStatusText();
}

void RemoteScanViewModel::setErrorMessage(const std::optional<QString>& message)
{
    setIfChanged(this, m_errorMessage, message, &RemoteScanViewModel::errorMessageChanged);
}

void RemoteScanViewModel::setScanWasCancelled(bool cancelled)
{
    if (setIfChanged(this, m_scanWasCancelled, cancelled,
                     &RemoteScanViewModel::scanWasCancelledChanged))
        updateStatusText();
}

void RemoteScanViewModel::updateStatusText()
{
    if (m_holdStatusText)
        return;
    std::optional<QString> text;
    if (m_scanWasCancelled) {
        text = tr("Scan cancelled — showing partial results (%1 of %Ln port(s) checked)", nullptr,
                  m_portsTotal)
                   .arg(QLocale().toString(m_portsChecked));
    } else if (m_isScanning) {
        // One pass, so a host text holding "%2" is shown as typed.
        text = tr("Scanning %1 — %2 of %Ln port(s) checked", nullptr, m_portsTotal)
                   .arg(m_host, QLocale().toString(m_portsChecked));
    } else if (m_portsTotal >= 1 && !m_scanFailed) {
        text = tr("%Ln open port(s) found on %1", nullptr, static_cast<int>(m_results.size()))
                   .arg(m_host);
    }
    setIfChanged(this, m_statusText, std::move(text), &RemoteScanViewModel::statusTextChanged);
}

} // namespace wharvel
