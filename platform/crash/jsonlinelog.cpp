/*
 * Encodes a line, sets the file aside when that line would push it past the limit, and appends;
 * the file is opened anew for each line.
 */
#include "platform/crash/jsonlinelog.h"

#include <utility>

#include <QFile>

#include "platform/crash/crashevent.h"

namespace pq::crash {

JsonLineLog::JsonLineLog(QString path, qint64 rotationBytes)
    : m_path(std::move(path))
    , m_rotationBytes(rotationBytes)
{
}

QString JsonLineLog::previousPath() const
{
    QString path = m_path;
    if (path.endsWith(QLatin1String(".jsonl")))
        path.chop(6);
    return path + QStringLiteral(".1.jsonl");
}

void JsonLineLog::append(const LogLine& line)
{
    const QByteArray bytes = encodeLocalLogLine(line);
    std::lock_guard lock(m_mutex);
    QFile file(m_path);
    // With a limit of 1000, a 990-byte file is set aside before a 20-byte line, while 980 and 20
    // still fit.
    if (file.exists() && file.size() + bytes.size() > m_rotationBytes) {
        // QFile::rename() does not overwrite, so the older file has to go first.
        QFile::remove(previousPath());
        QFile::rename(m_path, previousPath());
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(bytes);
}

} // namespace pq::crash
