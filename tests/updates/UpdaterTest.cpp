// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/Updater.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include <gtest/gtest.h>

#include "HttpTestServer.h"
#include "UpdaterTestSupport.h"
#include "settings/Preferences.h"
#include "settings/SettingsKeys.h"
#include "updates/InstallKind.h"
#include "updates/UpdateVerification.h"

namespace wharvel {
namespace {

using namespace std::chrono_literals;
using test::FeedEntry;
using test::HttpTestServer;
using test::RecordingDriver;
using test::waitUntil;

const QString feedPath = QStringLiteral("/appcast.xml");
const QString packagePath = QStringLiteral("/wharvel_1.10_amd64.deb");
const QString appImagePackage = QStringLiteral("application/vnd.appimage");

QByteArray payload()
{
    QByteArray data;
    for (int i = 0; i < 300'000; ++i)
        data.append(char(i * 7 + i / 256));
    return data;
}

class UpdaterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_server.listen());
        m_delegate.setUrl(m_server.url(feedPath).toString());
    }

    UpdaterConfiguration configuration()
    {
        UpdaterConfiguration c;
        c.currentVersion = QStringLiteral("1.9");
        c.publicKey = m_key.publicKey;
        c.downloadDirectory = m_dir.filePath(QStringLiteral("downloads"));
        // Automatic checks stay out of the way unless a test brings them forward.
        c.firstCheckDelay = 1h;
        c.startDetached = [this](const QString& program, const QStringList& arguments) {
            m_started << (QStringList{program} + arguments);
            return true;
        };
        c.quitApplication = [this] { ++m_quits; };
        return c;
    }

    // The settings file every updater of a test shares, as restarts of the application do.
    QString settingsPath() const { return m_dir.filePath(QStringLiteral("settings.ini")); }

    // Without preferences in c, the new updater gets its own, read afresh from the settings
    // file: a restart.
    Updater& makeUpdater(UpdaterConfiguration c, bool start = true)
    {
        m_updater.reset(); // with its preferences, which write everything out first
        if (!c.preferences)
            c.preferences = std::make_shared<Preferences>(settingsPath());
        const auto answer = m_log.answer; // a test may set the answer before the restart
        m_log = {};
        m_log.answer = answer;
        m_updater = std::make_unique<Updater>(m_delegate, std::make_unique<RecordingDriver>(m_log),
                                              std::move(c));
        if (start)
            m_updater->start();
        return *m_updater;
    }
    Updater& makeUpdater() { return makeUpdater(configuration()); }

    // Serves a signed feed announcing version with one package, and the package itself.
    void serveRelease(const QString& version, const QString& type = {})
    {
        const QByteArray data = payload();
        FeedEntry entry;
        entry.version = version;
        entry.url = m_server.url(packagePath);
        entry.length = data.size();
        entry.sha256 = test::sha256(data);
        if (!type.isEmpty())
            entry.type = type;
        serveFeed(test::feedXml({entry}));
        HttpTestServer::Route package;
        package.body = data;
        m_server.setRoute(packagePath, package);
    }

    void serveFeed(const QByteArray& xml) { test::serveSignedFeed(m_server, xml, m_key); }

    // Waits until the updater has shown n things and is ready for the next check.
    bool settlesWith(int events)
    {
        return waitUntil(
            [&] { return m_log.events() >= events && m_updater->canCheckForUpdates(); });
    }

    QStringList downloads() const
    {
        return QDir(m_dir.filePath(QStringLiteral("downloads"))).entryList(QDir::Files);
    }

    QTemporaryDir m_dir;
    HttpTestServer m_server;
    test::SigningKey m_key;
    test::TestDelegate m_delegate{QString()};
    RecordingDriver::Log m_log;
    std::unique_ptr<Updater> m_updater;
    QList<QStringList> m_started;
    int m_quits = 0;
};

TEST_F(UpdaterTest, OffersANewerVersionAndHandsTheVerifiedPackageToTheInstaller)
{
    serveRelease(QStringLiteral("1.10"));
    Updater& updater = makeUpdater();
    updater.checkForUpdates();
    ASSERT_TRUE(settlesWith(2));

    ASSERT_EQ(m_log.offers.size(), 1);
    EXPECT_EQ(m_log.offers[0].displayVersion, u"1.10");
    EXPECT_EQ(m_log.offers[0].currentVersion, u"1.9");
    EXPECT_EQ(m_log.offers[0].releaseNotes, u"Faster scans.");
    EXPECT_FALSE(m_log.offers[0].downloaded);
    EXPECT_TRUE(m_log.errors.isEmpty()) << m_log.errors.join(u'\n').toStdString();
    EXPECT_EQ(m_log.downloadsStarted, 1);
    EXPECT_EQ(m_log.downloadsFinished, 1);
    ASSERT_EQ(m_log.handedOff.size(), 1);
    const QString path = m_log.handedOff[0];
    ASSERT_EQ(m_started.size(), 1);
    EXPECT_EQ(m_started[0], (QStringList{QStringLiteral("xdg-open"), path}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), payload());
    EXPECT_EQ(downloads(), QStringList{QFileInfo(path).fileName()}); // no partial file left
}

