// The reporter's own event format, and the line format of the local log.
//
// Every upload is one HTTP POST of one JSON object (application/json) to the
// endpoint, with sorted keys:
//   format       1
//   type         "log", "message", "hang" or "crash"
//   id           a UUID, new for every event
//   timestamp    ISO-8601 UTC with milliseconds
//   level        "trace" … "fatal"
//   message      the line's or event's text
//   environment  the environment name, as it came (may be empty)
//   tags         {"organization", "project", "platform"}
//   extra        {"app.marketing_version", "app.build"} when known
// and by type:
//   log          attributes: the line's own attributes, nothing added
//   hang         duration_ms: how long the main thread had not answered
//   crash        process, thread, signal {number, name, code, address} or
//                exception {type}, backtrace: frames with the module's file
//                name only (never its folder)
//
// The local log (log.jsonl) holds one JSON object per line: time, level,
// message, attributes.
//
// A crash report is written from a signal handler, so it is plain text: a
// first line with the JSON header below (the scope of the run that
// crashed), then "key value" lines, then "backtrace" and one frame per line.
//
// Threads: pure functions.
#pragma once

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "platform/crash/crashscope.h"
#include "platform/crash/logline.h"

namespace pq::crash {

inline constexpr int kEventFormat = 1;

// An event on its way to the endpoint.
struct PendingEvent {
    QByteArray body;
    // The outbox file the event comes from; its body is read when it is
    // sent. Empty for an event that lives in memory only.
    QString file;
};

// What every event of one run carries.
struct EventContext {
    QString environment;
    CrashScope scope;
};

QString newEventId();
// "2026-01-01T00:00:00.000Z".
QString isoTimestamp(platform::WallTime time);

QByteArray encodeLogEvent(const LogLine& line, const EventContext& context, const QString& id);
QByteArray encodeMessageEvent(const QString& message, LogLevel level, platform::WallTime time,
                              const EventContext& context, const QString& id);
QByteArray encodeHangEvent(std::chrono::milliseconds duration, platform::WallTime time, const EventContext& context,
                           const QString& id);

// The first line of every crash report of this run, newline included.
QByteArray crashReportHeader(const EventContext& context, qint64 processId, platform::WallTime startedAt);

// The crash event of a report. `fallback` stands in for a header that the
// crash cut short. None when the text holds nothing of a crash.
std::optional<QByteArray> encodeCrashReport(QByteArrayView report, const EventContext& fallback,
                                            platform::WallTime fallbackTime, const QString& id);

// A backtrace frame without the folder of its module:
// "/usr/lib/libfoo.so(bar+0x1) [0x2]" → "libfoo.so(bar+0x1) [0x2]".
QString withoutModuleFolder(const QString& frame);

// One line of the local log, newline included.
QByteArray encodeLocalLogLine(const LogLine& line);

} // namespace pq::crash
