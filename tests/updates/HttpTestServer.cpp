// SPDX-License-Identifier: GPL-3.0-or-later
#include "HttpTestServer.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace wharvel::test {

HttpTestServer::HttpTestServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpTestServer::onNewConnection);
}

bool HttpTestServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl HttpTestServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

int HttpTestServer::totalHits() const
{
    int total = 0;
    for (const int n : m_hits)
        total += n;
    return total;
}

void HttpTestServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto* buffer = new QByteArray;
        connect(socket, &QObject::destroyed, socket, [buffer] { delete buffer; });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            buffer->clear();
            socket->disconnect(this);
            const QString path =
                requestLine.size() >= 2 ? QString::fromLatin1(requestLine[1]) : QString();
            ++m_hits[path];
            if (m_routes.value(path).held)
                m_held[path].append(QPointer<QTcpSocket>(socket));
            else
                respond(socket, path);
        });
    }
}

void HttpTestServer::release(const QString& path)
{
    const QList<QPointer<QTcpSocket>> held = m_held.take(path);
    for (const QPointer<QTcpSocket>& socket : held) {
        if (socket)
            respond(socket, path);
    }
}

void HttpTestServer::respond(QTcpSocket* socket, const QString& path)
{
    Route route;
    if (auto it = m_routes.constFind(path); it != m_routes.constEnd()) {
        route = *it;
    } else {
        route.status = 404;
        route.body = "not found";
    }
    const qint64 announced = route.contentLength >= 0 ? route.contentLength : route.body.size();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + route.reason + "\r\n";
    head += "Content-Type: " + route.contentType + "\r\n";
    if (route.contentLength != noLength)
        head += "Content-Length: " + QByteArray::number(announced) + "\r\n";
    if (!route.location.isEmpty())
        head += "Location: " + route.location + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(route.sendBytes >= 0 ? route.body.left(route.sendBytes) : route.body);
    socket->disconnectFromHost();
}

} // namespace wharvel::test