TEST_F(UpdaterTest, SameOrOlderVersionsAreUpToDate)
{
    Updater& updater = makeUpdater();
    int expectedUpToDate = 0;
    for (const char* version : {"1.9", "1.9.0", "1.8.12", "1.9-beta.3", "0.9"}) {
        serveRelease(QString::fromLatin1(version));
        updater.checkForUpdates();
        ASSERT_TRUE(settlesWith(++expectedUpToDate)) << version;
        EXPECT_EQ(m_log.upToDate, expectedUpToDate) << version;
    }
    EXPECT_TRUE(m_log.offers.isEmpty());
    EXPECT_TRUE(m_log.errors.isEmpty());
    EXPECT_EQ(m_server.hits(packagePath), 0);
}

TEST_F(UpdaterTest, OffersTheNewestOfSeveralReleases)
{
    const QByteArray data = payload();
    QList<FeedEntry> entries;
    for (const char* version : {"1.10", "2.0-beta", "1.11.2", "1.2"}) {
        entries.append({QString::fromLatin1(version), m_server.url(packagePath), data.size(),
                        test::sha256(data)});
    }
    // The newest release only has an AppImage, which a package build cannot use.
    entries.append({QStringLiteral("3.0"), m_server.url(packagePath), data.size(),
                    test::sha256(data), appImagePackage});
    serveFeed(test::feedXml(entries));
    m_log.answer = UpdateChoice::remindLater;
    makeUpdater().checkForUpdates();
    ASSERT_TRUE(settlesWith(1));
    ASSERT_EQ(m_log.offers.size(), 1);
    EXPECT_EQ(m_log.offers[0].version, u"2.0-beta");
}

TEST_F(UpdaterTest, SkipThisVersionIsRemembered)
{
    serveRelease(QStringLiteral("1.10"));
    m_log.answer = UpdateChoice::skip;
    makeUpdater().checkForUpdates();
    ASSERT_TRUE(settlesWith(1));
    EXPECT_EQ(m_updater->skippedVersion(), u"1.10");
    EXPECT_EQ(m_server.hits(packagePath), 0);

    // After a restart, the scheduled check passes over the skipped version...
    makeUpdater();
    m_updater->checkForUpdatesInBackground();
    // Served and over: an offer would have come before the check ended.
    ASSERT_TRUE(
        waitUntil([&] { return m_server.hits(feedPath) == 2 && m_updater->canCheckForUpdates(); }));
    EXPECT_TRUE(m_log.offers.isEmpty());
    EXPECT_EQ(m_log.events(), 0);

    // ...the user can still ask for it...
    m_log.answer = UpdateChoice::remindLater;
    m_updater->checkForUpdates();
    ASSERT_TRUE(settlesWith(1));
    EXPECT_EQ(m_log.offers.size(), 1);

    // ...and a later version is offered again.
    serveRelease(QStringLiteral("1.11"));
    m_updater->checkForUpdatesInBackground();
    ASSERT_TRUE(settlesWith(2));
    ASSERT_EQ(m_log.offers.size(), 2);
    EXPECT_EQ(m_log.offers[1].version, u"1.11");
}

struct RefusedCase
{
    const char* name;
    std::function<void(HttpTestServer::Route& package, qint64& feedLength, QByteArray& sha256)>
        spoil;
    const char* expected;
};

class RefusedDownloadTest : public UpdaterTest, public testing::WithParamInterface<RefusedCase>
{};

