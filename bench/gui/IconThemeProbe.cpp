// SPDX-License-Identifier: GPL-3.0-or-later
// What an application icon costs the GUI thread now that the icon theme resolves it there:
// for each icon name, QIcon::hasThemeIcon + QIcon::fromTheme (what ProcessIconProvider does
// when a look-up arrives), then the first paint at 16 and 40 pixels (the table row and the
// inspector), when Qt reads and draws the file. Thread CPU time and wall time per name.
//
//   icon_theme_probe [names...]
//
// Without names: the application icons of the configured theme (its 48 px "apps" folder, at
// most 60), plus ten names no theme has. Offscreen platform; theme as the application sets it.
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <time.h>

#include "views/Icons.h"

namespace {

double nowUs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

void report(const char* what, std::vector<double> us)
{
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    double total = 0;
    for (double u : us)
        total += u;
    std::printf("%-36s median %7.0f us  p90 %7.0f us  max %7.0f us  total %6.1f ms\n", what,
                us[us.size() / 2], us[us.size() * 9 / 10], us.back(), total / 1000);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    wharvel::configureIconTheme();

    QStringList names;
    for (int i = 1; i < argc; ++i)
        names << QString::fromLocal8Bit(argv[i]);
    if (names.isEmpty()) {
        for (const QString& base : QIcon::themeSearchPaths()) {
            const QDir apps(base + QLatin1Char('/') + QIcon::themeName() +
                            QStringLiteral("/apps/48"));
            for (QString file : apps.entryList(QDir::Files).mid(0, 60)) {
                file.truncate(file.lastIndexOf(QLatin1Char('.')));
                names << file;
            }
            if (!names.isEmpty())
                break;
        }
        for (int i = 0; i < 10; ++i)
            names << QStringLiteral("org.example.NoSuchIcon%1").arg(i);
    }
    std::printf("theme %s, %lld names\n", qPrintable(QIcon::themeName()),
                static_cast<long long>(names.size()));

    std::vector<double> resolveCpu, resolveWall, paintCpu, paintWall;
    QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
    for (const QString& name : names) {
        double cpu = nowUs(CLOCK_THREAD_CPUTIME_ID);
        double wall = nowUs(CLOCK_MONOTONIC);
        QIcon icon;
        if (QIcon::hasThemeIcon(name))
            icon = QIcon::fromTheme(name);
        resolveCpu.push_back(nowUs(CLOCK_THREAD_CPUTIME_ID) - cpu);
        resolveWall.push_back(nowUs(CLOCK_MONOTONIC) - wall);
        if (icon.isNull())
            continue;
        cpu = nowUs(CLOCK_THREAD_CPUTIME_ID);
        wall = nowUs(CLOCK_MONOTONIC);
        QPainter painter(&canvas);
        icon.paint(&painter, QRect(0, 0, 16, 16));
        icon.paint(&painter, QRect(0, 0, 40, 40));
        paintCpu.push_back(nowUs(CLOCK_THREAD_CPUTIME_ID) - cpu);
        paintWall.push_back(nowUs(CLOCK_MONOTONIC) - wall);
    }
    report("resolve the name (CPU)", resolveCpu);
    report("resolve the name (wall)", resolveWall);
    report("first paint, 16 + 40 px (CPU)", paintCpu);
    report("first paint, 16 + 40 px (wall)", paintWall);
    return 0;
}
