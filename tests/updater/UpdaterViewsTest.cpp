#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include <gtest/gtest.h>

#include "HttpTestServer.h"
#include "UpdaterTestSupport.h"
#include "settings/Preferences.h"
#include "updates/UpdateSettingsViewModel.h"
#include "updates/Updater.h"
#include "updates/widgets/CheckForUpdatesView.h"
#include "updates/widgets/StandardUpdaterUserDriver.h"
#include "updates/widgets/UpdateOfferDialog.h"
#include "updates/widgets/UpdatesSettingsTab.h"

namespace wharvel {
namespace {

using test::waitUntil;

class UpdaterViewsTest : public test::UpToDateFeedTest
{};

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
        EXPECT_TRUE(check->isEnabled());
        EXPECT_FALSE(tab.findChild<QLabel*>(QStringLiteral("updatesUnavailableNote"))->isVisible());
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

TEST_F(UpdaterViewsTest, WithoutAKeyTheMenuItemAndTheTabSayWhyAndNothingIsFetched)
{
    m_publicKey.clear();
    auto updater = makeUpdater();
    const QString reason = updater->unavailableReason();
    ASSERT_FALSE(reason.isEmpty());

    CheckForUpdatesView item(*updater);
    ASSERT_TRUE(waitUntil([&] { return item.action()->isEnabled(); }));
    EXPECT_EQ(item.action()->statusTip(), reason);
    item.action()->trigger();
    ASSERT_EQ(m_log.errors, QStringList{reason});

    UpdatesSettingsTab tab(*updater);
    tab.show();
    auto* note = tab.findChild<QLabel*>(QStringLiteral("updatesUnavailableNote"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), reason);
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    EXPECT_FALSE(
        tab.findChild<QCheckBox*>(QStringLiteral("automaticallyCheckSwitch"))->isEnabled());
    EXPECT_FALSE(
        tab.findChild<QCheckBox*>(QStringLiteral("automaticallyDownloadSwitch"))->isEnabled());
    QTest::qWait(300);
    EXPECT_EQ(m_server.totalHits(), 0);
}

// A server's reason phrase reaches the error window inside Qt's error text. Rendered as rich
// text it would be a link to click and an image loaded from wherever it points.
TEST_F(UpdaterViewsTest, AReasonPhraseFromTheServerIsShownAsWritten)
{
    const QByteArray hostile =
        R"(<a href="https://attacker.example/">Click here</a><img src="file:///etc/hostname">)";
    HttpTestServer::Route unavailable;
    unavailable.status = 503;
    unavailable.reason = hostile;
    unavailable.body = "try later";
    m_server.setRoute(QStringLiteral("/appcast.xml"), unavailable);

    UpdaterConfiguration c;
    c.currentVersion = QStringLiteral("1.0");
    c.publicKey = m_key.publicKey;
    c.preferences = std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("settings.ini")));
    c.firstCheckDelay = std::chrono::hours(1);
    Updater updater(m_delegate, std::make_unique<StandardUpdaterUserDriver>(), c);
    updater.start();
    updater.checkForUpdates();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<QMessageBox*>(window); shown && shown->isVisible())
                box = shown;
        }
        return box != nullptr;
    }));
    EXPECT_EQ(box->text(), u"Update Error");
    const QList<QLabel*> labels = box->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    bool shownLiterally = false;
    for (const QLabel* label : labels) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        EXPECT_FALSE(label->openExternalLinks());
        shownLiterally = shownLiterally || label->text().contains(QString::fromLatin1(hostile));
    }
    EXPECT_TRUE(shownLiterally) << box->informativeText().toStdString();
    box->close();
}

TEST(UpdateOfferDialogTest, VersionsFromTheFeedAreShownAsWritten)
{
    UpdateOffer offer;
    offer.version = QStringLiteral("2.0");
    offer.displayVersion = QStringLiteral("<b>2.0</b><img src=\"file:///etc/hostname\">");
    offer.currentVersion = QStringLiteral("1.9");
    offer.title = QStringLiteral("<a href=\"https://attacker.example/\">Wharvel</a>");
    UpdateOfferDialog dialog(offer, [](UpdateChoice) {});
    dialog.show();
    bool shownLiterally = false;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text().contains(offer.displayVersion)) {
            shownLiterally = true;
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
        EXPECT_FALSE(label->text().contains(u"attacker.example") &&
                     label->textFormat() != Qt::PlainText);
    }
    EXPECT_TRUE(shownLiterally);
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