// The feed is signed and names a package; what arrives is not that package.
TEST_P(RefusedDownloadTest, DeletesTheFileAndInstallsNothing)
{
    const QByteArray data = payload();
    HttpTestServer::Route package;
    package.body = data;
    qint64 feedLength = data.size();
    QByteArray digest = test::sha256(data);
    GetParam().spoil(package, feedLength, digest);
    serveFeed(test::feedXml(
        {FeedEntry{QStringLiteral("1.10"), m_server.url(packagePath), feedLength, digest}}));
    m_server.setRoute(packagePath, package);

    makeUpdater().checkForUpdates();
    ASSERT_TRUE(settlesWith(2));
    ASSERT_EQ(m_log.errors.size(), 1);
    EXPECT_TRUE(m_log.errors[0].contains(QLatin1String(GetParam().expected)))
        << m_log.errors[0].toStdString();
    EXPECT_TRUE(m_log.handedOff.isEmpty());
    EXPECT_TRUE(m_started.isEmpty());
    EXPECT_TRUE(downloads().isEmpty()) << downloads().join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, RefusedDownloadTest,
    testing::Values(
        // An older build, genuinely released once, served where the signed feed points.
        RefusedCase{"AnotherBuildOfTheSameLength",
                    [](HttpTestServer::Route& package, auto&, auto&) {
                        package.body = QByteArray(package.body.size(), 'o');
                    },
                    "SHA-256 checksum is not the one the signed update feed gives"},
        RefusedCase{"AlteredInTransit",
                    [](HttpTestServer::Route& package, auto&, auto&) {
                        package.body[1000] = char(package.body[1000] ^ 1);
                    },
                    "SHA-256 checksum"},
        RefusedCase{"FeedAnnouncesMore", [](auto&, qint64& length, auto&) { length += 1; },
                    "refused"},
        RefusedCase{"FeedAnnouncesLess", [](auto&, qint64& length, auto&) { length -= 1; },
                    "refused"},
        RefusedCase{"LongerThanAnnouncedWithoutALengthHeader",
                    [](HttpTestServer::Route& package, qint64& length, auto&) {
                        package.contentLength = HttpTestServer::noLength;
                        length -= 1;
                    },
                    "longer than"},
        RefusedCase{"Truncated",
                    [](HttpTestServer::Route& package, auto&, auto&) {
                        package.sendBytes = package.body.size() / 2;
                    },
                    "could not"},
        RefusedCase{"Missing",
                    [](HttpTestServer::Route& package, auto&, auto&) {
                        package.status = 404;
                        package.body = "gone";
                    },
                    "could not be downloaded"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// Whoever controls the feed's host can change any byte of it, but cannot sign the result:
// every change to what the release's maker signed is refused before a package is fetched.
TEST_F(UpdaterTest, AChangedSignedFeedIsRefusedBeforeAnyDownload)
{
    const QByteArray data = payload();
    FeedEntry entry{QStringLiteral("1.10"), m_server.url(packagePath), data.size(),
                    test::sha256(data)};
    entry.architecture = QSysInfo::buildCpuArchitecture();
    const QByteArray signedXml = test::feedXml({entry});
    const QByteArray signature = m_key.sign(signedXml);
    HttpTestServer::Route package;
    package.body = data;
    m_server.setRoute(packagePath, package);

    const QByteArray hex = test::sha256(data).toHex();
    QByteArray otherHex = hex;
    otherHex[0] = otherHex[0] == 'a' ? 'b' : 'a';
    const struct
    {
        const char* name;
        QByteArray from;
        QByteArray to;
    } changes[] = {
        {"version", "<wharvel:version>1.10<", "<wharvel:version>99.0<"},
        {"length", "length=\"" + QByteArray::number(data.size()),
         "length=\"" + QByteArray::number(data.size() + 1)},
        {"checksum", hex, otherHex},
        {"kind", "application/vnd.debian.binary-package", "application/vnd.appimage"},
        {"architecture", "wharvel:architecture=\"", "wharvel:architecture=\"x"},
        {"address", packagePath.toUtf8(), "/other.deb"},
        {"one space more", "<channel>", "<channel> "},
    };
    Updater& updater = makeUpdater();
    int n = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        QByteArray changed = signedXml;
        ASSERT_TRUE(changed.contains(change.from));
        changed.replace(change.from, change.to);
        HttpTestServer::Route feed;
        feed.body = changed;
        m_server.setRoute(feedPath, feed);
        HttpTestServer::Route sig;
        sig.body = signature;
        m_server.setRoute(feedPath + QStringLiteral(".sig"), sig);

        updater.checkForUpdates();
        ASSERT_TRUE(settlesWith(++n));
        ASSERT_EQ(m_log.errors.size(), n);
        EXPECT_EQ(m_log.errors.back(), QStringLiteral("The update feed was refused because it "
                                                      "could not be verified: its signature is "
                                                      "not valid."));
    }
    EXPECT_TRUE(m_log.offers.isEmpty());
    EXPECT_EQ(m_server.hits(packagePath), 0);
    EXPECT_EQ(m_server.hits(QStringLiteral("/other.deb")), 0);

    // The feed as signed is offered, so the refusals above were the changes' doing.
    m_log.answer = UpdateChoice::remindLater;
    serveFeed(signedXml);
    updater.checkForUpdates();
    ASSERT_TRUE(settlesWith(n + 1));
    EXPECT_EQ(m_log.offers.size(), 1);
}

TEST_F(UpdaterTest, AFeedWithoutAGoodSignatureIsRefused)
{
    const QByteArray xml = test::feedXml({FeedEntry{
        QStringLiteral("1.10"), m_server.url(packagePath), 10, test::sha256("0123456789")}});
    const struct
    {
        const char* name;
        int status;
        QByteArray signature;
        const char* expected;
    } cases[] = {
        {"none", 404, "gone", "The update feed's signature could not be loaded from "},
        {"by another key", 200, test::SigningKey().sign(xml), "its signature is not valid"},
        {"of other bytes", 200, m_key.sign(xml + " "), "its signature is not valid"},
        {"not base64", 200, "not a signature!", "does not hold an Ed25519 signature"},
        {"too short", 200, QByteArray(32, 'A').toBase64(), "does not hold an Ed25519 signature"},
        {"too long", 200, QByteArray(4096, 'A'), "larger than 1 KiB"},
    };
    Updater& updater = makeUpdater();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer::Route feed;
        feed.body = xml;
        m_server.setRoute(feedPath, feed);
        HttpTestServer::Route sig;
        sig.status = c.status;
        sig.body = c.signature;
        m_server.setRoute(feedPath + QStringLiteral(".sig"), sig);
        updater.checkForUpdates();
        ASSERT_TRUE(settlesWith(++n));
        ASSERT_EQ(m_log.errors.size(), n);
        EXPECT_TRUE(m_log.errors.back().contains(QLatin1String(c.expected)))
            << m_log.errors.back().toStdString();
    }
    EXPECT_TRUE(m_log.offers.isEmpty());
    EXPECT_EQ(m_server.hits(packagePath), 0);
}

// A genuinely signed item of an older version, dressed up as a new one wherever the feed
// allows free text: what counts is the signed version itself.
TEST_F(UpdaterTest, AnOlderSignedBuildLabelledNewerIsNotOffered)
{
    const QString appImage = m_dir.filePath(QStringLiteral("Wharvel.AppImage"));
    {
        QFile running(appImage);
        ASSERT_TRUE(running.open(QIODevice::WriteOnly));
        running.write("the running version");
    }
    const QByteArray data = payload();
    FeedEntry old{QStringLiteral("1.5"), m_server.url(packagePath), data.size(), test::sha256(data),
                  appImagePackage};
    old.displayVersion = QStringLiteral("99.0");
    old.releaseNotes = QStringLiteral("Wharvel 99.0, the newest.");
    serveFeed(test::feedXml({old}));
    HttpTestServer::Route package;
    package.body = data;
    m_server.setRoute(packagePath, package);

    UpdaterConfiguration c = configuration();
    c.appImagePath = appImage;
    Updater& updater = makeUpdater(c, false);
    updater.setAutomaticallyDownloadsUpdates(true);
    updater.start();
    updater.checkForUpdatesInBackground();
    ASSERT_TRUE(waitUntil([&] {
        return m_server.hits(feedPath + QStringLiteral(".sig")) == 1 &&
               updater.canCheckForUpdates();
    }));
    updater.checkForUpdates();
    ASSERT_TRUE(settlesWith(1));
    EXPECT_EQ(m_log.upToDate, 1);
    EXPECT_TRUE(m_log.offers.isEmpty());
    EXPECT_TRUE(m_log.errors.isEmpty());
    EXPECT_EQ(m_server.hits(packagePath), 0);
    QFile running(appImage);
    ASSERT_TRUE(running.open(QIODevice::ReadOnly));
    EXPECT_EQ(running.readAll(), "the running version");
}

TEST_F(UpdaterTest, HostileFeedsGiveAClearError)
{
    Updater& updater = makeUpdater();
    const QList<QByteArray> feeds{
        "<rss>" + QByteArray(3 * 1024 * 1024, ' ') + "</rss>",
        "<rss>" + QByteArray("<x>").repeated(100'000) + "</rss>",
        R"(<!DOCTYPE r [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
           <rss><channel><item><title>&b;&b;&b;</title></item></channel></rss>)",
        "\x01\xff\xfe garbage",
    };
    int n = 0;
    for (const QByteArray& feed : feeds) {
        serveFeed(feed);
        updater.checkForUpdates();
        ASSERT_TRUE(settlesWith(++n)) << n;
        ASSERT_EQ(m_log.errors.size(), n);
        EXPECT_TRUE(m_log.errors.back().startsWith(u"The update feed could not be read: "))
            << m_log.errors.back().toStdString();
    }
    EXPECT_TRUE(m_log.offers.isEmpty());
}

TEST_F(UpdaterTest, UnreachableFeedIsReportedAndChecksCanStartAgain)
{
    HttpTestServer closed;
    ASSERT_TRUE(closed.listen());
    const QUrl url = closed.url(feedPath);
    closed.close();
    m_delegate.setUrl(url.toString());

    Updater& updater = makeUpdater();
    updater.checkForUpdates();
    ASSERT_TRUE(settlesWith(1));
    ASSERT_EQ(m_log.errors.size(), 1);
    EXPECT_TRUE(m_log.errors[0].startsWith(
        QStringLiteral("The update feed could not be loaded from ") + url.toDisplayString()))
        << m_log.errors[0].toStdString();
    EXPECT_TRUE(updater.canCheckForUpdates());

    // A scheduled check that fails says nothing.
    updater.checkForUpdatesInBackground();
    EXPECT_FALSE(updater.canCheckForUpdates());
    ASSERT_TRUE(waitUntil([&] { return updater.canCheckForUpdates(); }));
    EXPECT_EQ(m_log.errors.size(), 1);
}

TEST_F(UpdaterTest, CanCheckIsFalseWhileACheckRuns)
{
    serveFeed(test::feedXml({}));
    HttpTestServer::Route heldFeed;
    heldFeed.body = test::feedXml({});
    heldFeed.held = true;
    m_server.setRoute(feedPath, heldFeed);

    Updater& updater = makeUpdater(configuration(), false);
    EXPECT_FALSE(updater.canCheckForUpdates()); // not started yet
    updater.checkForUpdates();
    EXPECT_EQ(m_server.totalHits(), 0);

    QSignalSpy spy(&updater, &Updater::canCheckForUpdatesChanged);
    updater.start();
    updater.checkForUpdates();
    EXPECT_FALSE(updater.canCheckForUpdates());
    updater.checkForUpdates(); // ignored while the first one runs
    ASSERT_TRUE(waitUntil([&] { return m_server.hits(feedPath) == 1; }));
    EXPECT_FALSE(updater.canCheckForUpdates());
    m_server.release(feedPath);
    ASSERT_TRUE(settlesWith(1));
    EXPECT_EQ(m_log.upToDate, 1);
    EXPECT_EQ(m_server.hits(feedPath), 1);
    ASSERT_EQ(spy.size(), 3);
    EXPECT_TRUE(spy[0][0].toBool());
    EXPECT_FALSE(spy[1][0].toBool());
    EXPECT_TRUE(spy[2][0].toBool());
}

TEST_F(UpdaterTest, TheTwoFlagsWriteThroughAndPersist)
{
    const QString path = settingsPath();
    {
        Updater& updater = makeUpdater();
        EXPECT_FALSE(updater.automaticallyChecksForUpdates()); // until the user agrees
        EXPECT_FALSE(updater.automaticallyDownloadsUpdates());
        updater.setAutomaticallyChecksForUpdates(true);
        EXPECT_TRUE(updater.automaticallyChecksForUpdates());

        updater.setAutomaticallyChecksForUpdates(false);
        updater.setAutomaticallyDownloadsUpdates(true);
        // Another reader of the file sees both once the writer has caught up.
        updater.syncSettings();
        QSettings file(path, QSettings::IniFormat);
        EXPECT_EQ(file.value(SettingsKeys::automaticallyChecksForUpdates()), QVariant(false));
        EXPECT_EQ(file.value(SettingsKeys::automaticallyDownloadsUpdates()), QVariant(true));
    }
    Updater& restarted = makeUpdater();
    EXPECT_FALSE(restarted.automaticallyChecksForUpdates());
    EXPECT_TRUE(restarted.automaticallyDownloadsUpdates());
}

TEST_F(UpdaterTest, RefusesFeedAddressesThatAreNeitherHttpsNorLoopback)
{
    Updater& updater = makeUpdater();
    int n = 0;
    for (const QString& url :
         {QStringLiteral("http://updates.example.test/appcast.xml"),
          QStringLiteral("http://localhost:%1/appcast.xml").arg(m_server.port()),
          QStringLiteral("ftp://127.0.0.1/appcast.xml"), QStringLiteral("file:///etc/passwd"),
          QStringLiteral("not a url")}) {
        m_delegate.setUrl(url);
        updater.checkForUpdates();
        ASSERT_TRUE(settlesWith(++n)) << url.toStdString();
        EXPECT_TRUE(m_log.errors.back().contains(u"is not allowed"))
            << m_log.errors.back().toStdString();
    }
    EXPECT_EQ(m_server.totalHits(), 0);
}

TEST_F(UpdaterTest, RefusesARedirectToAnAddressItWouldNotFetch)
{
    HttpTestServer::Route redirect;
    redirect.status = 302;
    redirect.location =
        QStringLiteral("http://localhost:%1/elsewhere.xml").arg(m_server.port()).toUtf8();
    m_server.setRoute(feedPath, redirect);
    makeUpdater().checkForUpdates();
    ASSERT_TRUE(settlesWith(1));
    ASSERT_EQ(m_log.errors.size(), 1);
    EXPECT_TRUE(m_log.errors[0].contains(u"redirected")) << m_log.errors[0].toStdString();
    EXPECT_EQ(m_server.hits(QStringLiteral("/elsewhere.xml")), 0);
}

// The tests' build of the updater; the application's refuses plain HTTP altogether
// (UpdaterAppTest).
TEST(UpdateUrlRule, AllowsHttpsAndLiteralLoopbackOnly)
{
    ASSERT_TRUE(acceptsLoopbackHttp());
    for (const char* allowed : {"https://wharvel.app/appcast.xml", "http://127.0.0.1:8080/a",
                                "http://127.5.6.7/a", "http://[::1]:1/a"})
        EXPECT_TRUE(isAllowedUpdateUrl(QUrl(QLatin1String(allowed)))) << allowed;
    for (const char* refused :
         {"http://wharvel.app/appcast.xml", "http://localhost/a", "http://10.0.0.1/a",
          "http://[::ffff:8.8.8.8]/a", "ftp://127.0.0.1/a", "file:///tmp/a", "https:///a", ""})
        EXPECT_FALSE(isAllowedUpdateUrl(QUrl(QLatin1String(refused)))) << refused;
}

TEST_F(UpdaterTest, AnAppImageReplacesItselfAndOffersARestart)
{
    // A folder of its own: the settings file beside it is written in the background, and its
    // lock and temporary files must not be mistaken for what the install leaves behind.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("app")));
    const QString appImage = m_dir.filePath(QStringLiteral("app/Wharvel.AppImage"));
    {
        QFile old(appImage);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old version");
    }
    QFile::setPermissions(appImage, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                        QFileDevice::ExeGroup);
    serveRelease(QStringLiteral("1.10"), appImagePackage);
    UpdaterConfiguration c = configuration();
    c.appImagePath = appImage;
    makeUpdater(c).checkForUpdates();
    ASSERT_TRUE(settlesWith(2));
    EXPECT_TRUE(m_log.errors.isEmpty()) << m_log.errors.join(u'\n').toStdString();
    ASSERT_EQ(m_log.installed, QStringList{QStringLiteral("1.10")});

    QFile replaced(appImage);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), payload());
    EXPECT_TRUE(replaced.permissions() & QFileDevice::ExeOwner);
    EXPECT_TRUE(replaced.permissions() & QFileDevice::ExeGroup);
    EXPECT_TRUE(downloads().isEmpty());
    // Only the AppImage itself: no temporary file left beside it.
    EXPECT_EQ(QDir(m_dir.filePath(QStringLiteral("app"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Wharvel.AppImage")});
    EXPECT_TRUE(m_started.isEmpty());

    ASSERT_TRUE(m_log.pendingRelaunch);
    m_log.pendingRelaunch(true);
    ASSERT_EQ(m_started.size(), 1);
    EXPECT_EQ(m_started[0], QStringList{appImage});
    EXPECT_EQ(m_quits, 1);
}

TEST_F(UpdaterTest, AnAppImageIsLeftAloneWhenTheUpdateIsRefused)
{
    const QString appImage = m_dir.filePath(QStringLiteral("Wharvel.AppImage"));
    {
        QFile old(appImage);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old version");
    }
    serveRelease(QStringLiteral("1.10"), appImagePackage);
    HttpTestServer::Route other;
    other.body = QByteArray(payload().size(), 'o');
    m_server.setRoute(packagePath, other);
    UpdaterConfiguration c = configuration();
    c.appImagePath = appImage;
    makeUpdater(c).checkForUpdates();
    ASSERT_TRUE(settlesWith(2));
    EXPECT_EQ(m_log.errors.size(), 1);
    EXPECT_TRUE(m_log.installed.isEmpty());
    QFile old(appImage);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "the old version");
}

// Nothing fetched could be verified, so nothing is fetched: not the feed, not a package,
// not by the user, the schedule or the one-time question.
// What each kind of installation is offered. Only an AppImage and the Debian package may
// install a package, and only one of their own kind; anything else, and either of them when
// the feed has no package of its kind, is told of the release with its page and downloads
// nothing. A build without a key is offered nothing at all.
TEST_F(UpdaterTest, EachKindOfInstallationGetsTheOfferItCanUse)
{
    const QByteArray data = payload();
    const auto entry = [&](const QString& path, const QString& type) {
        FeedEntry e;
        e.version = QStringLiteral("1.10");
        e.url = m_server.url(path);
        e.length = data.size();
        e.sha256 = test::sha256(data);
        e.type = type;
        e.link = QStringLiteral("https://releases.example.test/1.10");
        return e;
    };
    const QString debPath = QStringLiteral("/wharvel_1.10_amd64.deb");
    const QString imagePath = QStringLiteral("/Wharvel-1.10.AppImage");
    const FeedEntry deb = entry(debPath, QStringLiteral("application/vnd.debian.binary-package"));
    const FeedEntry image = entry(imagePath, appImagePackage);
    HttpTestServer::Route package;
    package.body = data;
    m_server.setRoute(debPath, package);
    m_server.setRoute(imagePath, package);

    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("app")));
    const QString appImage = m_dir.filePath(QStringLiteral("app/Wharvel.AppImage"));

    enum class Gets
    {
        debianPackage, // handed to the software installer
        appImage,      // replaces the running image
        releasePage,   // a link, nothing downloaded
        nothing,       // no key: no request at all
    };
    struct Case
    {
        const char* name;
        InstallKind kind;
        bool key;
        QList<FeedEntry> feed;
        Gets gets;
    };
    const QList<Case> cases = {
        {"package, both kinds",
         InstallKind::debianPackage,
         true,
         {image, deb},
         Gets::debianPackage},
        {"AppImage, both kinds", InstallKind::appImage, true, {deb, image}, Gets::appImage},
        {"other, both kinds", InstallKind::other, true, {deb, image}, Gets::releasePage},
        {"package, AppImage only", InstallKind::debianPackage, true, {image}, Gets::releasePage},
        {"AppImage, package only", InstallKind::appImage, true, {deb}, Gets::releasePage},
        {"package, no key", InstallKind::debianPackage, false, {deb, image}, Gets::nothing},
        {"AppImage, no key", InstallKind::appImage, false, {deb, image}, Gets::nothing},
        {"other, no key", InstallKind::other, false, {deb, image}, Gets::nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile old(appImage);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("the old version");
        }
        serveFeed(test::feedXml(c.feed));
        m_server.resetHits();
        m_started.clear();
        const QStringList downloadedBefore = downloads(); // earlier cases' packages
        UpdaterConfiguration config = configuration();
        config.installKind = c.kind;
        if (c.kind == InstallKind::appImage)
            config.appImagePath = appImage;
        if (!c.key)
            config.publicKey.clear();
        Updater& updater = makeUpdater(config);
        EXPECT_EQ(updater.installKind(), c.kind);
        updater.checkForUpdates();

        if (c.gets == Gets::nothing) {
            ASSERT_TRUE(settlesWith(1));
            EXPECT_TRUE(m_log.offers.isEmpty());
            EXPECT_EQ(m_log.errors, QStringList{updater.unavailableReason()});
            EXPECT_EQ(m_server.totalHits(), 0);
            continue;
        }
        // An offer, then the installation where there is one.
        ASSERT_TRUE(settlesWith(c.gets == Gets::releasePage ? 1 : 2))
            << m_log.errors.join(u'\n').toStdString();
        ASSERT_EQ(m_log.offers.size(), 1);
        const UpdateOffer& offer = m_log.offers[0];
        EXPECT_EQ(offer.displayVersion, u"1.10");
        EXPECT_TRUE(m_log.errors.isEmpty()) << m_log.errors.join(u'\n').toStdString();
        switch (c.gets) {
        case Gets::debianPackage:
            EXPECT_TRUE(offer.installable);
            EXPECT_EQ(m_server.hits(debPath), 1);
            EXPECT_EQ(m_server.hits(imagePath), 0);
            ASSERT_EQ(m_log.handedOff.size(), 1);
            EXPECT_TRUE(m_log.handedOff[0].endsWith(u".deb"));
            break;
        case Gets::appImage:
            EXPECT_TRUE(offer.installable);
            EXPECT_EQ(m_server.hits(imagePath), 1);
            EXPECT_EQ(m_server.hits(debPath), 0);
            EXPECT_EQ(m_log.installed, QStringList{QStringLiteral("1.10")});
            break;
        case Gets::releasePage:
            // Told of the release, with its page; "install" does nothing but end the offer.
            EXPECT_FALSE(offer.installable);
            EXPECT_EQ(offer.releasePage,
                      QUrl(QStringLiteral("https://releases.example.test/1.10")));
            EXPECT_EQ(m_server.hits(debPath) + m_server.hits(imagePath), 0);
            EXPECT_TRUE(m_log.handedOff.isEmpty());
            EXPECT_TRUE(m_log.installed.isEmpty());
            EXPECT_EQ(m_log.downloadsStarted, 0);
            EXPECT_TRUE(m_started.isEmpty());
            EXPECT_EQ(downloads(), downloadedBefore);
            break;
        case Gets::nothing:
            break;
        }
    }
}

