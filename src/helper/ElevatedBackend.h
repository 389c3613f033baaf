// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "helper/HelperConnection.h"
#include "services/ConnectionClosing.h"
#include "services/PortScanning.h"
#include "services/ProcessManaging.h"

namespace wharvel::helper {

// The local scanner, process manager and connection closer the window runs on, either this
// user's own or, while a helper connection is attached, root's through the helper. Either
// way the view models see the same interfaces.
//
// When the helper fails (it ended, hung or answered nonsense), the connection is dropped,
// `onLost` is told why (on the calling thread), and the call is answered the ordinary way:
// the user goes on with their own view and nothing they asked for is lost.
class ElevatedBackend final : public PortScanning, public ProcessManaging, public ConnectionClosing
{
public:
    // `ownCloser` may be null: then closing is only possible while elevated.
    ElevatedBackend(std::shared_ptr<PortScanning> ownScanner,
                    std::shared_ptr<ProcessManaging> ownManager,
                    std::shared_ptr<ConnectionClosing> ownCloser = nullptr);

    // Routes every later call through `connection` until detach() or its first failure.
    void attach(std::shared_ptr<HelperConnection> connection);
    // Back to this user's own services; the connection ends once no call uses it.
    void detach();
    bool isElevated() const;

    // Lets `connection` go on a thread of its own: closing the helper's input and reaping it
    // takes a moment, which a GUI thread must not spend.
    static void release(std::shared_ptr<HelperConnection> connection);

    // Called, from the thread of the failed call, when the helper is dropped after a failure.
    void setOnLost(std::function<void(const HelperError&)> onLost);

    PortScanOutcome scanLocalPorts() override;
    ProcessKillResult quit(pid_t pid, ProcessStartTime startTime,
                           std::stop_token stop = {}) override;
    ProcessKillResult forceQuit(pid_t pid, ProcessStartTime startTime,
                                std::stop_token stop = {}) override;
    // Root may signal every process: only a gone process is refused up front.
    std::optional<ProcessKillResult> checkQuit(pid_t pid) const override;

    // Root holds CAP_NET_ADMIN: while elevated, connections can be closed.
    bool mayCloseConnections() const override;
    ConnectionCloseResult checkClose(const ConnectionEnds& ends) const override;
    ConnectionCloseResult closeConnection(const ConnectionEnds& ends) override;

private:
    std::shared_ptr<HelperConnection> connection() const;
    // Drops `failed` (unless another connection replaced it meanwhile) and reports why.
    void lose(const std::shared_ptr<HelperConnection>& failed, const HelperError& error);
    ProcessKillResult signal(pid_t pid, ProcessStartTime startTime, bool force,
                             std::stop_token stop);

    std::shared_ptr<PortScanning> m_ownScanner;
    std::shared_ptr<ProcessManaging> m_ownManager;
    std::shared_ptr<ConnectionClosing> m_ownCloser;
    mutable std::mutex m_mutex;
    std::shared_ptr<HelperConnection> m_connection;
    std::function<void(const HelperError&)> m_onLost;
};

} // namespace wharvel::helper
