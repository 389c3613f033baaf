// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/linux/ConnectScan.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <utility>

#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include "services/linux/SocketAddress.h"
#include "services/linux/UniqueFd.h"

namespace wharvel {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t noSlot = UINT32_MAX;
constexpr std::uint64_t wakeMarker = UINT64_MAX;
// A longer time-out would make start + time-out overflow the clock's range and wrap
// into the past; no probe waits a day for a handshake anyway.
constexpr std::chrono::nanoseconds maxTimeout = std::chrono::hours(24);

using detail::localAddressOf;
using detail::portOf;
using detail::sameAddress;
using detail::setPort;
using detail::UniqueFd;

// Failures that say "not now" rather than "closed": the process or the system is out of
// descriptors, ephemeral ports or socket memory. They clear once probes in flight end.
bool isResourceShortage(int error)
{
    return error == EMFILE || error == ENFILE || error == EADDRNOTAVAIL || error == ENOBUFS ||
           error == ENOMEM || error == ENOSPC;
}

class ConnectScan
{
public:
    ConnectScan(std::span<const ConnectTarget> targets, std::span<const std::uint16_t> ports,
                std::chrono::nanoseconds timeout, std::size_t window,
                const ConnectScanCancellation& cancellation,
                const std::function<void(std::size_t, const ProbeOutcome&)>& onOutcome)
        : m_targets(targets), m_ports(ports),
          m_timeout(std::clamp<std::chrono::nanoseconds>(timeout, {}, maxTimeout)),
          m_window(std::clamp<std::size_t>(window, 1, std::max<std::size_t>(ports.size(), 1))),
          m_cancellation(cancellation), m_onOutcome(onOutcome)
    {}

    ConnectScanEnd run();

private:
    enum class Attempt
    {
        pending,
        finished,
        shortage
    };

    struct Probe
    {
        UniqueFd fd;
        std::uint32_t generation = 0;
        std::size_t portIndex = 0;
        std::size_t targetIndex = 0;
        Clock::time_point start;
        Clock::time_point deadline;
        std::uint32_t previous = noSlot; // neighbours in the deadline list
        std::uint32_t next = noSlot;
        bool active = false;
    };

    bool setUp();
    bool cancelled() const { return m_cancellation.cancelled.load(std::memory_order_acquire); }
    std::uint16_t portOfProbe(const Probe& p) const { return m_ports[p.portIndex]; }

    Attempt launch(std::size_t portIndex);
    Attempt attempt(std::uint32_t slot);
    Attempt connected(std::uint32_t slot);
    void handleEvent(std::uint32_t slot, std::uint32_t events);
    void wait();
    void retryWaiting();
    void expireDeadlines(Clock::time_point now);
    void finish(std::uint32_t slot, bool open);
    bool takeOne(bool launching);
    void deliverReady();
    void finishAllClosed();
    std::size_t inFlight() const { return m_active + m_ready.size(); }

    std::uint32_t allocate();
    void link(std::uint32_t slot);
    void unlink(std::uint32_t slot);

    std::span<const ConnectTarget> m_targets;
    std::span<const std::uint16_t> m_ports;
    std::chrono::nanoseconds m_timeout;
    std::size_t m_window;
    const ConnectScanCancellation& m_cancellation;
    const std::function<void(std::size_t, const ProbeOutcome&)>& m_onOutcome;