// An automatic check with automatic downloads on fetches nothing for a copy that could not
// install it; the offer it shows has the release page.
TEST_F(UpdaterTest, AutomaticDownloadsSkipWhatCannotBeInstalled)
{
    serveRelease(QStringLiteral("1.10"));
    UpdaterConfiguration c = configuration();
    c.installKind = InstallKind::other;
    Updater& updater = makeUpdater(c);
    updater.setAutomaticallyDownloadsUpdates(true);
    updater.checkForUpdatesInBackground();
    ASSERT_TRUE(waitUntil([&] { return m_log.offers.size() == 1; }));
    EXPECT_FALSE(m_log.offers[0].installable);
    // No <link> in the feed: the page is the feed's own site.
    EXPECT_EQ(m_log.offers[0].releasePage, m_server.url(QStringLiteral("/")));
    EXPECT_EQ(m_server.hits(packagePath), 0);
    EXPECT_EQ(m_log.downloadsStarted, 0);
}

TEST_F(UpdaterTest, ABuildWithoutAKeySendsNoRequestAndSaysWhy)
{
    serveRelease(QStringLiteral("1.10"));
    UpdaterConfiguration c = configuration();
    c.publicKey.clear();
    c.firstCheckDelay = 0ms;
    c.checkInterval = 1ms;
    Updater& updater = makeUpdater(c, false);
    updater.setAutomaticallyChecksForUpdates(true);
    updater.setAutomaticallyDownloadsUpdates(true);
    updater.start();
    EXPECT_FALSE(updater.isAvailable());
    EXPECT_FALSE(updater.nextCheckDelay());

    updater.checkForUpdatesInBackground();
    updater.checkForUpdates();
    // Nothing under way and nothing scheduled: no request can come later.
    EXPECT_TRUE(updater.canCheckForUpdates());
    EXPECT_FALSE(updater.nextCheckDelay());
    EXPECT_EQ(m_server.totalHits(), 0);
    ASSERT_EQ(m_log.errors.size(), 1);
    EXPECT_EQ(m_log.errors[0], updater.unavailableReason());
    EXPECT_TRUE(m_log.errors[0].contains(u"without the key that verifies updates"));
    EXPECT_TRUE(updater.canCheckForUpdates()); // the menu item stays, to say why
    EXPECT_EQ(m_log.permissionRequests, 0);

    // Nor after a restart of a build that has not been asked yet.
    QFile::remove(settingsPath());
    makeUpdater(c);
    makeUpdater(c);
    EXPECT_FALSE(m_updater->nextCheckDelay()); // so no question either
    EXPECT_EQ(m_log.permissionRequests, 0);
    EXPECT_EQ(m_server.totalHits(), 0);

    // A key of the wrong size is no key.
    c.publicKey = QByteArray(31, 'k');
    EXPECT_FALSE(makeUpdater(c).isAvailable());
}

