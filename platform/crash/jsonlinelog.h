// The local structured log: one JSON object per line (crashevent.h), in a
// file that is set aside as "<name>.1.jsonl" once it passes a size, so that
// it never grows without end.
//
// Threads: append() may be called from any thread; lines are written whole,
// one at a time.
#pragma once

#include <mutex>

#include <QString>

#include "platform/crash/logline.h"

namespace pq::crash {

class JsonLineLog {
public:
    // `path` ends in ".jsonl"; its folder must exist.
    explicit JsonLineLog(QString path, qint64 rotationBytes = 1024 * 1024);

    const QString& path() const { return m_path; }
    // The file the log was set aside to.
    QString previousPath() const;

    // Failures to write are not reported: the log must never take the
    // application down.
    void append(const LogLine& line);

private:
    QString m_path;
    qint64 m_rotationBytes;
    std::mutex m_mutex;
};

} // namespace pq::crash