    UniqueFd m_epoll;
    std::vector<Probe> m_probes;
    std::vector<std::uint32_t> m_free;
    std::uint32_t m_head = noSlot; // earliest deadline; deadlines grow in launch order
    std::uint32_t m_tail = noSlot;
    std::size_t m_active = 0;         // started probes not yet finished
    std::size_t m_holdingSockets = 0; // of those, the ones that own a socket
    // Finished probes whose outcome has not been taken yet. Like the active ones, they
    // count against the window until they are taken.
    std::deque<std::pair<std::size_t, ProbeOutcome>> m_ready;
    // Started probes waiting for resources to try their next address, by slot and generation.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_waiting;
    bool m_freedResources = false;
    // A shortage nothing of ours can end: the scan stops with outOfResources.
    bool m_exhausted = false;
};

// The scan loop. Outcomes are often known as soon as a probe starts (on loopback the
// kernel answers inside connect()), but they are handed out only where the loop waits:
// when the window is full, and once every port has started. So a window of one probes
// strictly in list order, and a window as large as the list starts every probe before
// the first outcome is reported.
ConnectScanEnd ConnectScan::run()
{
    const std::size_t total = m_ports.size();
    if (total == 0)
        return ConnectScanEnd::completed;
    // epoll_create1 fails for want of descriptors or memory only: nothing could be probed.
    if (!setUp())
        return cancelled() ? ConnectScanEnd::cancelled : ConnectScanEnd::outOfResources;

    std::size_t next = 0;
    while (next < total) {
        if (cancelled())
            return ConnectScanEnd::cancelled; // m_probes' destructors close the sockets
        if (m_exhausted)
            return ConnectScanEnd::outOfResources;
        if (launch(next) == Attempt::shortage) {
            // Nothing of ours will free a descriptor or a port: waiting cannot help, and a
            // port that was never probed must not be reported closed.
            if (m_holdingSockets == 0)
                return ConnectScanEnd::outOfResources;
            // Wait for a probe in flight to end, then try the same port again.
            m_freedResources = false;
            while (!m_freedResources && !cancelled() && !m_exhausted) {
                wait();
                deliverReady();
            }
            continue;
        }
        ++next;
        if (inFlight() >= m_window)
            takeOne(true);
    }
    // Every port has started: from here a cancel only ends the unfinished probes.
    while (inFlight() > 0 && !m_exhausted)
        takeOne(false);
    return m_exhausted ? ConnectScanEnd::outOfResources : ConnectScanEnd::completed;
}

// Hands out the next finished outcome, waiting for one if needed. While ports remain to
// be started, a cancel ends the wait at once and nothing is handed out; afterwards it
// ends every unfinished probe as closed.
bool ConnectScan::takeOne(bool launching)
{
    while (m_ready.empty()) {
        if (m_exhausted)
            return false;
        if (cancelled()) {
            if (launching)
                return false;
            finishAllClosed();
            continue;
        }
        wait();
    }
    const auto [portIndex, outcome] = m_ready.front();
    m_ready.pop_front();
    m_onOutcome(portIndex, outcome);
    return true;
}

void ConnectScan::deliverReady()
{
    while (!m_ready.empty()) {
        const auto [portIndex, outcome] = m_ready.front();
        m_ready.pop_front();
        m_onOutcome(portIndex, outcome);
    }
}

void ConnectScan::finishAllClosed()
{
    while (m_head != noSlot)
        finish(m_head, false);
}

bool ConnectScan::setUp()
{
    m_epoll.reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!m_epoll)
        return false;
    if (m_cancellation.wakeFd >= 0) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = wakeMarker;
        // Without the wake-up the scan still sees a cancel at its next deadline check.
        (void)::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, m_cancellation.wakeFd, &event);
    }
    m_probes.resize(m_window);
    m_free.reserve(m_window);
    for (std::uint32_t i = static_cast<std::uint32_t>(m_window); i > 0; --i)
        m_free.push_back(i - 1);
    return true;
}

ConnectScan::Attempt ConnectScan::launch(std::size_t portIndex)
{
    if (m_targets.empty() || m_ports[portIndex] == 0) {
        // No address to try (the caller's list was empty), or port 0, which no TCP
        // connection can reach.
        m_ready.emplace_back(portIndex, ProbeOutcome{});
        return Attempt::finished;
    }
    const std::uint32_t slot = allocate();
    Probe& p = m_probes[slot];
    p.portIndex = portIndex;
    p.targetIndex = 0;
    p.start = Clock::now();
    p.deadline = p.start + m_timeout;
    p.active = true;
    link(slot);
    ++m_active;
    const Attempt result = attempt(slot);
    if (result == Attempt::shortage) {
        // Not started after all: the port is tried again, with a fresh clock, once a
        // probe in flight has ended.
        unlink(slot);
        p.active = false;
        ++p.generation;
        --m_active;
        m_free.push_back(slot);
    }
    return result;
}

