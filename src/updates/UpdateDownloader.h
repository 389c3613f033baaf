// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "models/Expected.h"
#include "updates/UpdateError.h"
#include "updates/UpdateVerification.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace wharvel {

// The path of the verified package, or why there is none.
using DownloadResult = Expected<QString, UpdateError>;

// What to download, where to put it, and what it must match.
struct DownloadRequest
{
    quint64 id = 0;
    QUrl url;
    qint64 length = 0;
    QByteArray sha256; // 32 raw bytes, from the signed feed
    QString partPath;  // written while the download runs
    QString finalPath; // the verified package
};

// Downloads one update package to a file and checks its length and SHA-256 against the
// values of the signed feed while the bytes arrive.
// Lives on the updater's network thread (UpdateNetwork), so that neither the file writes nor
// the checksum run on the GUI thread: made on the GUI thread and adopted there; every later
// call is made on that thread, and the handlers are called there too.
class UpdateDownloader final : public QObject
{
    Q_OBJECT

public:
    using ProgressHandler = std::function<void(quint64 id, qint64 received, qint64 total)>;
    using FinishedHandler = std::function<void(quint64 id, DownloadResult result)>;

    UpdateDownloader(ProgressHandler onProgress, FinishedHandler onFinished,
                     QObject* parent = nullptr);
    ~UpdateDownloader() override;

    // Starts a download; a running one is abandoned. The verified file ends at finalPath;
    // on any failure nothing is left at partPath or finalPath. A package that arrives but
    // fails its length or checksum check ends with a refused error, any other failure
    // with a download error.
    void download(QNetworkAccessManager& network, DownloadRequest request);
    void cancel(quint64 id);

private:
    void onReadyRead();
    void onFinished();
    // Ends the download at the first failure; the reply handlers stop looking at it.
    void abort(UpdateError error);
    void fail(const UpdateError& error);
    void resetReply();

    const ProgressHandler m_onProgress;
    const FinishedHandler m_onFinished;
    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    quint64 m_id = 0;
    qint64 m_length = 0;
    std::optional<PackageCheck> m_check;
    QString m_finalPath;
    std::optional<UpdateError> m_abort; // why the reply was aborted, reported when it ends
};

} // namespace wharvel
