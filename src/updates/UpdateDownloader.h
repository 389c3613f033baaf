#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <optional>

#include "models/Expected.h"
#include "updates/UpdateError.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace wharvel {

// The path of the verified package, or why there is none.
using DownloadResult = Expected<QString, UpdateError>;

// Downloads one update package to a file and verifies its length and Ed25519 signature.
// Lives on the updater's worker thread, so that neither the file writes nor the signature
// check run on the GUI thread; it is driven by queued calls.
class UpdateDownloader final : public QObject
{
    Q_OBJECT

public:
    explicit UpdateDownloader(QObject* parent = nullptr);
    ~UpdateDownloader() override;

    // Starts a download; a running one is abandoned. The verified file ends at finalPath;
    // on any failure nothing is left at partPath or finalPath. A package that arrives but
    // fails its length or signature check ends with a refused error, any other failure
    // with a download error.
    Q_INVOKABLE void download(quint64 id, const QUrl& url, qint64 length,
                              const QByteArray& signature, const QByteArray& publicKey,
                              const QString& partPath, const QString& finalPath);
    Q_INVOKABLE void cancel(quint64 id);

Q_SIGNALS:
    void progress(quint64 id, qint64 received, qint64 total);
    void finished(quint64 id, const wharvel::DownloadResult& result);

private:
    void onReadyRead();
    void onFinished();
    // Ends the download at the first failure; the reply handlers stop looking at it.
    void abort(UpdateError error);
    void fail(const UpdateError& error);
    void resetReply();

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    quint64 m_id = 0;
    qint64 m_length = 0;
    qint64 m_received = 0;
    QByteArray m_signature;
    QByteArray m_publicKey;
    QString m_finalPath;
    std::optional<UpdateError> m_abort; // why the reply was aborted, reported when it ends
};

} // namespace wharvel