// Tries the probe's targets from its current one until a connection is pending or done.
ConnectScan::Attempt ConnectScan::attempt(std::uint32_t slot)
{
    Probe& p = m_probes[slot];
    while (p.targetIndex < m_targets.size()) {
        const ConnectTarget& target = m_targets[p.targetIndex];
        UniqueFd fd(::socket(target.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
                             IPPROTO_TCP));
        if (!fd) {
            if (isResourceShortage(errno))
                return Attempt::shortage;
            ++p.targetIndex;
            continue;
        }
        sockaddr_storage address = target.address;
        setPort(address, portOfProbe(p));
        int rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), target.length);
        // A signal during a non-blocking connect() leaves the handshake running, exactly
        // as EINPROGRESS does.
        if (rc == 0 || errno == EINPROGRESS || errno == EINTR) {
            // On loopback the handshake, or the refusal, has usually happened by the time
            // connect() returns. One poll() then settles the probe, cheaper than a round
            // through epoll; elsewhere it costs one quick call per probe.
            pollfd settled{fd.get(), POLLOUT, 0};
            if (rc != 0 && ::poll(&settled, 1, 0) == 1) {
                if ((settled.revents & POLLERR) || !(settled.revents & POLLOUT)) {
                    ++p.targetIndex;
                    continue;
                }
                rc = 0;
            }
            if (rc == 0) {
                p.fd = std::move(fd);
                ++m_holdingSockets;
                return connected(slot);
            }
            epoll_event event{};
            event.events = EPOLLOUT;
            event.data.u64 = (static_cast<std::uint64_t>(p.generation) << 32) | slot;
            if (::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, fd.get(), &event) != 0) {
                if (isResourceShortage(errno))
                    return Attempt::shortage;
                ++p.targetIndex;
                continue;
            }
            p.fd = std::move(fd);
            ++m_holdingSockets;
            return Attempt::pending;
        }
        if (isResourceShortage(errno))
            return Attempt::shortage;
        // Refused, unreachable, or any other failure: the next address, if there is one.
        ++p.targetIndex;
    }
    finish(slot, false);
    return Attempt::finished;
}

// The handshake completed. On a local address it may have completed with the probe's
// own socket: Linux lets the ephemeral source port equal the destination port, and a SYN
// sent to oneself then "connects" (a self-connect). Nothing listens there.
ConnectScan::Attempt ConnectScan::connected(std::uint32_t slot)
{
    const Probe& p = m_probes[slot];
    sockaddr_storage local{};
    const bool selfConnected = localAddressOf(p.fd.get(), local) &&
                               sameAddress(local, m_targets[p.targetIndex].address) &&
                               portOf(local) == portOfProbe(p);
    finish(slot, !selfConnected);
    return Attempt::finished;
}

void ConnectScan::handleEvent(std::uint32_t slot, std::uint32_t events)
{
    Probe& p = m_probes[slot];
    // A failed handshake leaves an error on the socket, which epoll reports as EPOLLERR;
    // writable without it means connected, so SO_ERROR need not be read.
    if ((events & EPOLLOUT) && !(events & EPOLLERR)) {
        connected(slot);
        return;
    }
    p.fd.reset();
    --m_holdingSockets;
    m_freedResources = true;
    ++p.targetIndex;
    if (attempt(slot) == Attempt::shortage)
        m_waiting.emplace_back(slot, p.generation); // keeps its deadline
}

void ConnectScan::retryWaiting()
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> waiting;
    waiting.swap(m_waiting);
    for (const auto& [slot, generation] : waiting) {
        const Probe& p = m_probes[slot];
        if (!p.active || p.generation != generation || p.fd)
            continue; // ended by its deadline meanwhile
        if (attempt(slot) != Attempt::shortage)
            continue;
        if (m_holdingSockets == 0)
            m_exhausted = true; // nothing in flight will free anything
        else
            m_waiting.emplace_back(slot, generation);
    }
}

