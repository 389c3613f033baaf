// SPDX-License-Identifier: GPL-3.0-or-later
// The release tooling of docs/updates.md, run for real: a key made with OpenSSL, a package
// described and a feed signed by scripts/sign-release.sh, then the updater fetching,
// verifying and installing that release from a loopback server.
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HttpTestServer.h"
#include "UpdaterTestSupport.h"
#include "settings/Preferences.h"
#include "support/CliRun.h"
#include "updates/UpdateVerification.h"
#include "updates/Updater.h"

namespace wharvel {
namespace {

using test::CliRun;
using test::HttpTestServer;

CliRun signRelease(const std::vector<std::string>& arguments)
{
    return test::runProgram(WHARVEL_SIGN_RELEASE_SCRIPT, arguments);
}

class SignReleaseScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_server.listen());
        const CliRun key = test::runProgram(
            "openssl", {"genpkey", "-algorithm", "ed25519", "-out", path("key.pem")});
        ASSERT_EQ(key.exitCode, 0) << key.err;
    }

    std::string path(const char* name) const
    {
        return m_dir.filePath(QLatin1String(name)).toStdString();
    }
    void write(const char* name, const QByteArray& data)
    {
        QFile file(m_dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(data), data.size());
    }
    QByteArray read(const QString& file) const
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(missing)");
    }

    QTemporaryDir m_dir;
    HttpTestServer m_server;
};

TEST_F(SignReleaseScriptTest, ASignedReleaseIsOfferedAndInstalled)
{
    const CliRun publicKey = signRelease({"public-key", path("key.pem")});
    ASSERT_EQ(publicKey.exitCode, 0) << publicKey.err;
    const QByteArray key = decodeUpdatePublicKey(QString::fromStdString(publicKey.out));
    ASSERT_EQ(key.size(), updatePublicKeyBytes) << publicKey.out;

    QByteArray package;
    for (int i = 0; i < 100'000; ++i)
        package.append(char(i * 13));
    write("wharvel_1.10_amd64.deb", package);
    const CliRun enclosure = signRelease({"enclosure", path("wharvel_1.10_amd64.deb")});
    ASSERT_EQ(enclosure.exitCode, 0) << enclosure.err;
    EXPECT_EQ(QByteArray::fromStdString(enclosure.out),
              "length=\"100000\" wharvel:sha256=\"" + test::sha256(package).toHex() + "\"\n");

    // The feed as a release manager writes it, around the script's attributes.
    const QByteArray feed = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:wharvel="https://wharvel.app/xmlns/updates/1">
  <channel>
    <title>Wharvel</title>
    <item>
      <title>Wharvel 1.10</title>
      <wharvel:version>1.10.0</wharvel:version>
      <description>Faster scans.</description>
      <enclosure url="wharvel_1.10_amd64.deb" type="application/vnd.debian.binary-package"
                 )" + QByteArray::fromStdString(enclosure.out).trimmed() +
                            R"(/>
    </item>
  </channel>
</rss>
)";
    write("appcast.xml", feed);
    const CliRun signedFeed = signRelease({"feed", path("key.pem"), path("appcast.xml")});
    ASSERT_EQ(signedFeed.exitCode, 0) << signedFeed.err;
    const QByteArray signature = read(m_dir.filePath(QStringLiteral("appcast.xml.sig")));
    EXPECT_TRUE(verifyUpdateFeed(feed, signature, key));

    // Published as they are.
    for (const char* name : {"appcast.xml", "appcast.xml.sig", "wharvel_1.10_amd64.deb"}) {
        HttpTestServer::Route route;
        route.body = read(m_dir.filePath(QLatin1String(name)));
        m_server.setRoute(QLatin1Char('/') + QLatin1String(name), route);
    }
    test::TestDelegate delegate(m_server.url(QStringLiteral("/appcast.xml")).toString());
    test::RecordingDriver::Log log;
    QList<QStringList> started;
    UpdaterConfiguration c;
    c.currentVersion = QStringLiteral("1.9");
    c.publicKey = key;
    c.preferences = std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("settings.ini")));
    c.downloadDirectory = m_dir.filePath(QStringLiteral("downloads"));
    c.firstCheckDelay = std::chrono::hours(1);
    c.startDetached = [&](const QString& program, const QStringList& arguments) {
        started << (QStringList{program} + arguments);
        return true;
    };
    Updater updater(delegate, std::make_unique<test::RecordingDriver>(log), c);
    updater.start();
    updater.checkForUpdates();
    ASSERT_TRUE(test::waitUntil([&] { return log.events() >= 2 && updater.canCheckForUpdates(); }));
    EXPECT_TRUE(log.errors.isEmpty()) << log.errors.join(u'\n').toStdString();
    ASSERT_EQ(log.offers.size(), 1);
    EXPECT_EQ(log.offers[0].version, u"1.10.0");
    ASSERT_EQ(log.handedOff.size(), 1);
    EXPECT_EQ(read(log.handedOff[0]), package);
    EXPECT_EQ(started.size(), 1);
}

TEST_F(SignReleaseScriptTest, RefusesWhatTheUpdaterWouldRefuse)
{
    write("doctype.xml", "<!DOCTYPE rss><rss/>");
    write("huge.xml", "<rss>" + QByteArray(1024 * 1024, ' ') + "</rss>");
    for (const char* name : {"doctype.xml", "huge.xml", "missing.xml"}) {
        SCOPED_TRACE(name);
        const CliRun signedFeed = signRelease({"feed", path("key.pem"), path(name)});
        EXPECT_NE(signedFeed.exitCode, 0);
        EXPECT_FALSE(signedFeed.err.empty());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path(name) + ".sig")));
    }
    EXPECT_EQ(signRelease({"sign"}).exitCode, 2);
}

} // namespace
} // namespace wharvel