TEST_F(UpdaterTest, ChecksByItselfWhenDueAndOnlyWhileAutomaticChecksAreOn)
{
    serveRelease(QStringLiteral("1.10"));
    UpdaterConfiguration c = configuration();
    c.firstCheckDelay = 0ms;

    // Off: nothing happens by itself.
    Updater& off = makeUpdater(c, false);
    off.setAutomaticallyChecksForUpdates(false);
    off.start();
    EXPECT_FALSE(off.nextCheckDelay()); // nothing armed, so nothing starts by itself
    EXPECT_TRUE(off.canCheckForUpdates());
    EXPECT_EQ(m_server.totalHits(), 0);

    // Turned on, the overdue check runs, and a background offer is not downloaded yet.
    m_log.answer = UpdateChoice::remindLater;
    off.setAutomaticallyChecksForUpdates(true);
    ASSERT_TRUE(settlesWith(1));
    EXPECT_EQ(m_server.hits(feedPath), 1);
    ASSERT_EQ(m_log.offers.size(), 1);
    EXPECT_FALSE(m_log.offers[0].downloaded);
    EXPECT_EQ(m_server.hits(packagePath), 0);
    EXPECT_TRUE(off.lastUpdateCheckTime().isValid());

    // The next one waits for the day to pass (re-examined at least hourly).
    const auto next = off.nextCheckDelay();
    ASSERT_TRUE(next);
    EXPECT_GT(*next, 50min);
    EXPECT_LE(*next, 61min); // coarse timers may round up a little

    // After a restart the last check time still holds the next check back.
    Updater& restarted = makeUpdater(c);
    ASSERT_TRUE(restarted.nextCheckDelay());
    EXPECT_GT(*restarted.nextCheckDelay(), 50min);
}

