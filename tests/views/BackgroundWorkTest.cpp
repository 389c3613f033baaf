// SPDX-License-Identifier: GPL-3.0-or-later
// The views' own background work: the port table sorts and diffs on a worker thread, and the
// icon provider reads desktop entries on one. These tests run those hand-overs under the
// ThreadSanitizer build too (they need no window, only a QApplication).

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/FakeServices.h"
#include "support/QtPrinters.h"
#include "support/QtWait.h"
#include "views/Icons.h"
#include "views/PortTableModel.h"
#include "views/PortTableSort.h"
#include "views/ProcessIconProvider.h"

using namespace std::chrono_literals;

namespace wharvel::test {
namespace {

std::vector<PortInfo> manyPorts(int count)
{
    std::vector<PortInfo> ports;
    for (int i = 0; i < count; ++i) {
        ports.push_back(makePort(1000 + i % 37, "svc" + std::to_string(i % 11),
                                 static_cast<std::uint16_t>(2000 + i)));
    }
    return ports;
}

TEST(PortTableModelThreadsTest, RequestsInQuickSuccessionSettleOnTheNewest)
{
    PortTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::mt19937 random(7);
    std::vector<PortInfo> ports = manyPorts(300);
    std::uint16_t nextPort = 10000;
    const PortTableModel::Column columns[] = {
        PortTableModel::portColumn, PortTableModel::stateColumn, PortTableModel::processColumn};
    for (int round = 0; round < 60; ++round) {
        // Some records go, some come, some change: every kind of plan shows up.
        for (int i = 0; i < 3 && !ports.empty(); ++i)
            ports.erase(ports.begin() + static_cast<long>(random() % ports.size()));
        for (int i = 0; i < 3; ++i)
            ports.push_back(makePort(static_cast<std::int32_t>(random() % 50), "new", nextPort++));
        ports[random() % ports.size()].state = SocketState::closeWait;
        model.setPorts(ports);
        if (round % 7 == 0)
            model.sort(columns[round % 3], round % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        // Now and then let a plan apply; the others are overtaken while in flight.
        if (round % 4 == 0)
            pumpEvents(1ms);
    }
    ASSERT_TRUE(waitUntil([&] { return !model.isUpdating(); }));

    const std::vector<PortInfo> expected = sortPortRows(ports, model.sortOrder());
    EXPECT_EQ(model.sortedPorts(), expected);
    ASSERT_EQ(model.rowCount(), static_cast<int>(expected.size()));
    for (int row = 0; row < model.rowCount(); ++row) {
        ASSERT_EQ(model.index(row, 0).data(PortTableModel::idRole).toString().toStdString(),
                  expected[static_cast<std::size_t>(row)].id());
    }
}

TEST(PortTableModelThreadsTest, AModelDestroyedWithWorkInFlightIsLeftAlone)
{
    int applied = 0;
    for (int i = 0; i < 5; ++i) {
        auto model = std::make_unique<PortTableModel>();
        QObject::connect(model.get(), &PortTableModel::rowsApplied, model.get(),
                         [&] { ++applied; });
        model->setPorts(manyPorts(5000));
        model->sort(PortTableModel::processColumn, Qt::DescendingOrder);
    }
    // A model's worker finishes its job before the model is gone: every plan is on its way
    // to this thread, and finds its model gone.
    ASSERT_TRUE(deliverPostedEvents());
    EXPECT_EQ(applied, 0);
}

QImage solid(const QColor& color, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

QColor centreOf(const QIcon& icon)
{
    const QImage image = icon.pixmap(QSize(40, 40)).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// One set of desktop entries and icon themes for the whole program: the provider is
// process-wide and reads the entries once.
class ProcessIconProviderTest : public testing::Test
{
protected:
    // Done once, by the first test: a failure there fails that test (and the later ones),
    // where a failing SetUpTestSuite would only skip them.
    void SetUp() override
    {
        if (!root) {
            root = std::make_unique<QTemporaryDir>();
            prepare();
            ready = !HasFatalFailure();
        }
        ASSERT_TRUE(ready);
    }

    static void prepare()
    {
        const QString base = root->path();
        const auto write = [](const QString& file, const QByteArray& text) {
            QDir().mkpath(QFileInfo(file).path());
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(text);
        };
        const auto entry = [&](const char* id, const QString& exec, const QString& icon) {
            write(base + QStringLiteral("/data/applications/%1.desktop").arg(QLatin1String(id)),
                  "[Desktop Entry]\nType=Application\nName=X\nExec=" + exec.toUtf8() +
                      "\nIcon=" + icon.toUtf8() + "\n");
        };
        entry("org.example.Themed", themed(), QStringLiteral("org.example.Themed"));
        entry("org.example.Inherited", inherited(), QStringLiteral("org.example.Inherited"));
        entry("org.example.File", file(), base + QStringLiteral("/file-icon.png"));
        entry("org.example.Missing", missing(), QStringLiteral("org.example.NoSuchIcon"));
        const auto image = [&](const QColor& color, int size, const QString& file) {
            QDir().mkpath(QFileInfo(base + file).path());
            ASSERT_TRUE(solid(color, size).save(base + file));
        };
        image(Qt::red, 64, QStringLiteral("/file-icon.png"));

        // A theme that inherits another: each holds one of the icons, at a size of its own.
        write(base + QStringLiteral("/icons/wharveltest/index.theme"),
              "[Icon Theme]\nName=Test\nInherits=wharvelbase\nDirectories=apps/48\n"
              "[apps/48]\nSize=48\nType=Fixed\nContext=Applications\n");
        write(base + QStringLiteral("/icons/wharvelbase/index.theme"),
              "[Icon Theme]\nName=Base\nDirectories=apps/64\n"
              "[apps/64]\nSize=64\nType=Fixed\nContext=Applications\n");
        image(Qt::green, 48, QStringLiteral("/icons/wharveltest/apps/48/org.example.Themed.png"));
        image(Qt::blue, 64, QStringLiteral("/icons/wharvelbase/apps/64/org.example.Inherited.png"));

        qputenv("XDG_DATA_HOME", (base + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_DATA_DIRS", (base + QStringLiteral("/nothing")).toUtf8());
        QIcon::setThemeSearchPaths({base + QStringLiteral("/icons")});
        QIcon::setThemeName(QStringLiteral("wharveltest"));
    }

    static QString themed() { return QStringLiteral("/opt/example/themed"); }
    static QString inherited() { return QStringLiteral("/opt/example/inherited"); }
    static QString file() { return QStringLiteral("/opt/example/file"); }
    static QString missing() { return QStringLiteral("/opt/example/missing"); }
    static QString unlisted() { return QStringLiteral("/opt/example/unlisted"); }

    static inline std::unique_ptr<QTemporaryDir> root; // removed at exit
    static inline bool ready = false;
};

TEST_F(ProcessIconProviderTest, TheThemeResolvesTheNamesThatDesktopEntriesGive)
{
    ProcessIconProvider& provider = ProcessIconProvider::instance();
    const QString paths[] = {themed(), inherited(), file(), missing(), unlisted()};
    const int lookupsBefore = provider.lookupCount();
    for (const QString& path : paths) {
        EXPECT_FALSE(provider.hasIcon(path));
        provider.icon(path);
        provider.icon(path); // asked again while in flight: still one look-up
    }
    EXPECT_EQ(provider.lookupCount(), lookupsBefore + 5);
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(std::begin(paths), std::end(paths),
                           [&](const QString& path) { return provider.hasIcon(path); });
    }));

    const QIcon themedIcon = provider.icon(themed());
    EXPECT_EQ(themedIcon.name(), QStringLiteral("org.example.Themed"));
    EXPECT_EQ(centreOf(themedIcon), QColor(Qt::green));
    // Found through the theme's Inherits line.
    const QIcon inheritedIcon = provider.icon(inherited());
    EXPECT_EQ(inheritedIcon.name(), QStringLiteral("org.example.Inherited"));
    EXPECT_EQ(centreOf(inheritedIcon), QColor(Qt::blue));
    // An entry naming a file gets that file.
    EXPECT_EQ(centreOf(provider.icon(file())), QColor(Qt::red));
    // No icon by that name, or no entry at all: the generic application symbol.
    const QImage generic = symbolIcon(Symbol::application).pixmap(QSize(40, 40)).toImage();
    EXPECT_EQ(provider.icon(missing()).pixmap(QSize(40, 40)).toImage(), generic);
    EXPECT_EQ(provider.icon(unlisted()).pixmap(QSize(40, 40)).toImage(), generic);
    EXPECT_EQ(provider.lookupCount(), lookupsBefore + 5);
}

TEST_F(ProcessIconProviderTest, ApplicationIdsComeFromTheDesktopEntryOfTheExecutable)
{
    ProcessIconProvider& provider = ProcessIconProvider::instance();
    QSignalSpy found(&provider, &ProcessIconProvider::applicationIdFound);
    const int pid = static_cast<int>(getpid());
    provider.requestApplicationId(pid, themed());
    provider.requestApplicationId(pid, unlisted()); // nothing to find: no signal
    provider.requestApplicationId(pid, file());
    // One worker and one hand-over, both in order: the third answer comes after the second.
    ASSERT_TRUE(waitUntil([&] { return found.count() == 2; }));
    EXPECT_EQ(found.at(0).at(0).toInt(), pid);
    EXPECT_EQ(found.at(0).at(1).toString(), themed());
    EXPECT_EQ(found.at(0).at(2).toString(), QStringLiteral("org.example.Themed"));
    EXPECT_EQ(found.at(1).at(1).toString(), file());
    EXPECT_EQ(found.at(1).at(2).toString(), QStringLiteral("org.example.File"));
}

TEST_F(ProcessIconProviderTest, ASandboxIdFromTheGivenLookupComesBeforeTheDesktopEntry)
{
    ProcessIconProvider& provider = ProcessIconProvider::instance();
    const int sandboxed = static_cast<int>(getpid());
    const int plain = sandboxed + 1;
    // Asked on the provider's worker: what it gives is shared, not borrowed from this frame.
    auto asked = std::make_shared<std::atomic<int>>(0);
    provider.setSandboxAppIdLookup([sandboxed, asked](int pid) -> std::optional<std::string> {
        ++*asked;
        if (pid == sandboxed)
            return "org.example.Sandboxed";
        return std::nullopt;
    });
    QSignalSpy found(&provider, &ProcessIconProvider::applicationIdFound);
    provider.requestApplicationId(sandboxed, themed());
    provider.requestApplicationId(plain, themed());
    provider.requestApplicationId(plain, unlisted());    // neither a sandbox nor an entry
    provider.requestApplicationId(sandboxed, QString()); // no executable, still sandboxed
    ASSERT_TRUE(waitUntil([&] { return found.count() == 3 && asked->load() == 4; }));
    provider.setSandboxAppIdLookup({});

    EXPECT_EQ(found.at(0).at(0).toInt(), sandboxed);
    EXPECT_EQ(found.at(0).at(2).toString(), QStringLiteral("org.example.Sandboxed"));
    EXPECT_EQ(found.at(1).at(0).toInt(), plain);
    EXPECT_EQ(found.at(1).at(2).toString(), QStringLiteral("org.example.Themed"));
    EXPECT_EQ(found.at(2).at(0).toInt(), sandboxed);
    EXPECT_EQ(found.at(2).at(2).toString(), QStringLiteral("org.example.Sandboxed"));
}

} // namespace
} // namespace wharvel::test
