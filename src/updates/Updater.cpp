#include "updates/Updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <algorithm>

#include <sodium.h>

#include "updates/ThreadHandoff.h"
#include "updates/UpdateDownloader.h"
#include "updates/UpdateVerification.h"
#include "updates/UpdateVersion.h"
#include "updates/UpdaterDelegate.h"

#ifndef WHARVEL_UPDATE_PUBLIC_KEY
#error "WHARVEL_UPDATE_PUBLIC_KEY must be defined by the build"
#endif

namespace wharvel {
namespace {

using namespace std::chrono_literals;

constexpr int kFeedTimeoutMs = 30'000;
constexpr int kMaxRedirects = 5;
// Re-evaluate the schedule at least this often: timers stop while the machine sleeps.
constexpr std::chrono::milliseconds kMaxTimerStep = 1h;

QString refused(const QString& reason)
{
    return QStringLiteral("The update was refused because it could not be verified: %1 "
                          "The downloaded file was deleted and nothing was installed.")
        .arg(reason);
}

// File-name-safe text of a version taken from the feed.
QString safeFileText(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out += c;
        else if (c == u'.' || c == u'-' || c == u'_')
            out += c;
    }
    out = out.left(64);
    while (out.startsWith(u'.'))
        out.remove(0, 1);
    return out.isEmpty() ? QStringLiteral("new") : out;
}

// Verifies the package again (it has waited in the cache folder) and writes it over the
// running AppImage through a temporary file in the same folder, renamed into place.
QString replaceAppImage(const QString& source, const QString& target, qint64 length,
                        const QByteArray& signature, const QByteArray& publicKey)
{
    if (auto reason = verifyUpdateFile(source, length, signature, publicKey)) {
        QFile::remove(source);
        return refused(*reason);
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("The update could not be read: %1").arg(in.errorString());

    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        return QStringLiteral("Wharvel could not replace %1: %2. The verified update is at %3.")
            .arg(target, out.errorString(), source);
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            return QStringLiteral("The update could not be read: %1").arg(in.errorString());
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            return QStringLiteral("Wharvel could not replace %1: %2")
                .arg(target, out.errorString());
        }
    }
    const QFileDevice::Permissions executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                QFileDevice::WriteUser | QFileDevice::ExeUser;
    out.setPermissions(QFileInfo(target).permissions() | executable);
    if (!out.commit())
        return QStringLiteral("Wharvel could not replace %1: %2").arg(target, out.errorString());
    QFile::remove(source);
    return {};
}

} // namespace