TEST_F(UpdaterTest, AsksOnceBeforeTheFirstAutomaticCheck)
{
    serveRelease(QStringLiteral("1.10"));
    m_log.answer = UpdateChoice::remindLater;
    UpdaterConfiguration c = configuration();
    c.firstCheckDelay = 0ms;

    for (const bool agree : {false, true}) {
        m_updater.reset(); // its pending writes land first
        QFile::remove(settingsPath());
        // The first launch asks nothing and checks nothing: nothing is scheduled.
        makeUpdater(c);
        EXPECT_FALSE(m_updater->nextCheckDelay());
        EXPECT_EQ(m_log.permissionRequests, 0);
        // The second asks when the first check would be due, and schedules nothing while
        // the question is open.
        makeUpdater(c);
        ASSERT_TRUE(waitUntil([&] { return m_log.permissionRequests == 1; }));
        EXPECT_FALSE(m_updater->nextCheckDelay());
        EXPECT_TRUE(m_updater->canCheckForUpdates());
        EXPECT_EQ(m_server.totalHits(), 0) << "checked before the user answered";
        m_log.pendingPermission(agree);
        EXPECT_EQ(m_updater->automaticallyChecksForUpdates(), agree);
        if (agree) {
            ASSERT_TRUE(settlesWith(1));
            EXPECT_EQ(m_server.hits(feedPath), 1);
        } else {
            EXPECT_FALSE(m_updater->nextCheckDelay());
            EXPECT_EQ(m_server.totalHits(), 0);
        }
        // The answer holds across a restart: nobody is asked again. Agreed, the next look is
        // the check a day after the last one (re-examined hourly); refused, there is none.
        makeUpdater(c);
        if (agree) {
            ASSERT_TRUE(m_updater->nextCheckDelay());
            EXPECT_GT(*m_updater->nextCheckDelay(), 50min);
        } else {
            EXPECT_FALSE(m_updater->nextCheckDelay());
        }
        EXPECT_EQ(m_log.permissionRequests, 0);
        EXPECT_EQ(m_updater->automaticallyChecksForUpdates(), agree);
    }
}

