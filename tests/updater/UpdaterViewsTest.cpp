#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include <gtest/gtest.h>

#include "HttpTestServer.h"
#include "UpdaterTestSupport.h"
#include "app/CheckForUpdatesView.h"
#include "app/CheckForUpdatesViewModel.h"
#include "app/UpdateOfferDialog.h"
#include "app/UpdateSettingsViewModel.h"
#include "app/Updater.h"
#include "app/UpdaterDelegate.h"
#include "app/UpdatesSettingsTab.h"

namespace wharvel {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

class UpdaterViewsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_server.listen());
        HttpTestServer::Route feed;
        feed.body = test::feedXml({});
        feed.delayMs = 200;
        m_server.setRoute(QStringLiteral("/appcast.xml"), feed);
        m_delegate.setUrl(m_server.url(QStringLiteral("/appcast.xml")).toString());
    }

    std::unique_ptr<Updater> makeUpdater(bool start = true)
    {
        UpdaterConfiguration c;
        c.currentVersion = QStringLiteral("1.0");
        c.settingsPath = m_dir.filePath(QStringLiteral("settings.ini"));
        c.downloadDirectory = m_dir.filePath(QStringLiteral("downloads"));
        c.firstCheckDelay = 1h;
        auto updater = std::make_unique<Updater>(
            m_delegate, std::make_unique<test::RecordingDriver>(m_log), std::move(c));
        if (start)
            updater->start();
        return updater;
    }

    using HttpTestServer = test::HttpTestServer;
    QTemporaryDir m_dir;
    HttpTestServer m_server;
    test::TestDelegate m_delegate{QString()};
    test::RecordingDriver::Log m_log;
};

TEST_F(UpdaterViewsTest, MenuItemFollowsTheUpdater)
{
    auto updater = makeUpdater(false);
    CheckForUpdatesView view(*updater);
    QAction* action = view.action();
    EXPECT_EQ(action->text(), QStringLiteral("Check for Updates\u2026"));
    EXPECT_FALSE(action->isEnabled());

    updater->start();
    // Values reach the view model through the event loop, never synchronously.
    EXPECT_FALSE(action->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return action->isEnabled(); }));

    action->trigger();
    ASSERT_TRUE(waitUntil([&] { return !action->isEnabled(); }));
    ASSERT_TRUE(waitUntil([&] { return m_log.upToDate == 1 && action->isEnabled(); }));
    EXPECT_EQ(m_server.hits(QStringLiteral("/appcast.xml")), 1);
}

TEST_F(UpdaterViewsTest, MenuItemIsEnabledAgainAfterAnUnreachableFeed)
{
    HttpTestServer closed;
    ASSERT_TRUE(closed.listen());
    m_delegate.setUrl(closed.url(QStringLiteral("/appcast.xml")).toString());
    closed.close();
    auto updater = makeUpdater();
    CheckForUpdatesView view(*updater);
    ASSERT_TRUE(waitUntil([&] { return view.action()->isEnabled(); }));
    view.action()->trigger();
    ASSERT_TRUE(waitUntil([&] { return m_log.errors.size() == 1 && view.action()->isEnabled(); }));
}

TEST_F(UpdaterViewsTest, ViewModelDeliversTheInitialValueFirstThenEachChange)
{
    auto updater = makeUpdater();
    CheckForUpdatesViewModel viewModel(*updater);
    QSignalSpy spy(&viewModel, &CheckForUpdatesViewModel::canCheckForUpdatesChanged);
    updater->checkForUpdates(); // true at creation, then false, then true again
    ASSERT_TRUE(waitUntil([&] { return m_log.upToDate == 1; }));
    ASSERT_TRUE(waitUntil([&] { return spy.size() == 3; }));
    EXPECT_TRUE(spy[0][0].toBool());
    EXPECT_FALSE(spy[1][0].toBool());
    EXPECT_TRUE(spy[2][0].toBool());
    EXPECT_TRUE(viewModel.canCheckForUpdates());
}

TEST_F(UpdaterViewsTest, SettingsViewModelWritesEveryAssignmentAndNotifiesOnlyChanges)
{
    auto updater = makeUpdater();
    updater->setAutomaticallyChecksForUpdates(true);
    updater->setAutomaticallyDownloadsUpdates(true);
    UpdateSettingsViewModel settings(*updater);
    EXPECT_TRUE(settings.automaticallyChecksForUpdates());
    EXPECT_TRUE(settings.automaticallyDownloadsUpdates());
    QSignalSpy checks(&settings, &UpdateSettingsViewModel::automaticallyChecksForUpdatesChanged);
    QSignalSpy downloads(&settings, &UpdateSettingsViewModel::automaticallyDownloadsUpdatesChanged);

    // The view model does not watch the updater; assigning the value it already holds
    // still reaches the updater, and tells nobody.
    updater->setAutomaticallyChecksForUpdates(false);
    updater->setAutomaticallyDownloadsUpdates(false);
    settings.setAutomaticallyChecksForUpdates(true);
    settings.setAutomaticallyDownloadsUpdates(true);
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());
    EXPECT_TRUE(updater->automaticallyDownloadsUpdates());
    EXPECT_EQ(checks.size(), 0);
    EXPECT_EQ(downloads.size(), 0);

    // The two flags are independent.
    settings.setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(updater->automaticallyChecksForUpdates());
    EXPECT_TRUE(updater->automaticallyDownloadsUpdates());
    EXPECT_FALSE(updater->nextCheckDelay()); // the updater no longer checks by itself
    ASSERT_EQ(checks.size(), 1);
    EXPECT_FALSE(checks[0][0].toBool());
    EXPECT_EQ(downloads.size(), 0);
}

