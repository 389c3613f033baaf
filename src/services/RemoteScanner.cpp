// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/RemoteScanner.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <span>

#include <sys/eventfd.h>
#include <unistd.h>

#include "models/ServiceNames.h"
#include "services/linux/ConnectScan.h"
#include "services/linux/DescriptorLimit.h"
#include "services/linux/UniqueFd.h"

namespace wharvel {

// One scan's cancellation: the flag its loop reads and the eventfd that wakes it.
struct RemoteScanner::ScanTask
{
    ScanTask() : wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        cancellation.wakeFd = wake.get();
    }

    void cancel()
    {
        cancellation.cancelled.store(true, std::memory_order_release);
        if (cancellation.wakeFd >= 0) {
            const std::uint64_t one = 1;
            // EAGAIN means the counter is already non-zero: the scan is awake anyway.
            while (::write(cancellation.wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
            }
        }
    }

    detail::UniqueFd wake;
    ConnectScanCancellation cancellation;
};

RemoteScanner::RemoteScanner() : m_slot(std::make_shared<TaskSlot>())
{
    raiseDescriptorLimit();
}

RemoteScanner::~RemoteScanner()
{
    cancel();
}

RemoteScanOutcome RemoteScanner::scan(const ScanConfiguration& configuration,
                                      const ScanProgress& progress)
{
    const std::shared_ptr<TaskSlot> slot = m_slot;
    auto task = std::make_shared<ScanTask>();
    {
        std::lock_guard lock(slot->mutex);
        if (slot->task)
            slot->task->cancel();
        slot->task = task;
    }

    // Resolved once for the whole scan. A name that does not resolve is an error, not a host
    // whose every port is closed.
    std::vector<ConnectTarget> targets;
    if (!configuration.ports.empty()) {
        auto resolved = resolveConnectTargets(configuration.host, configuration.family);
        if (!resolved) {
            std::lock_guard lock(slot->mutex);
            if (slot->task == task)
                slot->task.reset();
            return unexpected(resolved.error());
        }
        targets = std::move(resolved.value());
    }

    // Either one pass over all addresses (each probe falling back to the next address), or
    // one pass per address.
    std::vector<std::span<const ConnectTarget>> passes;
    if (configuration.eachAddress) {
        for (const ConnectTarget& target : targets)
            passes.emplace_back(&target, 1);
    } else {
        passes.emplace_back(targets);
    }
    const auto total = static_cast<std::int64_t>(configuration.ports.size() *
                                                 std::max<std::size_t>(passes.size(), 1));
    std::vector<ScanResult> results;
    results.reserve(static_cast<std::size_t>(total));

    std::int64_t completed = 0;
    const std::size_t window =
        configuration.maxConcurrent < 1 ? 1 : static_cast<std::size_t>(configuration.maxConcurrent);
    ConnectScanEnd end = ConnectScanEnd::completed;
    for (const std::span<const ConnectTarget> pass : passes) {
        const std::size_t first = results.size();
        results.resize(first + configuration.ports.size());
        const std::string address = configuration.eachAddress ? addressText(pass.front()) : "";
        const auto onOutcome = [&](std::size_t index, const ProbeOutcome& outcome) {
            ScanResult& result = results[first + index];
            result.host = configuration.host;
            result.address = address;
            result.port = configuration.ports[index];
            result.isOpen = outcome.open;
            if (outcome.open) {
                if (const auto name = serviceName(result.port, TransportProtocol::tcp))
                    result.serviceName = std::string(*name);
                result.latency = outcome.latency;
            }
            ++completed;
            if (progress)
                progress(completed, total);
        };
        // Ports of a later address not yet started: a cancel now is a cancel of the scan.
        if (task->cancellation.cancelled.load(std::memory_order_acquire)) {
            end = ConnectScanEnd::cancelled;
            break;
        }
        end = runConnectScan(pass, configuration.ports, configuration.timeout, window,
                             task->cancellation, onOutcome);
        if (end != ConnectScanEnd::completed)
            break;
    }
    if (passes.empty()) {
        // No port to probe: no address was looked up either.
        end = task->cancellation.cancelled.load(std::memory_order_acquire)
                  ? ConnectScanEnd::cancelled
                  : ConnectScanEnd::completed;
    }
    {
        // An idle scanner holds no descriptor.
        std::lock_guard lock(slot->mutex);
        if (slot->task == task)
            slot->task.reset();
    }
    if (end == ConnectScanEnd::cancelled)
        return unexpected(RemoteScanError::cancelled);
    if (end == ConnectScanEnd::outOfResources)
        return unexpected(RemoteScanError::outOfResources);

    // By port; a port's addresses in the resolver's order.
    std::stable_sort(results.begin(), results.end(),
                     [](const ScanResult& a, const ScanResult& b) { return a.port < b.port; });
    return results;
}

void RemoteScanner::cancel()
{
    std::lock_guard lock(m_slot->mutex);
    if (m_slot->task)
        m_slot->task->cancel();
}

} // namespace wharvel
