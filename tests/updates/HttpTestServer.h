// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

namespace wharvel::test {

// A small HTTP/1.1 server on 127.0.0.1 with a port the kernel picks. It answers GET
// requests from a table of routes, one request per connection, and can misbehave on
// purpose: wrong Content-Length, a body cut short, a redirect, a slow answer.
class HttpTestServer final : public QObject
{
    Q_OBJECT

public:
    struct Route
    {
        int status = 200;
        QByteArray reason = "X"; // the status line's reason phrase
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        qint64 contentLength = -1; // the announced length; -1: the body's size; noLength: none
        qint64 sendBytes = -1;     // close after this many body bytes; -1: all of them
        QByteArray location;       // Location header, for redirects
        int delayMs = 0;
    };

    static constexpr qint64 noLength = -2;

    explicit HttpTestServer(QObject* parent = nullptr);

    bool listen();
    void close() { m_server.close(); }
    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString& path) const;
    void setRoute(const QString& path, Route route) { m_routes.insert(path, std::move(route)); }
    int hits(const QString& path) const { return m_hits.value(path); }
    int totalHits() const;
    void resetHits() { m_hits.clear(); }

private:
    void onNewConnection();
    void respond(class QTcpSocket* socket, const QString& path);

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    QHash<QString, int> m_hits;
};

} // namespace wharvel::test