TEST_F(UpdaterTest, DownloadsInTheBackgroundBeforeOffering)
{
    serveRelease(QStringLiteral("1.10"));
    Updater& updater = makeUpdater(configuration(), false);
    updater.setAutomaticallyDownloadsUpdates(true);
    updater.start();
    updater.checkForUpdatesInBackground();
    ASSERT_TRUE(settlesWith(2));
    ASSERT_EQ(m_log.offers.size(), 1);
    EXPECT_TRUE(m_log.offers[0].downloaded);
    EXPECT_EQ(m_log.downloadsStarted, 0); // quiet
    EXPECT_EQ(m_server.hits(packagePath), 1);
    ASSERT_EQ(m_log.handedOff.size(), 1);
    EXPECT_EQ(m_started.size(), 1);
}

TEST_F(UpdaterTest, ABackgroundDownloadThatIsRefusedIsReported)
{
    serveRelease(QStringLiteral("1.10"));
    HttpTestServer::Route other;
    other.body = QByteArray(payload().size(), 'o');
    m_server.setRoute(packagePath, other);
    Updater& updater = makeUpdater(configuration(), false);
    updater.setAutomaticallyDownloadsUpdates(true);
    updater.start();
    updater.checkForUpdatesInBackground();
    ASSERT_TRUE(settlesWith(1));
    EXPECT_TRUE(m_log.offers.isEmpty());
    ASSERT_EQ(m_log.errors.size(), 1);
    EXPECT_TRUE(m_log.errors[0].contains(u"SHA-256 checksum"));
    EXPECT_TRUE(downloads().isEmpty());
}

