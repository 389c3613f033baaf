// SPDX-License-Identifier: GPL-3.0-or-later
// The GUI thread's cost of one refresh of the inspector's throughput chart: a new series of
// five minutes at a 2 s refresh (150 samples) handed over, and the widget painted.
// Prints the median and the worst of the runs in milliseconds. Offscreen by default.
//
//   chart_paint_probe [RUNS]            (default 500)
#include <QApplication>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "views/ThroughputChart.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;

    wharvel::ThroughputChart chart;
    chart.resize(360, 110);
    // Painted into an image of the widget's size, as the raster backing store would be:
    // an offscreen window that is never exposed would skip its paint events.
    QImage target(chart.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> costs;
    costs.reserve(static_cast<std::size_t>(runs));
    for (int run = 0; run < runs; ++run) {
        std::vector<wharvel::ThroughputChart::Sample> samples;
        for (int i = 0; i < 150; ++i) {
            const double wave = (i * 37 + run * 11) % 100;
            samples.push_back({std::chrono::seconds(2 * (i + run)), wave * 1024.0, wave * 300.0});
        }
        // The thread's CPU time: on a shared machine the wall clock also counts the time other
        // programs had the core.
        timespec before{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        chart.setSamples(std::move(samples));
        target.fill(Qt::transparent);
        chart.render(&target);
        timespec after{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        costs.push_back(static_cast<double>(after.tv_sec - before.tv_sec) * 1e3 +
                        static_cast<double>(after.tv_nsec - before.tv_nsec) / 1e6);
    }
    std::sort(costs.begin(), costs.end());
    std::printf(
        "chart refresh CPU time (setSamples + paint, 150 samples, 360x110): median %.3f ms, "
        "p99 %.3f ms, worst %.3f ms over %d runs\n",
        costs[costs.size() / 2], costs[costs.size() * 99 / 100], costs.back(), runs);
    return 0;
}
