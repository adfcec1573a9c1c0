/*
 * Answers HTTP on the loopback address from the test's own event loop and keeps each request it
 * has read. The connection handler gives every socket a buffer in m_buffers, and onReadable cuts
 * complete requests out of it into m_requests, from which events() parses the bodies on demand.
 * All of this runs in Qt signal handlers, so the thread that owns the server must run its event
 * loop for anything to be accepted or answered.
 */
#include "platform/crash/support/loopbackhttpserver.h"

#include <QHostAddress>

namespace pq::crash::test {

LoopbackHttpServer::LoopbackHttpServer()
{
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // Makes the empty entry at once, so that the destructor also finds a socket that has
            // sent nothing yet.
            m_buffers[socket];
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onReadable(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                m_buffers.erase(socket);
                socket->deleteLater();
            });
        }
    });
    // No port is given, so the system picks a free one; endpoint() reads it back.
    m_server.listen(QHostAddress::LocalHost);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The sockets die with the server, after the members their handlers use.
    for (const auto& entry : m_buffers)
        QObject::disconnect(entry.first, nullptr, nullptr, nullptr);
    m_server.close();
}

QString LoopbackHttpServer::endpoint() const
{
    return QStringLiteral("http://127.0.0.1:%1/events").arg(m_server.serverPort());
}

void LoopbackHttpServer::onReadable(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may hold part of a request or several, so the loop takes whole ones and leaves the
    // rest in the buffer for the next call.
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        RecordedRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers[name] = value;
            if (name == "content-length")
                length = value.toLongLong();
        }
        // With the blank line at 60 and a length of 20, 84 bytes must be there; until then the
        // headers are parsed again on each read.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        m_requests.push_back(request);
        if (!hang) {
            // The zero length ends the answer without closing the connection, which stays usable
            // for the next request.
            socket->write("HTTP/1.1 " + QByteArray::number(status) + " Answer\r\nContent-Length: 0\r\n\r\n");
        }
    }
}

std::vector<nlohmann::json> LoopbackHttpServer::events() const
{
    std::vector<nlohmann::json> parsed;
    // With exceptions off, a bad body gives a discarded value and keeps its place in the list.
    for (const RecordedRequest& request : m_requests)
        parsed.push_back(nlohmann::json::parse(request.body.toStdString(), nullptr, false));
    return parsed;
}

std::vector<nlohmann::json> LoopbackHttpServer::events(const std::string& type) const
{
    std::vector<nlohmann::json> matching;
    for (const nlohmann::json& event : events()) {
        // value() throws on anything but an object, so the check must come first.
        if (event.is_object() && event.value("type", std::string()) == type)
            matching.push_back(event);
    }
    return matching;
}

} // namespace pq::crash::test
