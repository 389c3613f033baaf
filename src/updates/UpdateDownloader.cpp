// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/UpdateDownloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "updates/UpdateRequest.h"
#include "updates/UpdateVerification.h"

namespace wharvel {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds transferTimeout = 60s;

} // namespace

UpdateDownloader::UpdateDownloader(ProgressHandler onProgress, FinishedHandler onFinished,
                                   QObject* parent)
    : QObject(parent), m_onProgress(std::move(onProgress)), m_onFinished(std::move(onFinished))
{}

UpdateDownloader::~UpdateDownloader()
{
    if (m_reply)
        abort(UpdateError::download(QStringLiteral("cancelled")));
    resetReply();
    if (m_file.isOpen()) {
        m_file.close();
        QFile::remove(m_file.fileName());
    }
}

void UpdateDownloader::download(QNetworkAccessManager& network, DownloadRequest request)
{
    resetReply();
    if (m_file.isOpen()) {
        m_file.close();
        QFile::remove(m_file.fileName());
    }
    const quint64 id = request.id;
    const QUrl url = request.url;
    const QString partPath = request.partPath;
    m_id = id;
    m_length = request.length;
    m_check.emplace(request.length, std::move(request.sha256));
    m_finalPath = std::move(request.finalPath);
    m_abort.reset();

    const auto refuse = [this, id](UpdateError error) {
        m_onFinished(id, unexpected(std::move(error)));
    };
    if (!isAllowedUpdateUrl(url)) {
        refuse(UpdateError::download(
            QCoreApplication::translate("wharvel::Updater",
                                        "The update address %1 is not allowed: "
                                        "updates are only downloaded over HTTPS.")
                .arg(url.toDisplayString())));
        return;
    }

    const QString folder = QFileInfo(partPath).absolutePath();
    if (!QDir().mkpath(folder)) {
        refuse(UpdateError::download(
            QCoreApplication::translate("wharvel::Updater", "The folder %1 could not be created.")
                .arg(folder)));
        return;
    }
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::remove(m_finalPath);
    m_file.setFileName(partPath);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        refuse(
            UpdateError::download(QCoreApplication::translate(
                                      "wharvel::Updater", "The update could not be saved to %1: %2")
                                      .arg(partPath, m_file.errorString())));
        return;
    }

    m_reply = sendUpdateRequest(network, url, transferTimeout, [this](const QUrl& target) {
        m_abort = UpdateError::download(
            QCoreApplication::translate("wharvel::Updater", "The update server redirected to %1, "
                                                            "which is not an HTTPS address.")
                .arg(target.toDisplayString()));
    });
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (m_abort)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400)
            return; // a redirect; the redirected handler decides
        if (status != 200) {
            abort(UpdateError::download(
                QCoreApplication::translate(
                    "wharvel::Updater",
                    "The update could not be downloaded: the server answered %1.")
                    .arg(status)));
            return;
        }
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() != m_length) {
            abort(UpdateError::refused(
                QCoreApplication::translate(
                    "wharvel::Updater",
                    "The server announced %1 bytes, but the update feed announced %2.")
                    .arg(announced.toLongLong())
                    .arg(m_length)));
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, &UpdateDownloader::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &UpdateDownloader::onFinished);
}

void UpdateDownloader::cancel(quint64 id)
{
    if (id != m_id || !m_reply)
        return;
    abort(UpdateError::download(
        QCoreApplication::translate("wharvel::Updater", "The download was cancelled.")));
}

void UpdateDownloader::onReadyRead()
{
    if (!m_reply || m_abort)
        return;
    const QByteArray chunk = m_reply->readAll();
    // What is checked is exactly what is written, as it arrives: the file is not read back.
    if (!m_check->add(chunk)) {
        abort(m_check->finish().error());
        return;
    }
    if (m_file.write(chunk) != chunk.size()) {
        abort(UpdateError::download(
            QCoreApplication::translate("wharvel::Updater", "The update could not be saved: %1")
                .arg(m_file.errorString())));
        return;
    }
    m_onProgress(m_id, m_check->received(), m_length);
}

void UpdateDownloader::onFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    onReadyRead();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_abort) {
        fail(*m_abort);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(UpdateError::download(QCoreApplication::translate(
                                       "wharvel::Updater", "The update could not be downloaded: %1")
                                       .arg(reply->errorString())));
        return;
    }
    if (status != 200) {
        fail(UpdateError::download(
            QCoreApplication::translate(
                "wharvel::Updater", "The update could not be downloaded: the server answered %1.")
                .arg(status)));
        return;
    }
    resetReply();

    if (!m_file.flush()) {
        fail(UpdateError::download(
            QCoreApplication::translate("wharvel::Updater", "The update could not be saved: %1")
                .arg(m_file.errorString())));
        return;
    }
    m_file.close();
    if (auto verified = m_check->finish(); !verified) {
        fail(verified.error());
        return;
    }
    if (!QFile::rename(m_file.fileName(), m_finalPath)) {
        fail(UpdateError::download(
            QCoreApplication::translate("wharvel::Updater", "The update could not be saved to %1.")
                .arg(m_finalPath)));
        return;
    }
    m_onFinished(m_id, m_finalPath);
}

void UpdateDownloader::abort(UpdateError error)
{
    m_abort = std::move(error);
    if (m_reply)
        m_reply->abort();
}

void UpdateDownloader::fail(const UpdateError& error)
{
    resetReply();
    if (m_file.isOpen())
        m_file.close();
    if (!m_file.fileName().isEmpty())
        QFile::remove(m_file.fileName());
    QFile::remove(m_finalPath);
    m_onFinished(m_id, unexpected(error));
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