TEST_F(UpdaterViewsTest, UpdatesTabShowsTwoSwitchesBoundToTheUpdater)
{
    auto updater = makeUpdater();
    updater->setAutomaticallyChecksForUpdates(true);
    {
        UpdatesSettingsTab tab(*updater);
        tab.show();
        auto* section = tab.findChild<QGroupBox*>();
        ASSERT_TRUE(section);
        EXPECT_EQ(section->title(), u"Updates");
        auto* check = tab.findChild<QCheckBox*>(QStringLiteral("automaticallyCheckSwitch"));
        auto* download = tab.findChild<QCheckBox*>(QStringLiteral("automaticallyDownloadSwitch"));
        ASSERT_TRUE(check && download);
        EXPECT_EQ(check->text(), u"Automatically check for updates");
        EXPECT_EQ(download->text(), u"Automatically download updates");
        EXPECT_TRUE(check->isChecked());
        EXPECT_FALSE(download->isChecked());
        // Screen readers find each switch by its own label.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(check);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->text(QAccessible::Name), u"Automatically check for updates");
        EXPECT_EQ(accessible->role(), QAccessible::CheckBox);

        QTest::mouseClick(check, Qt::LeftButton);
        EXPECT_FALSE(updater->automaticallyChecksForUpdates());
        EXPECT_TRUE(download->isEnabled()); // independent of the first switch
        download->click();
        EXPECT_TRUE(updater->automaticallyDownloadsUpdates());
    }
    // Reopening the settings window shows what was chosen, also after a restart.
    updater.reset(); // written out before the next one reads
    updater = makeUpdater();
    UpdatesSettingsTab reopened(*updater);
    EXPECT_FALSE(
        reopened.findChild<QCheckBox*>(QStringLiteral("automaticallyCheckSwitch"))->isChecked());
    EXPECT_TRUE(
        reopened.findChild<QCheckBox*>(QStringLiteral("automaticallyDownloadSwitch"))->isChecked());
}

TEST(UpdateOfferDialogTest, ShowsTheOfferAndRepliesOnce)
{
    UpdateOffer offer;
    offer.version = QStringLiteral("1.10.0");
    offer.displayVersion = QStringLiteral("1.10");
    offer.currentVersion = QStringLiteral("1.9");
    offer.releaseNotes = QStringLiteral("<img src=\"http://example.test/x.png\"> <b>bold</b>");

    struct Case
    {
        std::function<void(UpdateOfferDialog&)> act;
        UpdateChoice expected;
    };
    const QList<Case> cases{
        {[](UpdateOfferDialog& d) { d.installButton()->click(); }, UpdateChoice::install},
        {[](UpdateOfferDialog& d) { d.skipButton()->click(); }, UpdateChoice::skip},
        {[](UpdateOfferDialog& d) { d.remindLaterButton()->click(); }, UpdateChoice::remindLater},
        {[](UpdateOfferDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
         UpdateChoice::remindLater},
        {[](UpdateOfferDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, UpdateChoice::install},
        {[](UpdateOfferDialog& d) { d.close(); }, UpdateChoice::remindLater},
    };
    for (const Case& c : cases) {
        QList<UpdateChoice> replies;
        {
            UpdateOfferDialog dialog(offer, [&](UpdateChoice choice) { replies << choice; });
            dialog.show();
            EXPECT_EQ(dialog.installButton()->text(), u"Install Update");
            EXPECT_EQ(dialog.skipButton()->text(), u"Skip This Version");
            EXPECT_EQ(dialog.remindLaterButton()->text(), u"Remind Me Later");
            auto* notes = dialog.findChild<QPlainTextEdit*>(QStringLiteral("releaseNotes"));
            ASSERT_TRUE(notes);
            EXPECT_EQ(notes->toPlainText(), offer.releaseNotes); // markup shown as text
            EXPECT_TRUE(notes->isReadOnly());
            c.act(dialog);
            EXPECT_FALSE(dialog.isVisible());
        }
        ASSERT_EQ(replies.size(), 1);
        EXPECT_EQ(replies[0], c.expected);
    }
}

} // namespace
} // namespace wharvel