TEST_F(UpdaterTest, CancellingTheDownloadEndsQuietly)
{
    serveRelease(QStringLiteral("1.10"));
    HttpTestServer::Route heldPackage; // in flight until the test ends
    heldPackage.body = payload();
    heldPackage.held = true;
    m_server.setRoute(packagePath, heldPackage);
    Updater& updater = makeUpdater();
    updater.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return m_server.hits(packagePath) == 1; }));
    ASSERT_TRUE(m_log.cancelDownload);
    m_log.cancelDownload();
    ASSERT_TRUE(waitUntil([&] { return updater.canCheckForUpdates(); }));
    EXPECT_EQ(m_log.downloadsFinished, 1);
    EXPECT_TRUE(m_log.errors.isEmpty());
    EXPECT_TRUE(m_started.isEmpty());
    EXPECT_TRUE(downloads().isEmpty());
}

TEST_F(UpdaterTest, DestroyingTheUpdaterMidDownloadLeavesNoFile)
{
    serveRelease(QStringLiteral("1.10"));
    HttpTestServer::Route heldPackage; // in flight until the test ends
    heldPackage.body = payload();
    heldPackage.held = true;
    m_server.setRoute(packagePath, heldPackage);
    makeUpdater().checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return m_server.hits(packagePath) == 1; }));
    m_updater.reset();
    EXPECT_TRUE(downloads().isEmpty());
}

} // namespace
} // namespace wharvel
