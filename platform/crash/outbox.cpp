/*
 * Keeps events as files in one folder, with the time at the start of each name it builds, so that
 * a listing by name is one by time. add() writes a file and trims under the same lock, pending()
 * lists what is left, and remove() drops one item.
 */
#include "platform/crash/outbox.h"

#include <utility>

#include <QDir>
#include <QFile>
#include <QUuid>

#include "platform/core/atomicfile.h"

namespace pq::crash {

namespace {

const QStringList kItemPatterns = {QStringLiteral("*.crash"), QStringLiteral("*.json")};

} // namespace

Outbox::Outbox(QString folder, int keptItems)
    : m_folder(std::move(folder))
    , m_keptItems(keptItems)
{
    QDir().mkpath(m_folder);
}

QString Outbox::pathFor(platform::WallTime time, const QString& tag, const QString& suffix) const
{
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // Leading zeros up to 13 digits make text order agree with number order: 5000 becomes
    // 0000000005000 and sorts before 1700000000000.
    return QDir(m_folder).filePath(QStringLiteral("%1-%2.%3").arg(ms, 13, 10, QLatin1Char('0')).arg(tag, suffix));
}

std::optional<QString> Outbox::add(platform::WallTime time, const QByteArray& event)
{
    // Eight hex digits of a random id keep events of the same millisecond apart.
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString path = pathFor(time, tag, QStringLiteral("json"));
    std::lock_guard lock(m_mutex);
    try {
        platform::writeFileAtomically(path, event);
    } catch (const platform::FileWriteError&) {
        return std::nullopt;
    }
    trimLocked();
    // The trim may have dropped the new item itself, when its time is older than that of the kept
    // ones.
    if (!QFile::exists(path))
        return std::nullopt;
    return path;
}

QStringList Outbox::pending() const
{
    std::lock_guard lock(m_mutex);
    QDir folder(m_folder);
    QStringList paths;
    for (const QString& name : folder.entryList(kItemPatterns, QDir::Files, QDir::Name))
        paths.append(folder.filePath(name));
    return paths;
}

void Outbox::remove(const QString& path)
{
    std::lock_guard lock(m_mutex);
    QFile::remove(path);
}

void Outbox::trim()
{
    std::lock_guard lock(m_mutex);
    trimLocked();
}

void Outbox::trimLocked()
{
    QDir folder(m_folder);
    const QStringList names = folder.entryList(kItemPatterns, QDir::Files, QDir::Name);
    // The caller holds m_mutex. With 5 names and 3 to keep, indexes 0 and 1 go, the two oldest.
    for (qsizetype i = 0; i + m_keptItems < names.size(); ++i)
        QFile::remove(folder.filePath(names[i]));
}

} // namespace pq::crash
