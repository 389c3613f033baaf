#include "updates/UpdateDownloader.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "updates/ThreadHandoff.h"
#include "updates/UpdateVerification.h"

namespace wharvel {
namespace {

constexpr int kTransferTimeoutMs = 60'000;
constexpr int kMaxRedirects = 5;

QString verificationFailure(const QString& reason)
{
    return QStringLiteral("The update was refused because it could not be verified: %1 "
                          "The downloaded file was deleted and nothing was installed.")
        .arg(reason);
}

} // namespace

UpdateDownloader::UpdateDownloader(QObject* parent) : QObject(parent) {}

UpdateDownloader::~UpdateDownloader()
{
    if (m_reply) {
        m_abortReason = QStringLiteral("cancelled");
        m_reply->abort();
    }
    resetReply();
    if (m_file.isOpen()) {
        m_file.close();
        QFile::remove(m_file.fileName());
    }
}

void UpdateDownloader::download(quint64 id, const QUrl& url, qint64 length,
                                const QByteArray& signature, const QByteArray& publicKey,
                                const QString& partPath, const QString& finalPath)
{
    acquireHandoff();
    resetReply();
    if (m_file.isOpen()) {
        m_file.close();
        QFile::remove(m_file.fileName());
    }
    m_id = id;
    m_length = length;
    m_received = 0;
    m_signature = signature;
    m_publicKey = publicKey;
    m_finalPath = finalPath;
    m_abortReason.clear();
    m_refused = false;

    if (!isAllowedUpdateUrl(url)) {
        releaseHandoff();
        Q_EMIT finished(id, {},
                        QStringLiteral("The update address %1 is not allowed: updates are only "
                                       "downloaded over HTTPS.")
                            .arg(url.toDisplayString()),
                        false);
        return;
    }

    const QString folder = QFileInfo(partPath).absolutePath();
    if (!QDir().mkpath(folder)) {
        releaseHandoff();
        Q_EMIT finished(id, {}, QStringLiteral("The folder %1 could not be created.").arg(folder),
                        false);
        return;
    }
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::remove(finalPath);
    m_file.setFileName(partPath);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        releaseHandoff();
        Q_EMIT finished(id, {},
                        QStringLiteral("The update could not be saved to %1: %2")
                            .arg(partPath, m_file.errorString()),
                        false);
        return;
    }

    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Wharvel/" WHARVEL_VERSION));
    m_reply = m_network->get(request);
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        if (isAllowedUpdateUrl(target)) {
            Q_EMIT reply->redirectAllowed();
        } else {
            m_abortReason = QStringLiteral("The update server redirected to %1, which is not "
                                           "an HTTPS address.")
                                .arg(target.toDisplayString());
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (!m_abortReason.isEmpty())
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400)
            return; // a redirect; the redirected handler decides
        if (status != 200) {
            m_abortReason =
                QStringLiteral("The update could not be downloaded: the server answered %1.")
                    .arg(status);
            reply->abort();
            return;
        }
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() != m_length) {
            m_refused = true;
            m_abortReason = verificationFailure(
                QStringLiteral("The server announced %1 bytes, but the update feed announced %2.")
                    .arg(announced.toLongLong())
                    .arg(m_length));
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, &UpdateDownloader::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &UpdateDownloader::onFinished);
}

void UpdateDownloader::cancel(quint64 id)
{
    acquireHandoff();
    if (id != m_id || !m_reply)
        return;
    m_abortReason = QStringLiteral("The download was cancelled.");
    m_reply->abort();
}

void UpdateDownloader::onReadyRead()
{
    if (!m_reply || !m_abortReason.isEmpty())
        return;
    const QByteArray chunk = m_reply->readAll();
    m_received += chunk.size();
    if (m_received > m_length) {
        m_refused = true;
        m_abortReason = verificationFailure(
            QStringLiteral("The download is longer than the %1 bytes the update feed announced.")
                .arg(m_length));
        m_reply->abort();
        return;
    }
    if (m_file.write(chunk) != chunk.size()) {
        m_abortReason =
            QStringLiteral("The update could not be saved: %1").arg(m_file.errorString());
        m_reply->abort();
        return;
    }
    releaseHandoff();
    Q_EMIT progress(m_id, m_received, m_length);
}

void UpdateDownloader::onFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    onReadyRead();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!m_abortReason.isEmpty()) {
        fail(m_abortReason, m_refused);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(QStringLiteral("The update could not be downloaded: %1").arg(reply->errorString()));
        return;
    }
    if (status != 200) {
        fail(QStringLiteral("The update could not be downloaded: the server answered %1.")
                 .arg(status));
        return;
    }
    resetReply();

    if (!m_file.flush()) {
        fail(QStringLiteral("The update could not be saved: %1").arg(m_file.errorString()));
        return;
    }
    m_file.close();
    if (auto reason = verifyUpdateFile(m_file.fileName(), m_length, m_signature, m_publicKey)) {
        fail(verificationFailure(*reason), true);
        return;
    }
    if (!QFile::rename(m_file.fileName(), m_finalPath)) {
        fail(QStringLiteral("The update could not be saved to %1.").arg(m_finalPath));
        return;
    }
    releaseHandoff();
    Q_EMIT finished(m_id, m_finalPath, {}, false);
}

void UpdateDownloader::fail(const QString& error, bool refused)
{
    resetReply();
    if (m_file.isOpen())
        m_file.close();
    if (!m_file.fileName().isEmpty())
        QFile::remove(m_file.fileName());
    QFile::remove(m_finalPath);
    releaseHandoff();
    Q_EMIT finished(m_id, {}, error, refused);
}

void UpdateDownloader::resetReply()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
    }
    m_reply = nullptr;
}

} // namespace wharvel
