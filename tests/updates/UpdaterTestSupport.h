// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "HttpTestServer.h"
#include "support/QtWait.h"
#include "updates/Updater.h"
#include "updates/UpdaterDelegate.h"
#include "updates/UpdaterUserDriver.h"

namespace wharvel::test {

// An Ed25519 key pair made for one test.
struct SigningKey
{
    SigningKey();
    QByteArray publicKey; // 32 raw bytes
    QByteArray secretKey;
    QByteArray sign(const QByteArray& data) const; // base64 signature
};

QByteArray sha256(const QByteArray& data); // 32 raw bytes

struct FeedEntry
{
    QString version;
    QUrl url;
    qint64 length = 0;
    QByteArray sha256; // 32 raw bytes, written as hexadecimal
    QString type = QStringLiteral("application/vnd.debian.binary-package");
    QString releaseNotes = QStringLiteral("Faster scans.");
    QString displayVersion = {}; // wharvel:shortVersionString when set
    QString architecture = {};   // wharvel:architecture when set
    QString link = {};           // <link> when set
};

QByteArray feedXml(const QList<FeedEntry>& entries);

// Serves `xml` at `path` and its detached signature by `key` at `path` + ".sig", the way a
// release is published.
void serveSignedFeed(HttpTestServer& server, const QByteArray& xml, const SigningKey& key,
                     const QString& path = QStringLiteral("/appcast.xml"));

class TestDelegate final : public UpdaterDelegate
{
public:
    explicit TestDelegate(QString url) : m_url(std::move(url)) {}
    QString feedUrlString(const Updater&) const override { return m_url; }
    void setUrl(QString url) { m_url = std::move(url); }

private:
    QString m_url;
};

// Records what the updater shows and answers offers as told.
class RecordingDriver final : public UpdaterUserDriver
{
public:
    struct Log
    {
        QList<UpdateOffer> offers;
        int upToDate = 0;
        QStringList errors;
        int downloadsStarted = 0;
        int downloadsFinished = 0;
        QStringList installed; // display versions
        QStringList handedOff; // package paths
        std::function<void(UpdateChoice)> pendingReply;
        std::function<void(bool)> pendingRelaunch;
        int permissionRequests = 0;
        std::function<void()> cancelDownload;
        std::function<void(bool)> pendingPermission;
        std::optional<UpdateChoice> answer = UpdateChoice::install; // empty: keep it pending

        int events() const
        {
            return int(offers.size()) + upToDate + int(errors.size()) + int(installed.size()) +
                   int(handedOff.size());
        }
    };

    explicit RecordingDriver(Log& log) : m_log(log) {}

    void showUpdatePermissionRequest(std::function<void(bool)> reply) override
    {
        ++m_log.permissionRequests;
        m_log.pendingPermission = std::move(reply);
    }
    void showUpdateFound(const UpdateOffer& offer,
                         std::function<void(UpdateChoice)> reply) override;
    void showUpToDate(const QString&) override { ++m_log.upToDate; }
    void showUpdateError(const QString& message) override { m_log.errors << message; }
    void showDownloadStarted(std::function<void()> cancel) override
    {
        ++m_log.downloadsStarted;
        m_log.cancelDownload = std::move(cancel);
    }
    void showDownloadProgress(qint64, qint64) override {}
    void showDownloadFinished() override { ++m_log.downloadsFinished; }
    void showInstalledAndRelaunch(const QString& version, std::function<void(bool)> reply) override
    {
        m_log.installed << version;
        m_log.pendingRelaunch = std::move(reply);
    }
    void showPackageHandedOff(const QString&, const QString& path) override
    {
        m_log.handedOff << path;
    }

private:
    Log& m_log;
};

// An updater at version 1.0 whose signed feed, on a loopback server, announces nothing and
// is held back until the test calls releaseFeed(), so a check stays under way for as long as
// the test looks at it. What it shows goes to m_log.
class UpToDateFeedTest : public testing::Test
{
protected:
    void SetUp() override;
    std::unique_ptr<Updater> makeUpdater(bool start = true);
    // Answers the feed requests that arrived so far, and every later one at once.
    void releaseFeed();

    using HttpTestServer = test::HttpTestServer;
    QTemporaryDir m_dir;
    HttpTestServer m_server;
    SigningKey m_key;
    QByteArray m_publicKey = m_key.publicKey; // the build's key; empty: a build without one
    InstallKind m_installKind = InstallKind::debianPackage;
    TestDelegate m_delegate{QString()};
    RecordingDriver::Log m_log;
};

} // namespace wharvel::test
