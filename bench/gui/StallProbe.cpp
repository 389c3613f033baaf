// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the real main window over the real services while a workload holds tens of
// thousands of sockets, and measures how long the GUI thread is ever away from its event
// loop: a 1 ms precise timer records the gap between its ticks. Prints the longest stall,
// percentiles, the number of refreshes and the process's resident memory.
//
// A virtual machine's processors can stop for tens of milliseconds while the host runs
// something else, and the guest cannot see it as steal time. One witness thread per processor,
// pinned to it at real-time priority when allowed, sleeps 1 ms at a time and records when it
// woke late; where every processor's witness was late at once, nothing in the machine ran.
// The probe reports its stalls both whole and without those machine pauses.
//
//   gui_stall_probe [--sockets N] [--processes N] [--seconds S] [--churn N]
//
// Uses the display in DISPLAY when there is one, the offscreen platform otherwise. The
// preferences live in a temporary folder (refresh interval 1 s).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "Workload.h"
#include "app/MainWindow.h"
#include "app/WharvelApp.h"
#include "services/HostnameResolver.h"
#include "services/PortScanner.h"
#include "services/ProcessManager.h"
#include "services/ProcessReader.h"
#include "services/RemoteScanner.h"
#include "settings/Preferences.h"
#include "viewmodels/LocalPortsViewModel.h"
#include "views/Icons.h"
#include "views/LocalPortsView.h"
#include "views/PortTableModel.h"
#include "views/PortTableView.h"

namespace {

// CPU time this thread has used, in microseconds.
qint64 threadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

qint64 monotonicUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

struct Interval
{
    qint64 begin;
    qint64 end;
};

// Sleeps 1 ms at a time on one processor and keeps every wake-up later than 3 ms.
class Witness
{
public:
    explicit Witness(int cpu) : thread_([this, cpu] { run(cpu); }) {}
    ~Witness() { stop(); }

    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    const std::vector<Interval>& pauses() const { return pauses_; }
    bool realTime() const { return realTime_; }

private:
    void run(int cpu)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        pthread_setaffinity_np(pthread_self(), sizeof set, &set);
        sched_param param{};
        param.sched_priority = 1;
        realTime_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
        pauses_.reserve(4096);
        qint64 last = monotonicUs();
        while (!stop_) {
            const timespec oneMs{0, 1'000'000};
            clock_nanosleep(CLOCK_MONOTONIC, 0, &oneMs, nullptr);
            const qint64 now = monotonicUs();
            // The 1 ms asked for is not a pause; the rest of a late wake-up is.
            if (now - last > 3000 && pauses_.size() < pauses_.capacity())
                pauses_.push_back({last + 1000, now});
            last = now;
        }
    }

    std::atomic<bool> stop_ = false;
    bool realTime_ = false;
    std::vector<Interval> pauses_;
    std::thread thread_;
};

// The stretches in which every list has an interval: every processor was paused at once.
std::vector<Interval> commonPauses(const std::vector<const std::vector<Interval>*>& lists)
{
    if (lists.empty())
        return {};
    std::vector<Interval> common = *lists.front();
    for (std::size_t k = 1; k < lists.size(); ++k) {
        std::vector<Interval> next;
        std::size_t i = 0, j = 0;
        const auto& other = *lists[k];
        while (i < common.size() && j < other.size()) {
            const qint64 begin = std::max(common[i].begin, other[j].begin);
            const qint64 end = std::min(common[i].end, other[j].end);
            if (begin < end)
                next.push_back({begin, end});
            (common[i].end < other[j].end) ? ++i : ++j;
        }
        common = std::move(next);
    }
    return common;
}

qint64 overlapUs(const std::vector<Interval>& pauses, qint64 begin, qint64 end)
{
    qint64 total = 0;
    for (const Interval& p : pauses)
        total += std::max<qint64>(0, std::min(end, p.end) - std::max(begin, p.begin));
    return total;
}