// Runs work on the worker thread and done with its result back on the GUI thread. The
// worker is joined before the updater goes, so done never meets a destroyed updater; work
// posted after the worker stopped is dropped.
template <typename Work, typename Done> void Updater::runOnWorker(Work work, Done done)
{
    UpdateDownloader* worker = m_downloader;
    releaseHandoff();
    QMetaObject::invokeMethod(
        worker,
        [this, worker, work = std::move(work), done = std::move(done)]() mutable {
            acquireHandoff();
            auto result = work();
            releaseHandoff();
            QMetaObject::invokeMethod(
                this,
                [worker, done = std::move(done), result = std::move(result)]() mutable {
                    acquireHandoff();
                    done(std::move(result));
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

UpdaterConfiguration UpdaterConfiguration::fromBuild()
{
    UpdaterConfiguration config;
    config.currentVersion = QStringLiteral(WHARVEL_VERSION);
    config.publicKey = decodeUpdatePublicKey(QStringLiteral(WHARVEL_UPDATE_PUBLIC_KEY));
    // The AppImage runtime names the image it mounted in $APPIMAGE.
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    if (!appImage.isEmpty() && QFileInfo(appImage).isAbsolute() && QFileInfo(appImage).isFile())
        config.appImagePath = appImage;
    return config;
}

Updater::Updater(UpdaterDelegate& delegate, std::unique_ptr<UpdaterUserDriver> userDriver,
                 UpdaterConfiguration configuration, QObject* parent)
    : QObject(parent), m_delegate(delegate), m_driver(std::move(userDriver)),
      m_config(std::move(configuration))
{
    m_settingsPath =
        m_config.settingsPath.isEmpty() ? QSettings().fileName() : m_config.settingsPath;
    {
        const QSettings settings(m_settingsPath, QSettings::IniFormat);
        const QVariant checks = settings.value(QLatin1String(kAutomaticallyChecksKey));
        if (checks.isValid())
            m_automaticallyChecks = checks.toBool();
        m_automaticallyDownloads =
            settings.value(QLatin1String(kAutomaticallyDownloadsKey), false).toBool();
        m_lastCheckTime = settings.value(QLatin1String(kLastCheckTimeKey)).toDateTime();
        m_skippedVersion = settings.value(QLatin1String(kSkippedVersionKey)).toString();
        m_launchedBefore = settings.value(QLatin1String(kLaunchedBeforeKey), false).toBool();
    }
    m_settingsWriter.setMaxThreadCount(1);
    m_settingsWriter.setExpiryTimeout(-1);
    m_network = new QNetworkAccessManager(this);

    m_checkTimer.setSingleShot(true);
    m_checkTimer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_checkTimer, &QTimer::timeout, this, [this] {
        if (!m_automaticallyChecks) {
            askPermission();
            return;
        }
        const QDateTime last = lastUpdateCheckTime();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const bool due = !last.isValid() || last > now ||
                         last.msecsTo(now) >= qint64(m_config.checkInterval.count());
        if (due && m_phase == Phase::idle && automaticallyChecksForUpdates())
            checkForUpdatesInBackground();
        else
            scheduleNextCheck();
    });

    m_worker.setObjectName(QStringLiteral("UpdateDownloader"));
    m_downloader = new UpdateDownloader;
    m_downloader->moveToThread(&m_worker);
    connect(&m_worker, &QThread::finished, m_downloader, &QObject::deleteLater);
    connect(m_downloader, &UpdateDownloader::progress, this,
            [this](quint64 id, qint64 received, qint64 total) {
                acquireHandoff();
                if (id == m_downloadId && m_phase == Phase::downloading && m_visibleDownload)
                    m_driver->showDownloadProgress(received, total);
            });
    connect(m_downloader, &UpdateDownloader::finished, this, &Updater::onDownloadFinished);
    m_worker.start();
}

Updater::~Updater()
{
    ++m_session;
    if (m_feedReply) {
        m_feedReply->disconnect(this);
        m_feedReply->abort();
    }
    m_worker.quit();
    m_worker.wait();
    acquireHandoff();
    syncSettings();
}

void Updater::start()
{
    if (m_phase != Phase::stopped)
        return;
    if (!m_launchedBefore && !m_automaticallyChecks)
        writeSetting(kLaunchedBeforeKey, true);
    setPhase(Phase::idle);
    scheduleNextCheck();
}

bool Updater::canCheckForUpdates() const
{
    return m_canCheck;
}

void Updater::checkForUpdates()
{
    beginCheck(true);
}

void Updater::checkForUpdatesInBackground()
{
    beginCheck(false);
}

bool Updater::automaticallyChecksForUpdates() const
{
    return m_automaticallyChecks.value_or(false);
}

void Updater::setAutomaticallyChecksForUpdates(bool value)
{
    m_automaticallyChecks = value;
    writeSetting(kAutomaticallyChecksKey, value);
    scheduleNextCheck();
}

bool Updater::automaticallyDownloadsUpdates() const
{
    return m_automaticallyDownloads;
}

void Updater::setAutomaticallyDownloadsUpdates(bool value)
{
    m_automaticallyDownloads = value;
    writeSetting(kAutomaticallyDownloadsKey, value);
}

void Updater::syncSettings()
{
    m_settingsWriter.waitForDone();
    acquireHandoff();
}

QString Updater::skippedVersion() const
{
    return m_skippedVersion;
}

QDateTime Updater::lastUpdateCheckTime() const
{
    return m_lastCheckTime;
}

QString Updater::feedUrlString() const
{
    return m_delegate.feedUrlString(*this);
}

std::optional<std::chrono::milliseconds> Updater::nextCheckDelay() const
{
    if (!m_checkTimer.isActive())
        return std::nullopt;
    return std::chrono::milliseconds(m_checkTimer.remainingTime());
}

void Updater::setPhase(Phase phase)
{
    m_phase = phase;
    const bool canCheck = phase == Phase::idle;
    if (canCheck != m_canCheck) {
        m_canCheck = canCheck;
        Q_EMIT canCheckForUpdatesChanged(canCheck);
    }
}

void Updater::beginCheck(bool userInitiated)
{
    if (!canCheckForUpdates())
        return;
    ++m_session;
    m_userInitiated = userInitiated;
    m_checkTimer.stop();
    setPhase(Phase::checking);
    m_lastCheckTime = QDateTime::currentDateTimeUtc();
    writeSetting(kLastCheckTimeKey, m_lastCheckTime);

    const QString text = feedUrlString();
    const QUrl url(text, QUrl::StrictMode);
    if (!isAllowedUpdateUrl(url)) {
        fail(QStringLiteral("The update feed address %1 is not allowed: updates are only "
                            "fetched over HTTPS.")
                 .arg(text));
        return;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(kFeedTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Wharvel/" WHARVEL_VERSION));
    m_feedAbortReason.clear();
    m_feedReply = m_network->get(request);
    QNetworkReply* reply = m_feedReply;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        if (isAllowedUpdateUrl(target)) {
            Q_EMIT reply->redirectAllowed();
        } else {
            m_feedAbortReason = QStringLiteral("The update feed redirected to %1, which is not "
                                               "an HTTPS address.")
                                    .arg(target.toDisplayString());
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply](qint64 received, qint64 total) {
                if ((received > kMaxUpdateFeedBytes || total > kMaxUpdateFeedBytes) &&
                    m_feedAbortReason.isEmpty()) {
                    m_feedAbortReason =
                        QStringLiteral("The update feed could not be read: it is larger than "
                                       "%1 KiB.")
                            .arg(kMaxUpdateFeedBytes / 1024);
                    reply->abort();
                }
            });
    connect(reply, &QNetworkReply::finished, this, &Updater::onFeedFinished);
}

void Updater::onFeedFinished()
{
    QNetworkReply* reply = m_feedReply;
    m_feedReply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();

    if (!m_feedAbortReason.isEmpty()) {
        fail(m_feedAbortReason);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(QStringLiteral("The update feed could not be loaded from %1: %2")
                 .arg(feedUrlString(), reply->errorString()));
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        fail(QStringLiteral("The update feed could not be loaded from %1: the server answered %2.")
                 .arg(feedUrlString())
                 .arg(status));
        return;
    }
    const QByteArray data = reply->read(kMaxUpdateFeedBytes + 1);
    const QUrl url = reply->url();
    const quint64 session = m_session;
    // Parsing is cheap at these sizes, but it is the one untrusted-input step: keep it off
    // the GUI thread all the same.
    runOnWorker([data, url] { return parseUpdateFeed(data, url); },
                [this, session](Expected<UpdateFeed, QString> feed) {
                    if (session == m_session && m_phase == Phase::checking)
                        onFeedParsed(feed);
                });
}

void Updater::onFeedParsed(const Expected<UpdateFeed, QString>& feed)
{
    if (!feed) {
        fail(feed.error());
        return;
    }

    const UpdateItem* best = nullptr;
    const UpdateEnclosure* bestEnclosure = nullptr;
    const std::string current = m_config.currentVersion.toStdString();
    for (const UpdateItem& item : feed->items) {
        const std::string version = item.version.toStdString();
        if (compareVersions(version, current) <= 0)
            continue;
        if (best && compareVersions(version, best->version.toStdString()) <= 0)
            continue;
        if (const UpdateEnclosure* enclosure = chooseEnclosure(item)) {
            best = &item;
            bestEnclosure = enclosure;
        }
    }

    if (!best) {
        if (m_userInitiated)
            m_driver->showUpToDate(m_config.currentVersion);
        endSession();
        return;
    }
    // A skipped version is offered again only when the user asks.
    if (!m_userInitiated && best->version == skippedVersion()) {
        endSession();
        return;
    }
    m_item = *best;
    m_enclosure = *bestEnclosure;
    if (!m_userInitiated && automaticallyDownloadsUpdates()) {
        m_visibleDownload = false;
        startDownload();
        return;
    }
    offer(false);
}

void Updater::offer(bool downloaded)
{
    setPhase(Phase::offering);
    UpdateOffer offer;
    offer.version = m_item->version;
    offer.displayVersion = m_item->displayVersion;
    offer.currentVersion = m_config.currentVersion;
    offer.title = m_item->title;
    offer.releaseNotes = m_item->releaseNotes;
    offer.downloaded = downloaded;
    const quint64 session = m_session;
    QPointer<Updater> self(this);
    m_driver->showUpdateFound(offer, [self, session](UpdateChoice choice) {
        if (self && self->m_session == session && self->m_phase == Phase::offering)
            self->onChoice(choice);
    });
}

void Updater::onChoice(UpdateChoice choice)
{
    switch (choice) {
    case UpdateChoice::install:
        if (!m_downloadedPath.isEmpty()) {
            install();
        } else {
            m_visibleDownload = true;
            startDownload();
        }
        return;
    case UpdateChoice::skip:
        m_skippedVersion = m_item->version;
        writeSetting(kSkippedVersionKey, m_skippedVersion);
        removeDownload();
        endSession();
        return;
    case UpdateChoice::remindLater:
        removeDownload();
        endSession();
        return;
    }
}

void Updater::startDownload()
{
    setPhase(Phase::downloading);
    const quint64 id = ++m_downloadId;
    const QString folder = downloadFolder();
    const QString extension =
        m_config.appImagePath.isEmpty() ? QStringLiteral(".deb") : QStringLiteral(".AppImage");
    const QString finalPath =
        folder + QStringLiteral("/wharvel-update-") + safeFileText(m_item->version) + extension;
    const QString partPath = finalPath + QStringLiteral(".part");

    m_downloadCancelled = false;
    if (m_visibleDownload) {
        QPointer<Updater> self(this);
        m_driver->showDownloadStarted([self, id] {
            if (!self || id != self->m_downloadId || self->m_phase != Phase::downloading)
                return;
            self->m_downloadCancelled = true;
            UpdateDownloader* downloader = self->m_downloader;
            releaseHandoff();
            QMetaObject::invokeMethod(downloader, [downloader, id] {
                acquireHandoff();
                downloader->cancel(id);
            });
        });
    }
    releaseHandoff();
    QMetaObject::invokeMethod(m_downloader, [downloader = m_downloader, id, url = m_enclosure.url,
                                             length = m_enclosure.length,
                                             signature = m_enclosure.signature,
                                             key = m_config.publicKey, partPath, finalPath] {
        acquireHandoff();
        downloader->download(id, url, length, signature, key, partPath, finalPath);
    });
}

void Updater::onDownloadFinished(quint64 id, const QString& path, const QString& error,
                                 bool refused)
{
    acquireHandoff();
    if (id != m_downloadId || m_phase != Phase::downloading)
        return;
    if (m_visibleDownload)
        m_driver->showDownloadFinished();
    if (m_downloadCancelled) {
        // The user's own cancel needs no error window.
        removeDownload();
        endSession();
        return;
    }
    if (!error.isEmpty()) {
        // A background download fails quietly, unless the package was refused: the user
        // should learn that something served a bad update.
        fail(error, refused);
        return;
    }
    m_downloadedPath = path;
    if (m_visibleDownload)
        install();
    else
        offer(true);
}

void Updater::install()
{
    setPhase(Phase::installing);
    const quint64 session = m_session;
    const QString source = m_downloadedPath;
    const QString target = m_config.appImagePath;
    const qint64 length = m_enclosure.length;
    const QByteArray signature = m_enclosure.signature;
    const QByteArray key = m_config.publicKey;
    const QString displayVersion = m_item->displayVersion;

    if (!target.isEmpty()) {
        runOnWorker(
            [=] { return replaceAppImage(source, target, length, signature, key); },
            [this, session, target, displayVersion](const QString& error) {
                if (session != m_session)
                    return;
                m_downloadedPath.clear();
                if (!error.isEmpty()) {
                    fail(error, true);
                    return;
                }
                QPointer<Updater> self(this);
                m_driver->showInstalledAndRelaunch(displayVersion, [self, target](bool restart) {
                    if (!self || !restart)
                        return;
                    if (self->startProgram(target, {})) {
                        if (self->m_config.quitApplication)
                            self->m_config.quitApplication();
                        else
                            QCoreApplication::quit();
                    } else {
                        self->m_driver->showUpdateError(
                            QStringLiteral("Wharvel was updated, but the new version could not "
                                           "be started. Start it again yourself."));
                    }
                });
                endSession();
            });
        return;
    }

    // Check the package again: it may have waited in the cache folder since the download.
    runOnWorker(
        [=]() -> QString {
            if (auto reason = verifyUpdateFile(source, length, signature, key)) {
                QFile::remove(source);
                return refused(*reason);
            }
            return {};
        },
        [this, session, source, displayVersion](const QString& error) {
            if (session != m_session)
                return;
            if (!error.isEmpty()) {
                fail(error, true);
                return;
            }
            // The path is absolute, so it cannot be taken for an option.
            if (startProgram(QStringLiteral("xdg-open"), {source})) {
                m_driver->showPackageHandedOff(displayVersion, source);
            } else {
                m_driver->showUpdateError(
                    QStringLiteral("The verified update package could not be opened. Open %1 with "
                                   "your software installer to finish the update.")
                        .arg(source));
            }
            m_downloadedPath.clear();
            endSession();
        });
}

void Updater::fail(const QString& message, bool alwaysShow)
{
    if (m_userInitiated || alwaysShow || m_visibleDownload)
        m_driver->showUpdateError(message);
    removeDownload();
    endSession();
}

void Updater::endSession()
{
    m_item.reset();
    m_enclosure = {};
    m_visibleDownload = false;
    setPhase(Phase::idle);
    scheduleNextCheck();
}

void Updater::removeDownload()
{
    if (!m_downloadedPath.isEmpty())
        QFile::remove(m_downloadedPath);
    m_downloadedPath.clear();
}

void Updater::scheduleNextCheck()
{
    m_checkTimer.stop();
    if (m_phase == Phase::stopped || m_askingPermission)
        return;
    // Nobody has said yet whether the updater may check by itself: check nothing, and ask
    // when the first check would be due, from the second launch on, so that a first launch
    // is not interrupted.
    if (!m_automaticallyChecks) {
        if (m_launchedBefore)
            m_checkTimer.start(m_config.firstCheckDelay);
        return;
    }
    if (!automaticallyChecksForUpdates())
        return;
    const QDateTime last = lastUpdateCheckTime();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::chrono::milliseconds remaining{0};
    if (last.isValid() && last <= now)
        remaining = m_config.checkInterval - std::chrono::milliseconds(last.msecsTo(now));
    remaining = std::max(remaining, m_config.firstCheckDelay);
    remaining = std::min({remaining, kMaxTimerStep, m_config.checkInterval});
    m_checkTimer.start(std::max(remaining, std::chrono::milliseconds(0)));
}

void Updater::askPermission()
{
    m_askingPermission = true;
    QPointer<Updater> self(this);
    m_driver->showUpdatePermissionRequest([self](bool checkAutomatically) {
        if (!self)
            return;
        self->m_askingPermission = false;
        self->setAutomaticallyChecksForUpdates(checkAutomatically);
    });
}

void Updater::writeSetting(const char* key, const QVariant& value)
{
    releaseHandoff();
    m_settingsWriter.start([this, path = m_settingsPath, key = QString::fromLatin1(key), value] {
        acquireHandoff();
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(key, value);
        settings.sync();
        releaseHandoff();
    });
}

bool Updater::startProgram(const QString& program, const QStringList& arguments)
{
    if (m_config.startDetached)
        return m_config.startDetached(program, arguments);
    return QProcess::startDetached(program, arguments);
}

const UpdateEnclosure* Updater::chooseEnclosure(const UpdateItem& item) const
{
    const QString type =
        QString::fromUtf16(m_config.appImagePath.isEmpty() ? kDebianPackageType : kAppImageType);
    const QString architecture = QSysInfo::buildCpuArchitecture();
    for (const UpdateEnclosure& enclosure : item.enclosures) {
        if (enclosure.type == type &&
            (enclosure.architecture.isEmpty() || enclosure.architecture == architecture) &&
            isAllowedUpdateUrl(enclosure.url))
            return &enclosure;
    }
    return nullptr;
}

QString Updater::downloadFolder() const
{
    if (!m_config.downloadDirectory.isEmpty())
        return m_config.downloadDirectory;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/wharvel/updates");
}

} // namespace wharvel
