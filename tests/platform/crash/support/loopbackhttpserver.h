// A small HTTP server inside the test, on 127.0.0.1: it records every
// request and answers with the status the test sets, or never (to see a
// flush give up).
#pragma once

#include <map>
#include <vector>

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace pq::crash::test {

struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    std::map<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();

    bool isListening() const { return m_server.isListening(); }
    // "http://127.0.0.1:<port>/events".
    QString endpoint() const;

    // The status of every answer.
    int status = 200;
    // Read requests but never answer them.
    bool hang = false;

    const std::vector<RecordedRequest>& requests() const { return m_requests; }
    // The bodies of the requests, parsed; null for one that is not JSON.
    std::vector<nlohmann::json> events() const;
    // The parsed bodies whose "type" is `type`.
    std::vector<nlohmann::json> events(const std::string& type) const;

private:
    void onReadable(QTcpSocket* socket);

    QTcpServer m_server;
    std::map<QTcpSocket*, QByteArray> m_buffers;
    std::vector<RecordedRequest> m_requests;
};

} // namespace pq::crash::test