long statusKiB(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Opens and closes loopback connections in this process so that successive scans differ.
void churn(std::atomic<bool>& stop, int perSecond)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        listen(listener, 1024) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("churn listener");
        return;
    }
    std::vector<int> open;
    while (!stop.load()) {
        for (int i = 0; i < perSecond / 10; ++i) {
            const int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (c >= 0 && connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
                open.push_back(c);
            else if (c >= 0)
                close(c);
            const int a = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (a >= 0)
                open.push_back(a);
        }
        // Keep about one second's worth open; close the oldest.
        while (open.size() > static_cast<std::size_t>(2 * perSecond)) {
            close(open.front());
            open.erase(open.begin());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (int fd : open)
        close(fd);
    close(listener);
}

} // namespace

int main(int argc, char** argv)
{
    std::size_t sockets = 50000;
    std::size_t processes = 50;
    int seconds = 30;
    int churnPerSecond = 500;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const long value = std::strtol(argv[i + 1], nullptr, 10);
        if (flag == "--sockets")
            sockets = static_cast<std::size_t>(value);
        else if (flag == "--processes")
            processes = static_cast<std::size_t>(value);
        else if (flag == "--seconds")
            seconds = static_cast<int>(value);
        else if (flag == "--churn")
            churnPerSecond = static_cast<int>(value);
    }
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // Forks its children before any thread exists.
    wharvel::bench::Workload workload(sockets, processes);
    std::fprintf(stderr, "workload ready: %zu sockets in %zu processes\n", sockets,
                 workload.pids().size());

    QApplication app(argc, argv);
    QTemporaryDir config;
    wharvel::configureIconTheme();
    auto preferences =
        std::make_shared<wharvel::Preferences>(config.filePath(QStringLiteral("wharvel.ini")));
    preferences->setRefreshInterval(1.0);
    auto manager = std::make_shared<wharvel::ProcessManager>();
    wharvel::AppServices services;
    services.portScanner = std::make_shared<wharvel::PortScanner>();
    services.processManager = manager;
    services.statsReader = manager;
    services.processReader = std::make_shared<wharvel::ProcessReader>();
    services.remoteScanner = std::make_shared<wharvel::RemoteScanner>();
    services.makeHostnameResolver = [] { return std::make_shared<wharvel::HostnameResolver>(); };
    wharvel::WharvelApp wharvelApp(std::move(services), preferences);
    auto* vm = wharvelApp.context().localPorts;

    std::atomic<bool> stopChurn = false;
    std::thread churner([&] { churn(stopChurn, churnPerSecond); });

    int refreshes = 0;
    QObject::connect(vm, &wharvel::LocalPortsViewModel::refreshFinished, &app,
                     [&] { ++refreshes; });

    // Gaps are counted from the first applied scan on: window creation and the first paint
    // (fonts, icon theme) are start-up, reported separately.
    QElapsedTimer sinceShown;
    qint64 firstScanUs = -1;
    qint64 startupMaxUs = 0;
    QObject::connect(vm, &wharvel::LocalPortsViewModel::filteredPortsChanged, &app, [&] {
        if (firstScanUs < 0)
            firstScanUs = sinceShown.nsecsElapsed() / 1000;
    });
    struct Gap
    {
        qint64 wallUs;
        qint64 endUs;
        qint64 cpuUs; // the GUI thread's own CPU time within the gap
        qint64 monotonicEndUs;
        bool operator<(const Gap& other) const { return wallUs < other.wallUs; }
    };
    std::vector<Gap> worst;
    std::vector<qint64> gapsUs;
    gapsUs.reserve(static_cast<std::size_t>(seconds) * 1100);
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    qint64 last = 0;
    // The GUI thread's own CPU time within each gap separates work done on it from time it
    // merely waited for a processor on this shared machine.
    qint64 lastCpu = threadCpuUs();
    qint64 maxBusyUs = 0;
    std::vector<qint64> busyUs;
    QObject::connect(&probe, &QTimer::timeout, &app, [&] {
        const qint64 now = sinceShown.nsecsElapsed() / 1000;
        const qint64 cpu = threadCpuUs();
        if (firstScanUs >= 0 && last >= firstScanUs) {
            maxBusyUs = std::max(maxBusyUs, cpu - lastCpu);
            busyUs.push_back(cpu - lastCpu);
        }
        if (firstScanUs < 0 || last < firstScanUs)
            startupMaxUs = std::max(startupMaxUs, now - last);
        else {
            gapsUs.push_back(now - last);
            worst.push_back({now - last, now, cpu - lastCpu, monotonicUs()});
        }
        lastCpu = cpu;
        last = now;
    });

    std::vector<std::unique_ptr<Witness>> witnesses;
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed))
                witnesses.push_back(std::make_unique<Witness>(cpu));
    }

    wharvel::MainWindow* window = wharvelApp.newWindow();
    window->show();
    sinceShown.start();
    probe.start();

    // The user's moves while the list is large: grouped view, back, sort by process, search.
    const int ms = seconds * 1000;
    QTimer::singleShot(ms * 3 / 10, &app, [&] { vm->setGroupedView(true); });
    QTimer::singleShot(ms * 5 / 10, &app, [&] {
        vm->setGroupedView(false);
        // The screen's table, found by the object name it gives it, as a user's tools would.
        if (auto* screen = window->localPortsView())
            if (auto* table =
                    screen->findChild<wharvel::PortTableView*>(QStringLiteral("portTableView")))
                table->model()->sort(wharvel::PortTableModel::processColumn, Qt::AscendingOrder);
    });
    QTimer::singleShot(ms * 7 / 10, &app, [&] { vm->setSearchText(QStringLiteral("12")); });
    QTimer::singleShot(ms * 8 / 10, &app, [&] { vm->setSearchText(QString()); });
    QTimer::singleShot(ms, &app, &QApplication::quit);
    app.exec();
    probe.stop();
    stopChurn = true;
    churner.join();

    std::vector<qint64> sorted = gapsUs;
    std::sort(sorted.begin(), sorted.end());
    auto pct = [&](double p) {
        return sorted.empty() ? 0
                              : sorted[std::min(sorted.size() - 1,
                                                static_cast<std::size_t>(p * sorted.size()))];
    };
    std::printf("sockets listed at the end: %lld\n", static_cast<long long>(vm->openPortCount()));
    std::printf("refreshes: %d in %d s\n", refreshes, seconds);
    std::printf("probe ticks: %zu\n", gapsUs.size());
    std::printf("gap between 1 ms ticks (ms): median %.2f  p99 %.2f  p99.9 %.2f  max %.2f\n",
                pct(0.5) / 1000.0, pct(0.99) / 1000.0, pct(0.999) / 1000.0,
                (sorted.empty() ? 0 : sorted.back()) / 1000.0);
    std::printf("longest GUI-thread stall (max gap - 1 ms): %.2f ms\n",
                (sorted.empty() ? 0 : sorted.back() - 1000) / 1000.0);
    std::printf("start-up (window shown until the first scan is applied, incl. that apply): %.0f "
                "ms, longest gap %.2f ms\n",
                firstScanUs / 1000.0, startupMaxUs / 1000.0);
    std::sort(busyUs.begin(), busyUs.end());
    std::printf("GUI-thread CPU time within one gap (ms): p99 %.2f  p99.9 %.2f  max %.2f\n",
                busyUs.empty() ? 0 : busyUs[busyUs.size() * 99 / 100] / 1000.0,
                busyUs.empty() ? 0 : busyUs[busyUs.size() * 999 / 1000] / 1000.0,
                maxBusyUs / 1000.0);
    std::vector<const std::vector<Interval>*> lists;
    bool allRealTime = !witnesses.empty();
    for (auto& w : witnesses) {
        w->stop();
        lists.push_back(&w->pauses());
        allRealTime = allRealTime && w->realTime();
    }
    const std::vector<Interval> machinePauses = commonPauses(lists);
    qint64 longestMachinePause = 0;
    for (const Interval& p : machinePauses)
        longestMachinePause = std::max(longestMachinePause, p.end - p.begin);
    qint64 longestOwnUs = 0;
    for (const Gap& g : worst)
        longestOwnUs =
            std::max(longestOwnUs, g.wallUs - overlapUs(machinePauses, g.monotonicEndUs - g.wallUs,
                                                        g.monotonicEndUs));
    std::sort(worst.rbegin(), worst.rend());
    std::printf("five longest gaps (ms, at s after showing, GUI-thread CPU ms in it, machine "
                "paused ms in it):");
    for (std::size_t i = 0; i < std::min<std::size_t>(5, worst.size()); ++i)
        std::printf("  %.1f@%.2f(cpu %.1f, paused %.1f)", worst[i].wallUs / 1000.0,
                    worst[i].endUs / 1e6, worst[i].cpuUs / 1000.0,
                    overlapUs(machinePauses, worst[i].monotonicEndUs - worst[i].wallUs,
                              worst[i].monotonicEndUs) /
                        1000.0);
    std::printf("\n");
    std::printf("machine pauses (every processor's witness late at once%s): %zu, longest %.2f ms\n",
                allRealTime ? ", witnesses at real-time priority" : ", witnesses NOT real-time",
                machinePauses.size(), longestMachinePause / 1000.0);
    std::printf("longest GUI-thread stall without machine pauses: %.2f ms\n",
                std::max<qint64>(0, longestOwnUs - 1000) / 1000.0);
    std::printf("resident memory: now %.1f MiB, peak %.1f MiB\n", statusKiB("VmRSS") / 1024.0,
                statusKiB("VmHWM") / 1024.0);
    std::fflush(stdout);
    // Quitting closed the window, which deletes itself.
    return 0;
}
