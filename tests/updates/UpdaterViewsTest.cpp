// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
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
    releaseFeed();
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

        // Downloads follow automatic checks: the switch is off limits while checks are off.
        EXPECT_TRUE(download->isEnabled());
        download->click();
        EXPECT_TRUE(updater->automaticallyDownloadsUpdates());
        QTest::mouseClick(check, Qt::LeftButton);
        EXPECT_FALSE(updater->automaticallyChecksForUpdates());
        EXPECT_FALSE(download->isEnabled());
        EXPECT_TRUE(download->isChecked()); // kept for when checks are on again
        QTest::mouseClick(check, Qt::LeftButton);
        EXPECT_TRUE(download->isEnabled());
        QTest::mouseClick(check, Qt::LeftButton);
    }
    // Reopening the settings window shows what was chosen, also after a restart.
    updater.reset(); // written out before the next one reads
    updater = makeUpdater();
    UpdatesSettingsTab reopened(*updater);
    EXPECT_FALSE(
        reopened.findChild<QCheckBox*>(QStringLiteral("automaticallyCheckSwitch"))->isChecked());
    auto* download = reopened.findChild<QCheckBox*>(QStringLiteral("automaticallyDownloadSwitch"));
    EXPECT_TRUE(download->isChecked());
    EXPECT_FALSE(download->isEnabled());
}

// Which switches of the Updates tab can be used: none without a key; the download switch
// only while automatic checks are on, and never for a copy that cannot install updates,
// whose tab says so.
TEST_F(UpdaterViewsTest, UpdatesTabEnablesWhatCanTakeEffect)
{
    struct Case
    {
        const char* name;
        bool key;
        InstallKind kind;
        bool checksOn;
        bool checkEnabled;
        bool downloadEnabled;
        const char16_t* note; // a part of the note; empty: no note
    };
    const QList<Case> cases = {
        {"package, checks on", true, InstallKind::debianPackage, true, true, true, u""},
        {"package, checks off", true, InstallKind::debianPackage, false, true, false, u""},
        // Without the image's path there is nothing to replace.
        {"AppImage unknown", true, InstallKind::appImage, true, true, false,
         u"link to their release page"},
        {"other, checks on", true, InstallKind::other, true, true, false,
         u"link to their release page"},
        {"other, checks off", true, InstallKind::other, false, true, false,
         u"link to their release page"},
        {"no key", false, InstallKind::debianPackage, true, false, false,
         u"without the key that verifies updates"},
        {"no key, other", false, InstallKind::other, false, false, false,
         u"without the key that verifies updates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_publicKey = c.key ? m_key.publicKey : QByteArray();
        m_installKind = c.kind;
        auto updater = makeUpdater();
        updater->setAutomaticallyChecksForUpdates(c.checksOn);
        UpdatesSettingsTab tab(*updater);
        tab.show();
        auto* check = tab.findChild<QCheckBox*>(QStringLiteral("automaticallyCheckSwitch"));
        auto* download = tab.findChild<QCheckBox*>(QStringLiteral("automaticallyDownloadSwitch"));
        auto* note = tab.findChild<QLabel*>(QStringLiteral("updatesUnavailableNote"));
        ASSERT_TRUE(check && download && note);
        EXPECT_EQ(check->isEnabled(), c.checkEnabled);
        EXPECT_EQ(download->isEnabled(), c.downloadEnabled);
        const QString part = QString::fromUtf16(c.note);
        EXPECT_EQ(note->isVisible(), !part.isEmpty());
        EXPECT_TRUE(note->text().contains(part)) << note->text().toStdString();
        if (c.checkEnabled) {
            // Turning checks on or off takes the download switch along, where it can work.
            check->click();
            EXPECT_EQ(download->isEnabled(), !c.checksOn && c.kind != InstallKind::other);
        }
    }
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
    // Nothing under way and nothing scheduled: no request can follow.
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_FALSE(updater->nextCheckDelay());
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

// Receives the addresses QDesktopServices would hand to the browser.
class UrlCatcher final : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

// An offer this copy cannot install shows where to get the release and opens it, with no
// "Install Update" at all.
TEST(UpdateOfferDialogTest, AnOfferThatCannotBeInstalledOpensTheReleasePage)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    UpdateOffer offer;
    offer.version = offer.displayVersion = QStringLiteral("1.10");
    offer.currentVersion = QStringLiteral("1.9");
    offer.installable = false;
    offer.releasePage = QUrl(QStringLiteral("https://releases.example.test/1.10"));
    QList<UpdateChoice> replies;
    UpdateOfferDialog dialog(offer, [&](UpdateChoice choice) { replies << choice; });
    dialog.show();
    EXPECT_EQ(dialog.installButton()->text(), u"Open Release Page");
    auto* page = dialog.findChild<QLabel*>(QStringLiteral("releasePage"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->text(), u"Release page: https://releases.example.test/1.10");
    EXPECT_EQ(page->textFormat(), Qt::PlainText);
    for (const QPushButton* button : dialog.findChildren<QPushButton*>())
        EXPECT_NE(button->text(), u"Install Update");

    dialog.installButton()->click();
    EXPECT_EQ(catcher.opened, QList<QUrl>{offer.releasePage});
    EXPECT_EQ(replies, QList<UpdateChoice>{UpdateChoice::remindLater});
    EXPECT_FALSE(dialog.isVisible());
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    offer.installable = true;
    UpdateOfferDialog installable(offer, [](UpdateChoice) {});
    installable.show();
    EXPECT_EQ(installable.installButton()->text(), u"Install Update");
    EXPECT_FALSE(installable.findChild<QLabel*>(QStringLiteral("releasePage"))->isVisible());
}

} // namespace
} // namespace wharvel

#include "UpdaterViewsTest.moc"
