#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace wharvel {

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
    // on any failure nothing is left at partPath or finalPath.
    Q_INVOKABLE void download(quint64 id, const QUrl& url, qint64 length,
                              const QByteArray& signature, const QByteArray& publicKey,
                              const QString& partPath, const QString& finalPath);
    Q_INVOKABLE void cancel(quint64 id);

Q_SIGNALS:
    void progress(quint64 id, qint64 received, qint64 total);
    // error is empty when the verified package is at path; refused says the package
    // arrived but failed its length or signature check.
    void finished(quint64 id, const QString& path, const QString& error, bool refused);

private:
    void onReadyRead();
    void onFinished();
    void fail(const QString& error, bool refused = false);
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
    QString m_abortReason;
    bool m_refused = false;
};

} // namespace wharvel
