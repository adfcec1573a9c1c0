// Reading what the crash reporter left on disk, for the tests.
#pragma once

#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include "support/loopbackhttpserver.h"

namespace pq::crash::test {

// Where the reporter sends its events on the loopback server.
inline QString eventsEndpoint(const pq::test::LoopbackHttpServer& server)
{
    return server.baseAddress() + QStringLiteral("/events");
}

// The bodies of the requests the server read, parsed; null for one that is
// not JSON.
inline std::vector<nlohmann::json> sentEvents(const pq::test::LoopbackHttpServer& server)
{
    std::vector<nlohmann::json> parsed;
    for (const pq::test::RecordedRequest& request : server.requests())
        parsed.push_back(nlohmann::json::parse(request.body.toStdString(), nullptr, false));
    return parsed;
}

// The parsed bodies whose "type" is `type`.
inline std::vector<nlohmann::json> sentEvents(const pq::test::LoopbackHttpServer& server, const std::string& type)
{
    std::vector<nlohmann::json> matching;
    for (const nlohmann::json& event : sentEvents(server)) {
        if (event.is_object() && event.value("type", std::string()) == type)
            matching.push_back(event);
    }
    return matching;
}

// Every line of a JSON-lines file, parsed; none when there is no file.
inline std::vector<nlohmann::json> readJsonLines(const QString& path)
{
    std::vector<nlohmann::json> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            lines.push_back(nlohmann::json::parse(line.toStdString(), nullptr, false));
    }
    return lines;
}

// The lines whose message starts with `prefix`.
inline std::vector<nlohmann::json> linesStartingWith(const std::vector<nlohmann::json>& lines,
                                                     const std::string& prefix)
{
    std::vector<nlohmann::json> matching;
    for (const nlohmann::json& line : lines) {
        if (line.is_object() && line.value("message", std::string()).starts_with(prefix))
            matching.push_back(line);
    }
    return matching;
}

// The names of the waiting events in a reports folder, oldest first.
inline QStringList reportNames(const QString& folder, const QString& pattern = QStringLiteral("*"))
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name).filter(QRegularExpression(
        QStringLiteral("\\.(crash|json)$")));
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace pq::crash::test
