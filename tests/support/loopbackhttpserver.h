// A small HTTP server inside the test, on 127.0.0.1, plain or over TLS with
// the test certificates: it records every request and answers with what the
// test sets, or never.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include "support/loopbackanswer.h"
#include "support/recordedrequest.h"

namespace pq::test {

class LoopbackHttpServer {
public:
    enum class Transport { plain, tls };
    // What follows an answer: the connection stays open for the next
    // request, or the server closes it.
    enum class Connection { keepAlive, close };

    explicit LoopbackHttpServer(Transport transport = Transport::plain,
                                Connection connection = Connection::keepAlive);
    ~LoopbackHttpServer();

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
    QString baseAddress() const;

    // Called for every complete request; 200 with no body when unset.
    std::function<LoopbackAnswer(const RecordedRequest&)> respond;
    // The same answer to every request from now on.
    void answerEvery(const LoopbackAnswer& answer)
    {
        respond = [answer](const RecordedRequest&) { return answer; };
    }

    const std::vector<RecordedRequest>& requests() const { return m_requests; }
    // Connections that reached the server, whether or not their TLS
    // handshake succeeded.
    int connectionCount() const { return m_connections; }
    // TLS handshakes that failed on the server's side.
    int failedHandshakes() const { return m_failedHandshakes; }

private:
    void accept();
    void onReadable(QTcpSocket* socket);

    const Transport m_transport;
    const Connection m_connection;
    std::unique_ptr<QTcpServer> m_server;
    std::map<QTcpSocket*, QByteArray> m_buffers;
    std::vector<RecordedRequest> m_requests;
    int m_connections = 0;
    int m_failedHandshakes = 0;
};

} // namespace pq::test
