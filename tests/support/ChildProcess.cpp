// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ChildProcess.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <stdexcept>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace wharvel::test {

namespace {

// Sent by caughtSignalsByNow(): numbered above every signal a quit sends, and harmless.
constexpr int markerSignal = SIGWINCH;
constexpr char markerReport = '.';

int g_reportFd = -1;

void recordSignal(int signal)
{
    const char byte = signal == SIGTERM ? 'T' : markerReport;
    [[maybe_unused]] ssize_t n = ::write(g_reportFd, &byte, 1);
}

// Runs in the forked child.
int childMain(ChildProcess::OnTerm onTerm, ChildProcess::Then then, std::optional<uid_t> uid,
              const ChildProcess::SetUp& setUp, int reportFd)
{
    g_reportFd = reportFd;
    struct sigaction action
    {};
    // Neither handler interrupts the other: the marker's report then always comes after
    // the report of a SIGTERM that arrived first.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, markerSignal);
    action.sa_flags = SA_RESTART;
    action.sa_handler = recordSignal;
    ::sigaction(markerSignal, &action, nullptr);
    if (onTerm == ChildProcess::OnTerm::ignore)
        action.sa_handler = SIG_IGN;
    else if (onTerm == ChildProcess::OnTerm::exit)
        action.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &action, nullptr);
    if (uid) {
        if (::setgid(*uid) != 0 || ::setuid(*uid) != 0)
            return 90;
    }
    std::string report;
    if (setUp) {
        try {
            report = setUp();
        } catch (...) {
            return 92;
        }
    }
    const auto length = static_cast<std::uint32_t>(report.size());
    std::string ready(1, 'R');
    ready.append(reinterpret_cast<const char*>(&length), sizeof length);
    ready += report;
    if (!writeAll(reportFd, ready))
        return 91;
    if (then == ChildProcess::Then::exitAtOnce)
        return 0;
    if (then == ChildProcess::Then::spin) {
        volatile unsigned long spin = 0;
        for (;;)
            spin = spin + 1;
    }
    for (;;)
        ::pause();
}

} // namespace

ChildProcess::ChildProcess(OnTerm onTerm, Then then, std::optional<uid_t> uid, const SetUp& setUp)
    : m_child([&](int reportFd) { return childMain(onTerm, then, uid, setUp, reportFd); })
{
    char ready = 0;
    std::uint32_t length = 0;
    if (!m_child.receive(&ready, 1) || ready != 'R' || !m_child.receive(&length, sizeof length))
        throw std::runtime_error("the child did not start");
    m_setUpReport.resize(length);
    if (length > 0 && !m_child.receive(m_setUpReport.data(), length))
        throw std::runtime_error("the child's set-up report broke off");
}

void ChildProcess::collect()
{
    m_reports += m_child.receiveAvailable();
}

std::string ChildProcess::caughtSignals()
{
    const std::lock_guard lock(m_mutex);
    collect();
    std::string caught = m_reports;
    std::erase(caught, markerReport);
    return caught;
}

std::string ChildProcess::caughtSignalsByNow()
{
    {
        const std::lock_guard lock(m_mutex);
        collect();
        const auto markersBefore = std::count(m_reports.begin(), m_reports.end(), markerReport);
        if (m_child.signal(markerSignal)) {
            while (std::count(m_reports.begin(), m_reports.end(), markerReport) == markersBefore &&
                   m_child.alive()) {
                if (!m_child.waitForReportOrExit())
                    throw std::runtime_error("the child never reported the marker signal");
                collect();
            }
        }
        collect();
    }
    return caughtSignals();
}

bool ChildProcess::waitForCaught(const std::string& signals, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (caughtSignals().find(signals) != std::string::npos)
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!m_child.alive() || left.count() <= 0 || !m_child.waitForReportOrExit(left))
            return caughtSignals().find(signals) != std::string::npos;
    }
}

ChildProcess::SetUp startSecondThread()
{
    return [] {
        static std::atomic<pid_t> threadId = 0;
        std::thread([] {
            // Signals go to the first thread, whose handlers report them in order.
            sigset_t all;
            sigfillset(&all);
            ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
            threadId = static_cast<pid_t>(::syscall(SYS_gettid));
            threadId.notify_one();
            for (;;)
                ::pause();
        }).detach();
        threadId.wait(0);
        return std::to_string(threadId.load());
    };
}

} // namespace wharvel::test
