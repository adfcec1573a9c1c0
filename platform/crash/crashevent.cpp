/*
 * Turns log lines, messages, hangs and crash reports into JSON bytes. The event encoders build the
 * common fields with baseEvent(), add what their type needs and serialize through bytes(). A crash
 * takes two steps: crashReportHeader() makes the first line of the report while the program is
 * running normally, and encodeCrashReport() later parses the finished text, takes the context from
 * that line and builds the event. The functions share no state, so the id, time and context come
 * from the caller.
 */
#include "platform/crash/crashevent.h"

#include <QDateTime>
#include <QList>
#include <QUuid>

#include <nlohmann/json.hpp>

#include "platform/core/boundedjson.h"

namespace pq::crash {

namespace {

using nlohmann::json;

std::string text(const QString& value)
{
    return value.toStdString();
}

json stringMap(const std::map<QString, QString>& values)
{
    json object = json::object();
    for (const auto& [key, value] : values)
        object[text(key)] = text(value);
    return object;
}

// Strings have to pass through UTF-8 by hand, while the other alternatives of the variant convert
// to JSON by themselves and so keep their type.
json attributeValue(const LogValue& value)
{
    return std::visit(
        [](const auto& v) -> json {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, QString>)
                return text(v);
            else
                return v;
        },
        value.value());
}

json attributes(const LogAttributes& values)
{
    json object = json::object();
    for (const auto& [key, value] : values)
        object[text(key)] = attributeValue(value);
    return object;
}

json baseEvent(const char* type, const QString& id, platform::WallTime time, LogLevel level, const QString& message,
               const EventContext& context)
{
    return json{
        {"format", kEventFormat},
        {"type", type},
        {"id", text(id)},
        {"timestamp", text(isoTimestamp(time))},
        {"level", logLevelName(level)},
        {"message", text(message)},
        {"environment", text(context.environment)},
        {"tags", stringMap(context.scope.tags)},
        {"extra", stringMap(context.scope.extras)},
    };
}

QByteArray bytes(const json& object)
{
    // An indent of -1 keeps the object on one line, with newlines inside strings escaped. Invalid
    // UTF-8 is replaced rather than reported, since dump() would otherwise throw and the event
    // would be lost.
    return QByteArray::fromStdString(object.dump(-1, ' ', false, json::error_handler_t::replace));
}

platform::WallTime fromUnixMilliseconds(qint64 ms)
{
    return platform::WallTime(std::chrono::milliseconds(ms));
}

// Entries that are not strings are skipped one by one, and anything but an object gives an empty
// map, so a damaged part of a header does not cost the rest.
std::map<QString, QString> stringMapFrom(const json& object)
{
    std::map<QString, QString> values;
    if (!object.is_object())
        return values;
    for (const auto& [key, value] : object.items()) {
        if (value.is_string())
            values[QString::fromStdString(key)] = QString::fromStdString(value.get<std::string>());
    }
    return values;
}

// The header of a report; none when the line is not one.
std::optional<EventContext> contextFromHeader(QByteArrayView line, qint64& processId)
{
    // An object with a string "environment" counts as a header; tags and extra may be missing. The
    // process id is written only when the header holds an integer, so the caller's preset value
    // otherwise stays.
    const json header = platform::parseBoundedJson(std::string_view(line.data(), static_cast<std::size_t>(line.size())));
    if (!header.is_object() || !header.contains("environment") || !header["environment"].is_string())
        return std::nullopt;
    EventContext context;
    context.environment = QString::fromStdString(header["environment"].get<std::string>());
    context.scope.tags = stringMapFrom(header.value("tags", json::object()));
    context.scope.extras = stringMapFrom(header.value("extra", json::object()));
    if (header.contains("process") && header["process"].is_number_integer())
        processId = header["process"].get<qint64>();
    return context;
}

} // namespace

