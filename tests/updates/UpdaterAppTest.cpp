// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include <gtest/gtest.h>

#include "UpdaterTestSupport.h"
#include "app/MainWindow.h"
#include "app/SettingsDialog.h"
#include "app/WharvelApp.h"
#include "concurrency/BackgroundExecutor.h"
#include "services/PortScanner.h"
#include "services/ProcessManager.h"
#include "services/RemoteScanner.h"
#include "settings/Preferences.h"
#include "updates/UpdateFeed.h"
#include "updates/UpdateSettingsViewModel.h"
#include "updates/UpdateVerification.h"
#include "updates/Updater.h"
#include "updates/widgets/UpdaterController.h"
#include "updates/widgets/UpdatesSettingsTab.h"

namespace wharvel {
namespace {

using namespace std::chrono_literals;

AppServices services()
{
    return systemServices();
}

class UpdaterAppTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // The window's models start background work whose continuations need the window; let
    // it finish before the window goes.
    static void settle()
    {
        backgroundExecutor().waitForIdle();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<WharvelApp> makeApp(bool withUpdater)
    {
        auto preferences =
            std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("wharvel.ini")));
        AppServices s = services();
        if (withUpdater) {
            s.makeUpdaterController = [this, preferences](UpdaterDelegate& delegate,
                                                          QObject* parent) {
                ++m_controllersMade;
                UpdaterConfiguration c = UpdaterConfiguration::fromBuild();
                c.preferences = preferences;
                c.downloadDirectory = m_dir.filePath(QStringLiteral("downloads"));
                c.firstCheckDelay = 1h; // nothing reaches the network in this test
                return new UpdaterController(true, delegate, std::move(c), parent);
            };
        }
        return std::make_unique<WharvelApp>(std::move(s), std::move(preferences));
    }

    QTemporaryDir m_dir;
    int m_controllersMade = 0;
};

TEST_F(UpdaterAppTest, StartsTheUpdaterAndAddsTheMenuItemAndTheTab)
{
    auto app = makeApp(true);
    ASSERT_EQ(m_controllersMade, 1);
    ASSERT_TRUE(app->updater());
    EXPECT_TRUE(app->updater()->canCheckForUpdates()); // started at once
    EXPECT_TRUE(app->updater()->feedUrlString().endsWith(u"/appcast.xml"));
    EXPECT_TRUE(app->updater()->feedUrlString().startsWith(u"https://"));

    std::unique_ptr<MainWindow> window(app->newWindow());
    const QList<QAction*> help = window->helpMenu()->actions();
    const qsizetype about = help.indexOf(window->aboutAction());
    ASSERT_GE(about, 0);
    ASSERT_LT(about + 1, help.size());
    QAction* check = help[about + 1];
    EXPECT_EQ(check->text(), QStringLiteral("Check for Updates\u2026"));
    EXPECT_FALSE(check->isEnabled()); // until the updater's first value arrives
    EXPECT_TRUE(test::waitUntil([&] { return check->isEnabled(); }));

    app->showSettings();
    QTabWidget* tabs = app->settingsDialog()->tabs();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), u"General");
    EXPECT_EQ(tabs->tabText(1), u"Updates");
    auto* updatesTab = qobject_cast<UpdatesSettingsTab*>(tabs->widget(1));
    ASSERT_TRUE(updatesTab);
    EXPECT_EQ(&updatesTab->settings().updater(), app->updater());
    app->settingsDialog()->hide();
    settle();
}

TEST_F(UpdaterAppTest, WithoutAnUpdaterThereIsNoItemAndNoTab)
{
    auto app = makeApp(false);
    EXPECT_FALSE(app->updater());
    std::unique_ptr<MainWindow> window(app->newWindow());
    for (QAction* action : window->helpMenu()->actions())
        EXPECT_NE(action->text(), QStringLiteral("Check for Updates\u2026"));
    app->showSettings();
    EXPECT_EQ(app->settingsDialog()->tabs()->count(), 1);
    app->settingsDialog()->hide();
    settle();
}

// The application's own build of the updater (the tests above and this one link it, not the
// tests' build): plain HTTP is refused even to a loopback address, for the feed, for
// packages and as the target of a redirect, so a hostile feed cannot make the application
// send requests to local HTTP services.
TEST(ApplicationUpdaterBuild, RefusesPlainHttpEvenToLoopback)
{
    EXPECT_FALSE(acceptsLoopbackHttp());
    for (const char* refused : {"http://127.0.0.1:8080/appcast.xml", "http://127.5.6.7/a",
                                "http://[::1]:1/a", "http://localhost/a"})
        EXPECT_FALSE(isAllowedUpdateUrl(QUrl(QLatin1String(refused)))) << refused;
    EXPECT_TRUE(isAllowedUpdateUrl(QUrl(QStringLiteral("https://wharvel.app/appcast.xml"))));

    UpdateFeed feed;
    UpdateItem item;
    item.version = QStringLiteral("99.0");
    UpdateEnclosure package;
    package.url = QUrl(QStringLiteral("http://127.0.0.1:8080/wharvel.deb"));
    package.length = 10;
    package.type = QString::fromUtf16(debianPackageType);
    package.sha256 = QByteArray(32, 'x');
    item.enclosures = {package};
    feed.items = {item};
    EXPECT_FALSE(chooseUpdate(feed, QStringLiteral("1.0"), package.type, u"x86_64"));

    // A whole check against a loopback server: refused before any request is sent.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test::HttpTestServer server;
    ASSERT_TRUE(server.listen());
    test::SigningKey key;
    test::serveSignedFeed(server, test::feedXml({}), key);
    test::TestDelegate delegate(server.url(QStringLiteral("/appcast.xml")).toString());
    test::RecordingDriver::Log log;
    UpdaterConfiguration c;
    c.currentVersion = QStringLiteral("1.0");
    c.publicKey = key.publicKey;
    c.preferences = std::make_shared<Preferences>(dir.filePath(QStringLiteral("settings.ini")));
    c.firstCheckDelay = 1h;
    Updater updater(delegate, std::make_unique<test::RecordingDriver>(log), c);
    updater.start();
    updater.checkForUpdates();
    ASSERT_TRUE(test::waitUntil([&] { return !log.errors.isEmpty(); }));
    EXPECT_TRUE(log.errors[0].contains(u"is not allowed")) << log.errors[0].toStdString();
    // The check is over and nothing is scheduled: no request can follow.
    EXPECT_TRUE(updater.canCheckForUpdates());
    EXPECT_FALSE(updater.nextCheckDelay());
    EXPECT_EQ(server.totalHits(), 0);
}

} // namespace
} // namespace wharvel
