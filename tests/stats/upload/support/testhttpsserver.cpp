/*
 * Runs a small HTTPS server on a free loopback port, with certificates made on the spot by the
 * openssl command. TestCertificates::shared() makes a CA and a server certificate signed by it;
 * the server presents the latter, and a client trusts it through clientConfiguration(). Each
 * accepted socket has a buffer in m_buffers, which onReadable() fills until a whole request is
 * there, then records it, asks respond for an answer and sends that. The slots run from the event
 * loop, so nothing is served while its thread blocks without one.
 */
#include "testhttpsserver.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslSocket>
#include <QStandardPaths>

namespace pq::stats::test {

namespace {

// Returns an empty string on success, otherwise the arguments and what openssl wrote to its error
// output. A command that cannot start, takes over 60 seconds, crashes or exits with a code other
// than 0 counts as failed. The relative file names in the arguments resolve inside the given
// folder.
QString runOpenssl(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("openssl %1: %2").arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()));
    return {};
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Stops at the first failure and returns what it has with error set, so callers must look at error
// before using the certificates.
TestCertificates makeCertificates()
{
    TestCertificates made;
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        made.error = QStringLiteral("the openssl command is not installed");
        return made;
    }
    // Static, so the folder and its files last until the process ends and not just until this
    // function returns.
    static QTemporaryDir folder;
    const QString dir = folder.path();
    const QString ecKey = QStringLiteral("ec");
    const QStringList curve{QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1")};
    {
        QFile ext(dir + QStringLiteral("/server.ext"));
        ext.open(QIODevice::WriteOnly);
        ext.write("basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\n"
                  "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    }
    // The order is fixed: the last step signs server.csr from the second with ca.key and ca.pem
    // from the first. With -nodes the keys are not encrypted, so openssl asks for no passphrase.
    const QList<QStringList> steps{
        QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), ecKey} + curve
            + QStringList{QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                          QStringLiteral("-out"), QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                          QStringLiteral("-subj"), QStringLiteral("/CN=Pelloquintar Test CA"),
                          QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                          QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
        QStringList{QStringLiteral("req"), QStringLiteral("-newkey"), ecKey} + curve
            + QStringList{QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("server.key"),
                          QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
                          QStringLiteral("/CN=localhost")},
        QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                    QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")},
    };
    for (const QStringList& step : steps) {
        made.error = runOpenssl(dir, step);
        if (!made.error.isEmpty())
            return made;
    }
    made.ca = QSslCertificate(readAll(dir + QStringLiteral("/ca.pem")), QSsl::Pem);
    made.server = QSslCertificate(readAll(dir + QStringLiteral("/server.pem")), QSsl::Pem);
    made.serverKey = QSslKey(readAll(dir + QStringLiteral("/server.key")), QSsl::Ec, QSsl::Pem);
    // A missing or unreadable file reaches the constructors as empty bytes and leaves a null
    // object, so this one check covers reading and parsing alike.
    if (made.ca.isNull() || made.server.isNull() || made.serverKey.isNull())
        made.error = QStringLiteral("the made certificates do not load");
    return made;
}

} // namespace

const TestCertificates& TestCertificates::shared()
{
    // Made on the first call and kept for the process. A failure is kept as well: later calls
    // return the same error without another attempt.
    static const TestCertificates certificates = makeCertificates();
    return certificates;
}

QSslConfiguration TestCertificates::clientConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Replaces the system's list instead of adding to it, so this client accepts only chains that
    // end in the test CA.
    configuration.setCaCertificates({ca});
    return configuration;
}

TestHttpsServer::TestHttpsServer()
{
    const TestCertificates& certificates = TestCertificates::shared();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificates.server);
    configuration.setPrivateKey(certificates.serverKey);
    // The server asks its clients for no certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(configuration);
    // Counted when the handshake starts, so connections that a client then refuses are included.
    QObject::connect(&m_server, &QSslServer::startedEncryptionHandshake, &m_server,
                     [this](QSslSocket*) { ++m_connections; });
    QObject::connect(&m_server, &QSslServer::errorOccurred, &m_server,
                     [this](QSslSocket*, QAbstractSocket::SocketError) { ++m_failedHandshakes; });
    QObject::connect(&m_server, &QSslServer::peerVerifyError, &m_server, [](QSslSocket*, const QSslError&) {});
    QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, &m_server, [this] {
        // One signal may stand for several waiting connections, so they are taken until none is
        // left.
        for (;;) {
            auto* socket = static_cast<QSslSocket*>(m_server.nextPendingConnection());
            if (!socket)
                break;
            m_buffers[socket] = {};
            QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] { onReadable(socket); });
            QObject::connect(socket, &QSslSocket::disconnected, socket, [this, socket] {
                m_buffers.erase(socket);
                // Deleted later because this runs inside a signal of the very same socket.
                socket->deleteLater();
            });
            // Data that came in before readyRead was connected sends no signal of its own, so it
            // is handled here.
            if (socket->bytesAvailable() > 0)
                onReadable(socket);
        }
    });
    // Port 0 lets the system choose a free one; port() gives the real number only after this call.
    m_server.listen(QHostAddress::LocalHost, 0);
}

TestHttpsServer::~TestHttpsServer()
{
    // Sockets still open (a request left unanswered) go first, without
    // their slots, which would reach into the map being destroyed.
    const auto open = std::move(m_buffers);
    for (const auto& [socket, buffer] : open) {
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        delete socket;
    }
    m_server.close();
}

bool TestHttpsServer::isListening() const
{
    return m_server.isListening();
}

quint16 TestHttpsServer::port() const
{
    return m_server.serverPort();
}

QString TestHttpsServer::baseAddress() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}

// May be called with any part of a request, or with more than one. An incomplete request stays in
// the buffer until the next call adds to it.
void TestHttpsServer::onReadable(QSslSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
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
            // Names are stored in lower case, so lookups must use that form, as the test for
            // content-length below does.
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers[name] = value;
            if (name == "content-length")
                length = value.toLongLong();
        }
        // The 4 is the blank line's "\r\n\r\n". With the headers ending at 60 and a Content-Length
        // of 5, the request is complete at 60 + 4 + 5 = 69 bytes.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        m_requests.push_back(request);
        const TestAnswer answer = respond ? respond(request) : TestAnswer{};
        // The request stays recorded but gets no answer, and the connection is left open, so the
        // client has to run into its own time limit.
        if (answer.hang)
            continue;
        // HTTP allows no body with 204 and 304, so both the body and its length are left out,
        // whatever the answer holds.
        const bool bodyAllowed = answer.status != 204 && answer.status != 304;
        const QByteArray body = bodyAllowed ? answer.body : QByteArray();
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Test\r\n";
        response += "Content-Type: application/json\r\n";
        if (bodyAllowed)
            response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        response += "Connection: close\r\n\r\n" + body;
        socket->write(response);
        // Closes only after the pending response has been written. The disconnected slot erases
        // this socket's buffer, so the reference to it must not be used from here on, hence the
        // return.
        socket->disconnectFromHost();
        return;
    }
}

} // namespace pq::stats::test
