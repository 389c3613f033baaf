// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <mutex>

#include "services/RemoteScanning.h"

namespace wharvel {

// TCP connect scans with non-blocking sockets driven by epoll.
//
// scan() runs the whole scan on the thread that calls it: it resolves the host once,
// keeps at most maxConcurrent connection attempts in flight, and calls `progress` on that
// same thread after every finished probe. A connection that completes is closed at once;
// nothing is ever sent. cancel() and a scan started on another thread stop the running
// scan: while ports remain to be started it fails with RemoteScanError::cancelled, once
// all are started it returns every result with the unfinished ports closed. Destroying
// the scanner cancels a scan still running on another thread, which then ends safely.
class RemoteScanner final : public RemoteScanning
{
public:
    RemoteScanner();
    ~RemoteScanner() override;

    RemoteScanner(const RemoteScanner&) = delete;
    RemoteScanner& operator=(const RemoteScanner&) = delete;

    RemoteScanOutcome scan(const ScanConfiguration& configuration,
                           const ScanProgress& progress) override;
    void cancel() override;

private:
    struct ScanTask;
    // The running scan's slot. A running scan holds it too, so that it outlives the
    // scanner when that is destroyed first.
    struct TaskSlot
    {
        std::mutex mutex;
        std::shared_ptr<ScanTask> task; // guarded by the mutex
    };

    std::shared_ptr<TaskSlot> m_slot;
};

} // namespace wharvel
