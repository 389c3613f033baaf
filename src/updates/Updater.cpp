// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/Updater.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <utility>

#include "concurrency/GuiThread.h"
#include "settings/Preferences.h"
#include "settings/SettingsKeys.h"
#include "updates/UpdateRequest.h"
#include "updates/UpdateVerification.h"
#include "updates/UpdaterDelegate.h"

#ifndef WHARVEL_UPDATE_PUBLIC_KEY
#error "WHARVEL_UPDATE_PUBLIC_KEY must be defined by the build"
#endif

namespace wharvel {
namespace {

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

} // namespace

UpdaterConfiguration UpdaterConfiguration::fromBuild()
{
    UpdaterConfiguration config;
    config.currentVersion = QStringLiteral(WHARVEL_VERSION);
    config.publicKey = decodeUpdatePublicKey(QStringLiteral(WHARVEL_UPDATE_PUBLIC_KEY));
    const InstallationFacts facts = currentInstallationFacts();
    config.installKind = detectInstallKind(facts);
    if (config.installKind == InstallKind::appImage)
        config.appImagePath = facts.appImage;
    return config;
}

Updater::Updater(UpdaterDelegate& delegate, std::unique_ptr<UpdaterUserDriver> userDriver,
                 UpdaterConfiguration configuration, QObject* parent)
    : QObject(parent), m_delegate(delegate), m_driver(std::move(userDriver)),
      m_config(std::move(configuration)),
      m_installer(m_config.appImagePath, m_config.startDetached, m_config.quitApplication),
      m_schedule(
          m_config.checkInterval, m_config.firstCheckDelay, [this] { return scheduleState(); },
          [this] { checkForUpdatesInBackground(); }, [this] { askPermission(); })
{
    m_preferences = m_config.preferences ? m_config.preferences : std::make_shared<Preferences>();
    m_launchedBefore = setting(SettingsKeys::launchedBefore()).toBool();

    // The check and the downloader report from the network thread; the pointer that finds the
    // updater again is made here, on the GUI thread, and only looked at there.
    const QPointer<Updater> self(this);
    m_check = new UpdateCheck([self](quint64 session, CheckResult result) {
        postToGuiThread([self, session, result = std::move(result)] {
            if (self)
                self->onCheckFinished(session, result);
        });
    });
    m_network.adopt(m_check);
    m_downloader = new UpdateDownloader(
        [self](quint64 id, qint64 received, qint64 total) {
            postToGuiThread([self, id, received, total] {
                if (self)
                    self->onDownloadProgress(id, received, total);
            });
        },
        [self](quint64 id, DownloadResult result) {
            postToGuiThread([self, id, result = std::move(result)] {
                if (self)
                    self->onDownloadFinished(id, result);
            });
        });
    m_network.adopt(m_downloader);
}

Updater::~Updater()
{
    ++m_session;
    syncSettings();
}

void Updater::start()
{
    if (m_phase != Phase::stopped)
        return;
    if (!m_launchedBefore && !storedAutomaticallyChecks())
        writeSetting(SettingsKeys::launchedBefore(), true);
    setPhase(Phase::idle);
    m_schedule.reschedule();
}

bool Updater::canCheckForUpdates() const
{
    return m_canCheck;
}

void Updater::checkForUpdates()
{
    // Without a key nothing fetched could be trusted, so nothing is fetched; the user who
    // asks learns why.
    if (!isAvailable()) {
        if (canCheckForUpdates())
            m_driver->showUpdateError(unavailableReason());
        return;
    }
    beginCheck(true);
}

void Updater::checkForUpdatesInBackground()
{
    beginCheck(false);
}

bool Updater::automaticallyChecksForUpdates() const
{
    return storedAutomaticallyChecks().value_or(false);
}

void Updater::setAutomaticallyChecksForUpdates(bool value)
{
    writeSetting(SettingsKeys::automaticallyChecksForUpdates(), value);
    m_schedule.reschedule();
}

bool Updater::automaticallyDownloadsUpdates() const
{
    return setting(SettingsKeys::automaticallyDownloadsUpdates()).toBool();
}

void Updater::setAutomaticallyDownloadsUpdates(bool value)
{
    writeSetting(SettingsKeys::automaticallyDownloadsUpdates(), value);
}

void Updater::syncSettings()
{
    m_preferences->sync();
}

QString Updater::skippedVersion() const
{
    return setting(SettingsKeys::skippedVersion()).toString();
}

QDateTime Updater::lastUpdateCheckTime() const
{
    return setting(SettingsKeys::lastUpdateCheckTime()).toDateTime();
}

InstallKind Updater::installKind() const
{
    if (!m_config.appImagePath.isEmpty())
        return InstallKind::appImage;
    // An AppImage whose image is not known cannot be replaced.
    return m_config.installKind == InstallKind::appImage ? InstallKind::other
                                                         : m_config.installKind;
}

bool Updater::isAvailable() const
{
    return m_config.publicKey.size() == updatePublicKeyBytes;
}

QString Updater::unavailableReason() const
{
    if (isAvailable())
        return {};
    return QCoreApplication::translate(
        "wharvel::Updater", "This build of Wharvel cannot update itself: it was built without the "
                            "key that verifies updates. Get new versions where you got this one.");
}

QString Updater::feedUrlString() const
{
    return m_delegate.feedUrlString(*this);
}

std::optional<std::chrono::milliseconds> Updater::nextCheckDelay() const
{
    return m_schedule.nextCheckDelay();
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
    if (!canCheckForUpdates() || !isAvailable())
        return;
    ++m_session;
    m_userInitiated = userInitiated;
    m_schedule.stop();
    setPhase(Phase::checking);
    writeSetting(SettingsKeys::lastUpdateCheckTime(), QDateTime::currentDateTimeUtc());

    const QString text = feedUrlString();
    const QUrl url(text, QUrl::StrictMode);
    if (!isAllowedUpdateUrl(url)) {
        fail(UpdateError::check(
            QCoreApplication::translate("wharvel::Updater",
                                        "The update feed address %1 is not allowed: "
                                        "updates are only fetched over HTTPS.")
                .arg(text)));
        return;
    }
    m_network.post([check = m_check, session = m_session, url,
                    key = m_config.publicKey](QNetworkAccessManager& network) {
        check->start(network, session, url, key);
    });
}

void Updater::onCheckFinished(quint64 session, const CheckResult& feed)
{
    if (session != m_session || m_phase != Phase::checking)
        return;
    if (!feed) {
        fail(feed.error());
        return;
    }
    // Only a package of this copy's own kind is ever installed. Without one (another kind of
    // installation, or a feed that has none for it) a newer release is announced with its
    // release page, never a package of another kind.
    std::optional<UpdateCandidate> update;
    if (installKind() != InstallKind::other)
        update = chooseUpdate(*feed, m_config.currentVersion, m_installer.packageType(),
                              QSysInfo::buildCpuArchitecture());
    m_linkOnly = false;
    if (!update) {
        if (std::optional<UpdateItem> release = newestRelease(*feed, m_config.currentVersion)) {
            update = UpdateCandidate{std::move(*release), UpdateEnclosure{}};
            m_linkOnly = true;
        }
    }
    if (!update) {
        if (m_userInitiated)
            m_driver->showUpToDate(m_config.currentVersion);
        endSession();
        return;
    }
    // A skipped version is offered again only when the user asks.
    if (!m_userInitiated && update->item.version == skippedVersion()) {
        endSession();
        return;
    }
    m_update = std::move(update);
    if (!m_userInitiated && automaticallyDownloadsUpdates() && !m_linkOnly) {
        m_visibleDownload = false;
        startDownload();
        return;
    }
    offer(false);
}

void Updater::offer(bool downloaded)
{
    setPhase(Phase::offering);
    const UpdateItem& item = m_update->item;
    UpdateOffer offer;
    offer.version = item.version;
    offer.displayVersion = item.displayVersion;
    offer.currentVersion = m_config.currentVersion;
    offer.title = item.title;
    offer.releaseNotes = item.releaseNotes;
    offer.downloaded = downloaded;
    offer.installable = !m_linkOnly;
    offer.releasePage = item.releasePage;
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
        if (m_linkOnly) {
            // Nothing here to install: the offer only pointed to the release page.
            endSession();
        } else if (!m_downloadedPath.isEmpty()) {
            install();
        } else {
            m_visibleDownload = true;
            startDownload();
        }
        return;
    case UpdateChoice::skip:
        writeSetting(SettingsKeys::skippedVersion(), m_update->item.version);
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
    const QString finalPath = downloadFolder() + QStringLiteral("/wharvel-update-") +
                              safeFileText(m_update->item.version) + m_installer.packageExtension();
    const QString partPath = finalPath + QStringLiteral(".part");

    m_downloadCancelled = false;
    if (m_visibleDownload) {
        QPointer<Updater> self(this);
        m_driver->showDownloadStarted([self, id] {
            if (!self || id != self->m_downloadId || self->m_phase != Phase::downloading)
                return;
            self->m_downloadCancelled = true;
            self->m_network.post([downloader = self->m_downloader, id](QNetworkAccessManager&) {
                downloader->cancel(id);
            });
        });
    }
    const UpdateEnclosure& package = m_update->enclosure;
    DownloadRequest request;
    request.id = id;
    request.url = package.url;
    request.length = package.length;
    request.sha256 = package.sha256;
    request.partPath = partPath;
    request.finalPath = finalPath;
    m_network.post([downloader = m_downloader,
                    request = std::move(request)](QNetworkAccessManager& network) mutable {
        downloader->download(network, std::move(request));
    });
}

void Updater::onDownloadProgress(quint64 id, qint64 received, qint64 total)
{
    if (id == m_downloadId && m_phase == Phase::downloading && m_visibleDownload)
        m_driver->showDownloadProgress(received, total);
}

void Updater::onDownloadFinished(quint64 id, const DownloadResult& result)
{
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
    if (!result) {
        fail(result.error());
        return;
    }
    m_downloadedPath = *result;
    if (m_visibleDownload)
        install();
    else
        offer(true);
}

void Updater::install()
{
    setPhase(Phase::installing);
    const quint64 session = m_session;
    const QString package = m_downloadedPath;
    runThenApply(
        m_executor, this,
        [installer = &m_installer, package, length = m_update->enclosure.length,
         sha256 = m_update->enclosure.sha256] {
            return installer->prepare(package, length, sha256);
        },
        [this, session, package](const Expected<void, UpdateError>& prepared) {
            if (session != m_session)
                return;
            // A package that failed its check is gone already, and one that was verified but
            // could not be written over the image stays for the user: either way it is no
            // longer the updater's to remove.
            m_downloadedPath.clear();
            if (!prepared)
                fail(prepared.error());
            else
                onInstalled(package);
        });
}

void Updater::onInstalled(const QString& package)
{
    const QString displayVersion = m_update->item.displayVersion;
    if (m_installer.replacesAppImage()) {
        QPointer<Updater> self(this);
        m_driver->showInstalledAndRelaunch(displayVersion, [self](bool restart) {
            if (!self || !restart)
                return;
            if (auto relaunched = self->m_installer.relaunch(); !relaunched)
                self->m_driver->showUpdateError(relaunched.error().message);
        });
    } else if (auto handedOff = m_installer.handOff(package)) {
        m_driver->showPackageHandedOff(displayVersion, package);
    } else {
        m_driver->showUpdateError(handedOff.error().message);
    }
    endSession();
}

void Updater::fail(const UpdateError& error)
{
    // What the user did not ask for fails quietly, except a refused package (the user should
    // learn that something served a bad update) and a verified one that could not be
    // installed.
    const bool alwaysShown =
        error.kind == UpdateError::Kind::refused || error.kind == UpdateError::Kind::install;
    if (m_userInitiated || m_visibleDownload || alwaysShown)
        m_driver->showUpdateError(error.message);
    removeDownload();
    endSession();
}

void Updater::endSession()
{
    m_update.reset();
    m_visibleDownload = false;
    setPhase(Phase::idle);
    m_schedule.reschedule();
}

void Updater::removeDownload()
{
    if (!m_downloadedPath.isEmpty())
        QFile::remove(m_downloadedPath);
    m_downloadedPath.clear();
}

UpdateScheduleState Updater::scheduleState() const
{
    UpdateScheduleState state;
    state.running = m_phase != Phase::stopped && !m_askingPermission && isAvailable();
    state.idle = m_phase == Phase::idle;
    state.automatic = storedAutomaticallyChecks();
    state.launchedBefore = m_launchedBefore;
    state.lastCheck = lastUpdateCheckTime();
    return state;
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

QVariant Updater::setting(const QString& key) const
{
    return m_preferences->value(key);
}

void Updater::writeSetting(const QString& key, const QVariant& value)
{
    m_preferences->setValue(key, value);
}

std::optional<bool> Updater::storedAutomaticallyChecks() const
{
    // Absent until the user has answered the one-time question or used the settings switch.
    const QVariant value = setting(SettingsKeys::automaticallyChecksForUpdates());
    return value.isValid() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

QString Updater::downloadFolder() const
{
    if (!m_config.downloadDirectory.isEmpty())
        return m_config.downloadDirectory;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/wharvel/updates");
}

} // namespace wharvel
