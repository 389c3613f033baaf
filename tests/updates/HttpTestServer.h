// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace wharvel::test {

// A small HTTP/1.1 server on 127.0.0.1 with a port the kernel picks. It answers GET
// requests from a table of routes, one request per connection, and can misbehave on
// purpose: wrong Content-Length, a body cut short, a redirect, an answer held back until the
// test lets it go (so a request stays in flight for as long as the test needs).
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
        bool held = false;         // answered only when release() is called for its path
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
    // Answers the requests held for `path` so far, with its route as it is now.
    void release(const QString& path);

private:
    void onNewConnection();
    void respond(QTcpSocket* socket, const QString& path);

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    QHash<QString, int> m_hits;
    QHash<QString, QList<QPointer<QTcpSocket>>> m_held;
};

} // namespace wharvel::test
