// A small HTTPS server inside the test, on 127.0.0.1 with a certificate
// made at test time by the openssl command and signed by a test CA, which
// the client under test is given. It records every request and answers with
// what the test sets.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QTemporaryDir>

namespace pq::stats::test {

struct TestCertificates {
    QSslCertificate ca;
    QSslCertificate server;
    QSslKey serverKey;
    // Why they could not be made; empty when they were.
    QString error;

    // Made once per test binary; every server uses the same ones.
    static const TestCertificates& shared();
    // TLS settings that trust only the test CA.
    QSslConfiguration clientConfiguration() const;
};

struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    std::map<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct TestAnswer {
    int status = 200;
    QByteArray body;
    // Never answer (for time-outs).
    bool hang = false;
};

class TestHttpsServer {
public:
    TestHttpsServer();
    ~TestHttpsServer();

    bool isListening() const;
    QString baseAddress() const; // "https://127.0.0.1:<port>"
    quint16 port() const;

    // Called for every complete request; 200 with no body when unset.
    std::function<TestAnswer(const RecordedRequest&)> respond;

    const std::vector<RecordedRequest>& requests() const { return m_requests; }
    // Connections that reached the server, whether or not their TLS
    // handshake succeeded.
    int connectionCount() const { return m_connections; }
    // Handshakes that failed on the server's side.
    int failedHandshakes() const { return m_failedHandshakes; }

private:
    void onReadable(QSslSocket* socket);

    QSslServer m_server;
    std::map<QSslSocket*, QByteArray> m_buffers;
    std::vector<RecordedRequest> m_requests;
    int m_connections = 0;
    int m_failedHandshakes = 0;
};

} // namespace pq::stats::test