QString newEventId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString isoTimestamp(platform::WallTime time)
{
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QByteArray encodeLogEvent(const LogLine& line, const EventContext& context, const QString& id)
{
    json event = baseEvent("log", id, line.time, line.level, line.message, context);
    event["attributes"] = attributes(line.attributes);
    return bytes(event);
}

QByteArray encodeMessageEvent(const QString& message, LogLevel level, platform::WallTime time,
                              const EventContext& context, const QString& id)
{
    return bytes(baseEvent("message", id, time, level, message, context));
}

QByteArray encodeHangEvent(std::chrono::milliseconds duration, platform::WallTime time, const EventContext& context,
                           const QString& id)
{
    const QString message =
        QStringLiteral("Main thread not answering for at least %1 ms").arg(qint64(duration.count()));
    json event = baseEvent("hang", id, time, LogLevel::error, message, context);
    event["duration_ms"] = qint64(duration.count());
    return bytes(event);
}

QByteArray crashReportHeader(const EventContext& context, qint64 processId, platform::WallTime startedAt)
{
    const json header{
        {"environment", text(context.environment)},
        {"tags", stringMap(context.scope.tags)},
        {"extra", stringMap(context.scope.extras)},
        {"process", processId},
        {"started", text(isoTimestamp(startedAt))},
    };
    // The newline ends the header, because encodeCrashReport() splits the report at newlines and
    // expects the header alone on the first line.
    return bytes(header) + '\n';
}

// For "/usr/lib/libfoo.so(bar+0x1) [0x2]" the address starts at 27, the text before it ends in
// ")", and its "(" at 18 becomes the end of the module. The last slash before that is at 8, so the
// result starts at 9, with "libfoo.so". Stopping at the parenthesis keeps a slash within the
// symbol from being taken for part of the path. Frames that do not begin with a slash are returned
// unchanged.
QString withoutModuleFolder(const QString& frame)
{
    if (!frame.startsWith(u'/'))
        return frame;
    // "module(symbol+offset) [address]": the module ends at the last "("
    // before the address, when the part before it ends in ")".
    qsizetype end = frame.lastIndexOf(QLatin1String(" ["));
    if (end < 0)
        end = frame.size();
    if (frame.left(end).endsWith(u')')) {
        const qsizetype paren = frame.lastIndexOf(u'(', end - 1);
        if (paren >= 0)
            end = paren;
    }
    const qsizetype slash = frame.lastIndexOf(u'/', end - 1);
    return frame.mid(slash + 1);
}

std::optional<QByteArray> encodeCrashReport(QByteArrayView report, const EventContext& fallback,
                                            platform::WallTime fallbackTime, const QString& id)
{
    const QList<QByteArray> lines = QByteArray(report.data(), report.size()).split('\n');
    qsizetype at = 0;
    // Negative means unknown, and the event then has no "process" field.
    qint64 processId = -1;
    EventContext context = fallback;
    if (!lines.isEmpty()) {
        if (std::optional<EventContext> header = contextFromHeader(lines.first(), processId)) {
            context = std::move(*header);
            at = 1;
        }
    }

    QByteArray kind;
    std::optional<json> signal;
    std::optional<QString> exceptionType;
    std::optional<qint64> thread;
    platform::WallTime time = fallbackTime;
    json frames = json::array();
    bool inBacktrace = false;
    for (; at < lines.size(); ++at) {
        const QByteArray& line = lines[at];
        if (line.isEmpty())
            continue;
        // From the "backtrace" line to the end each non-empty line is a frame, even one that looks
        // like a key, so the keys must come first in the report.
        if (inBacktrace) {
            frames.push_back(text(withoutModuleFolder(QString::fromUtf8(line))));
            continue;
        }
        if (line == "backtrace") {
            inBacktrace = true;
            continue;
        }
        // The line "signal 11 SIGSEGV" splits at its first space into the key "signal" and the
        // value "11 SIGSEGV", which splits again into number and name. A line without a space is a
        // key with an empty value.
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = space < 0 ? line : line.left(space);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        bool ok = false;
        if (key == "kind") {
            kind = value;
        } else if (key == "signal") {
            const QList<QByteArray> parts = value.split(' ');
            const int number = parts.value(0).toInt(&ok);
            if (ok)
                signal = json{{"number", number}, {"name", parts.value(1).toStdString()}};
        } else if (key == "code" && signal) {
            // Code and address are stored inside the signal object, so they count only after a
            // signal line whose number could be read.
            const int code = value.toInt(&ok);
            if (ok)
                (*signal)["code"] = code;
        } else if (key == "address" && signal) {
            (*signal)["address"] = value.toStdString();
        } else if (key == "exception") {
            exceptionType = QString::fromUtf8(value);
        } else if (key == "thread") {
            const qint64 id = value.toLongLong(&ok);
            if (ok)
                thread = id;
        } else if (key == "time") {
            // A time that does not parse leaves the fallback, or an earlier good value, in place.
            const qint64 ms = value.toLongLong(&ok);
            if (ok)
                time = fromUnixMilliseconds(ms);
        }
    }
    // The kind decides whether the text is a crash at all, but it is not written to the event; the
    // message below follows from the signal first, then the exception.
    if (kind.isEmpty())
        return std::nullopt;

    QString message;
    if (signal)
        message = QStringLiteral("Fatal signal ") + QString::fromStdString((*signal)["name"].get<std::string>());
    else if (exceptionType)
        message = QStringLiteral("Uncaught exception ") + *exceptionType;
    else
        message = QStringLiteral("Terminated without an exception");

    // The message has to be complete before this point, as the signal object it takes the name
    // from is moved into the event below.
    json event = baseEvent("crash", id, time, LogLevel::fatal, message, context);
    event["backtrace"] = std::move(frames);
    if (processId >= 0)
        event["process"] = processId;
    if (thread)
        event["thread"] = *thread;
    if (signal)
        event["signal"] = std::move(*signal);
    if (exceptionType)
        event["exception"] = json{{"type", text(*exceptionType)}};
    return bytes(event);
}

QByteArray encodeLocalLogLine(const LogLine& line)
{
    const json object{
        {"time", text(isoTimestamp(line.time))},
        {"level", logLevelName(line.level)},
        {"message", text(line.message)},
        {"attributes", attributes(line.attributes)},
    };
    // One object per line holds even for a message with line breaks, since the serializer escapes
    // them.
    return bytes(object) + '\n';
}

} // namespace pq::crash
