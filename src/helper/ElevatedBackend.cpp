// SPDX-License-Identifier: GPL-3.0-or-later
#include "helper/ElevatedBackend.h"

#include <cerrno>
#include <string>
#include <thread>

#include <signal.h>

namespace wharvel::helper {

ElevatedBackend::ElevatedBackend(std::shared_ptr<PortScanning> ownScanner,
                                 std::shared_ptr<ProcessManaging> ownManager,
                                 std::shared_ptr<ConnectionClosing> ownCloser)
    : m_ownScanner(std::move(ownScanner)), m_ownManager(std::move(ownManager)),
      m_ownCloser(std::move(ownCloser))
{}

void ElevatedBackend::attach(std::shared_ptr<HelperConnection> connection)
{
    std::lock_guard lock(m_mutex);
    m_connection = std::move(connection);
}

void ElevatedBackend::detach()
{
    std::shared_ptr<HelperConnection> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped = std::move(m_connection);
    }
    // Outside the lock (or later, with the last call still using it).
    release(std::move(dropped));
}

void ElevatedBackend::release(std::shared_ptr<HelperConnection> connection)
{
    if (connection)
        std::thread([connection = std::move(connection)]() mutable {
            connection.reset();
        }).detach();
}

bool ElevatedBackend::isElevated() const
{
    return connection() != nullptr;
}

void ElevatedBackend::setOnLost(std::function<void(const HelperError&)> onLost)
{
    std::lock_guard lock(m_mutex);
    m_onLost = std::move(onLost);
}

std::shared_ptr<HelperConnection> ElevatedBackend::connection() const
{
    std::lock_guard lock(m_mutex);
    return m_connection;
}

void ElevatedBackend::lose(const std::shared_ptr<HelperConnection>& failed,
                           const HelperError& error)
{
    std::function<void(const HelperError&)> onLost;
    {
        std::lock_guard lock(m_mutex);
        if (m_connection != failed)
            return; // already dropped, or replaced by a fresh one: nothing to report
        m_connection.reset();
        onLost = m_onLost;
    }
    if (onLost)
        onLost(error);
}

PortScanOutcome ElevatedBackend::scanLocalPorts()
{
    if (const auto helper = connection()) {
        // Root may enter every network namespace: the window shows containers' own sockets
        // while elevated.
        auto listed = helper->list(true);
        if (listed) {
            // The helper's scanner failed the way this one can, and said so in the same words.
            if (listed->scanError) {
                const bool outOfDescriptors =
                    *listed->scanError == description(PortScanError::outOfDescriptors);
                return unexpected(outOfDescriptors ? PortScanError::outOfDescriptors
                                                   : PortScanError::failedToListPIDs);
            }
            return std::move(listed->ports);
        }
        lose(helper, listed.error());
    }
    return m_ownScanner->scanLocalPorts();
}

ProcessKillResult ElevatedBackend::signal(pid_t pid, ProcessStartTime startTime, bool force,
                                          std::stop_token stop)
{
    if (const auto helper = connection()) {
        const auto result = helper->signal(pid, startTime, force);
        if (result)
            return *result;
        lose(helper, result.error());
    }
    return force ? m_ownManager->forceQuit(pid, startTime, std::move(stop))
                 : m_ownManager->quit(pid, startTime, std::move(stop));
}

ProcessKillResult ElevatedBackend::quit(pid_t pid, ProcessStartTime startTime, std::stop_token stop)
{
    return signal(pid, startTime, false, std::move(stop));
}

ProcessKillResult ElevatedBackend::forceQuit(pid_t pid, ProcessStartTime startTime,
                                             std::stop_token stop)
{
    return signal(pid, startTime, true, std::move(stop));
}

std::optional<ProcessKillResult> ElevatedBackend::checkQuit(pid_t pid) const
{
    if (!connection())
        return m_ownManager->checkQuit(pid);
    if (pid <= 1)
        return ProcessKillResult::permissionDenied;
    // kill(pid, 0) tells a gone process (ESRCH) from one only root may signal (EPERM).
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return ProcessKillResult::notFound;
    return std::nullopt;
}

bool ElevatedBackend::mayCloseConnections() const
{
    if (connection())
        return true;
    return m_ownCloser && m_ownCloser->mayCloseConnections();
}

ConnectionCloseResult ElevatedBackend::checkClose(const ConnectionEnds& ends) const
{
    if (!m_ownCloser)
        return connection() ? ConnectionCloseResult::closed : ConnectionCloseResult::unsupported;
    const ConnectionCloseResult own = m_ownCloser->checkClose(ends);
    // Finding the socket needs no privilege; only destroying it does, which root may.
    if (own == ConnectionCloseResult::permissionDenied && connection())
        return ConnectionCloseResult::closed;
    return own;
}

ConnectionCloseResult ElevatedBackend::closeConnection(const ConnectionEnds& ends)
{
    if (const auto helper = connection()) {
        const auto result = helper->closeConnection(ends);
        if (result)
            return *result;
        lose(helper, result.error());
    }
    return m_ownCloser ? m_ownCloser->closeConnection(ends) : ConnectionCloseResult::unsupported;
}

} // namespace wharvel::helper