void ConnectScan::wait()
{
    constexpr int maxEvents = 256;
    epoll_event events[maxEvents];
    m_freedResources = false;
    int timeoutMs = -1;
    if (m_head != noSlot) {
        const auto left = m_probes[m_head].deadline - Clock::now();
        // Round up, so that a wake-up never comes before the deadline it waits for.
        timeoutMs = left <= Clock::duration::zero()
                        ? 0
                        : static_cast<int>(std::min<std::int64_t>(
                              std::chrono::ceil<std::chrono::milliseconds>(left).count(), 60000));
    }
    if (m_cancellation.wakeFd < 0 && (timeoutMs < 0 || timeoutMs > 50))
        timeoutMs = 50; // no wake-up descriptor: look at the cancel flag now and then
    int n = ::epoll_wait(m_epoll.get(), events, maxEvents, timeoutMs);
    if (n < 0)
        n = 0; // EINTR: the deadlines below are checked all the same
    for (int i = 0; i < n; ++i) {
        const std::uint64_t data = events[i].data.u64;
        if (data == wakeMarker)
            continue; // the caller's loop reads the cancel flag
        const auto slot = static_cast<std::uint32_t>(data & 0xFFFFFFFFu);
        const auto generation = static_cast<std::uint32_t>(data >> 32);
        Probe& p = m_probes[slot];
        // Skip an event whose probe has already ended.
        if (!p.active || p.generation != generation || !p.fd)
            continue;
        handleEvent(slot, events[i].events);
    }
    expireDeadlines(Clock::now());
    if (m_freedResources)
        retryWaiting();
}

void ConnectScan::expireDeadlines(Clock::time_point now)
{
    while (m_head != noSlot && m_probes[m_head].deadline <= now)
        finish(m_head, false);
}

void ConnectScan::finish(std::uint32_t slot, bool open)
{
    Probe& p = m_probes[slot];
    const auto latency = Clock::now() - p.start;
    if (p.fd) {
        // Closing also drops the socket from the epoll set. An accepted connection is
        // closed before anything is written to it.
        p.fd.reset();
        --m_holdingSockets;
        m_freedResources = true;
    }
    unlink(slot);
    p.active = false;
    ++p.generation;
    --m_active;
    m_free.push_back(slot);
    m_ready.emplace_back(
        p.portIndex,
        ProbeOutcome{open, std::chrono::duration_cast<std::chrono::nanoseconds>(latency)});
}

std::uint32_t ConnectScan::allocate()
{
    const std::uint32_t slot = m_free.back();
    m_free.pop_back();
    return slot;
}

void ConnectScan::link(std::uint32_t slot)
{
    Probe& p = m_probes[slot];
    p.previous = m_tail;
    p.next = noSlot;
    if (m_tail != noSlot)
        m_probes[m_tail].next = slot;
    else
        m_head = slot;
    m_tail = slot;
}

void ConnectScan::unlink(std::uint32_t slot)
{
    Probe& p = m_probes[slot];
    if (p.previous != noSlot)
        m_probes[p.previous].next = p.next;
    else
        m_head = p.next;
    if (p.next != noSlot)
        m_probes[p.next].previous = p.previous;
    else
        m_tail = p.previous;
    p.previous = p.next = noSlot;
}

} // namespace

ConnectScanEnd
runConnectScan(std::span<const ConnectTarget> targets, std::span<const std::uint16_t> ports,
               std::chrono::nanoseconds timeout, std::size_t window,
               const ConnectScanCancellation& cancellation,
               const std::function<void(std::size_t, const ProbeOutcome&)>& onOutcome)
{
    ConnectScan scan(targets, ports, timeout, window, cancellation, onOutcome);
    return scan.run();
}

} // namespace wharvel
