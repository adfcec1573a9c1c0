/*
 * Accepts connections on a loopback port, cuts the bytes of each into HTTP requests, records them
 * and writes back the answer chosen by the callback. Everything runs from Qt signals, so the
 * thread that owns the server needs a running event loop for a request to be noticed. A new
 * connection gets an entry in the buffer map, arriving bytes are appended to it, and complete
 * requests are taken off its front. The entry lives as long as the connection, and the destructor
 * uses the same map to find the sockets still open.
 */
#include "support/loopbackhttpserver.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

#include "support/testcertificates.h"

namespace pq::test {

LoopbackHttpServer::LoopbackHttpServer(Transport transport, Connection connection)
    : m_transport(transport)
    , m_connection(connection)
{
    // Over TLS, connections are counted when the handshake starts, so one that later fails is in
    // both counts; plain connections are counted in accept().
    if (transport == Transport::tls) {
        auto server = std::make_unique<QSslServer>();
        const TestCertificates& certificates = TestCertificates::shared();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificates.server);
        configuration.setPrivateKey(certificates.serverKey);
        // No certificate is asked of the client.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        QObject::connect(server.get(), &QSslServer::startedEncryptionHandshake, server.get(),
                         [this](QSslSocket*) { ++m_connections; });
        QObject::connect(server.get(), &QSslServer::errorOccurred, server.get(),
                         [this](QSslSocket*, QAbstractSocket::SocketError) { ++m_failedHandshakes; });
        QObject::connect(server.get(), &QSslServer::peerVerifyError, server.get(), [](QSslSocket*, const QSslError&) {});
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    // A TLS connection is pending only once its handshake is done.
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this] { accept(); });
    // Port 0 lets the system pick a free port, which port() reports afterwards; a failure to
    // listen shows only through isListening().
    m_server->listen(QHostAddress::LocalHost, 0);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Sockets still open (a request left unanswered, a kept connection) go
    // first, without their slots, which would reach into the map being
    // destroyed.
    const auto open = std::move(m_buffers);
    for (const auto& [socket, buffer] : open) {
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        delete socket;
    }
    m_server->close();
}

bool LoopbackHttpServer::isListening() const
{
    return m_server->isListening();
}

quint16 LoopbackHttpServer::port() const
{
    return m_server->serverPort();
}

QString LoopbackHttpServer::baseAddress() const
{
    const QString scheme = m_transport == Transport::tls ? QStringLiteral("https") : QStringLiteral("http");
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port());
}

void LoopbackHttpServer::accept()
{
    // Takes all waiting connections, since several may be pending by the time the slot runs.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (m_transport == Transport::plain)
            ++m_connections;
        m_buffers[socket] = {};
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onReadable(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            m_buffers.erase(socket);
            socket->deleteLater();
        });
        // Bytes that came before readyRead was connected may raise no further signal, so they are
        // read here.
        if (socket->bytesAvailable() > 0)
            onReadable(socket);
    }
}

void LoopbackHttpServer::onReadable(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may bring part of a request or several, so the loop runs until the buffer holds no
    // complete one.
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
            // Names are stored in lower case, so look them up that way; a repeated header keeps
            // its last value.
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers[name] = value;
            if (name == "content-length")
                length = value.toLongLong();
        }
        // With headerEnd 50 and a Content-Length of 10, the body starts at 54 and 64 bytes are
        // needed; until then the buffer stays untouched and is parsed afresh on the next read.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        // Recorded before the callback runs, so unanswered requests are listed too.
        m_requests.push_back(request);
        const LoopbackAnswer answer = respond ? respond(request) : LoopbackAnswer{};
        if (answer.hang)
            continue;
        // HTTP allows no body with 204 and 304, so a body set for them is dropped and no length is
        // sent.
        const bool bodyAllowed = answer.status != 204 && answer.status != 304;
        const QByteArray body = bodyAllowed ? answer.body : QByteArray();
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\n";
        response += "Content-Type: application/json\r\n";
        if (bodyAllowed)
            response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        if (m_connection == Connection::keepAlive) {
            socket->write(response + "\r\n" + body);
            continue;
        }
        response += "Connection: close\r\n\r\n" + body;
        socket->write(response);
        socket->disconnectFromHost();
        // Disconnecting can erase this socket's map entry at once, so `buffer` must not be touched
        // after it.
        return;
    }
}

} // namespace pq::test
