#include "stats/store/filecleanupstatsstore.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include "platform/core/atomicfile.h"
#include "platform/core/boundedjson.h"
#include "storage/cloud/ubiquitouscontainer.h"
#include "stats/cleanupstatscodec.h"
#include "stats/statsaggregation.h"

namespace pq::stats {

namespace {

std::optional<CleanupStatsEnvelope> decodeUsable(const QByteArray& bytes, QString* why = nullptr)
{
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    std::optional<CleanupStatsEnvelope> envelope = decodeCleanupStatsEnvelope(text);
    if (!envelope) {
        if (why)
            *why = platform::jsonNestsDeeperThan(text) ? QString::fromLatin1(platform::jsonTooDeepMessage())
                   : nlohmann::json::accept(text)      ? QStringLiteral("not a statistics file")
                                                       : QStringLiteral("not valid JSON");
        return std::nullopt;
    }
    if (envelope->schemaVersion != CleanupStatsEnvelope::currentSchemaVersion) {
        if (why)
            *why = QStringLiteral("statistics of version %1").arg(envelope->schemaVersion);
        return std::nullopt;
    }
    return envelope;
}

} // namespace

FileCleanupStatsStore::FileCleanupStatsStore(const QString& directory, std::optional<storage::SyncedFolder> synced,
                                             platform::FileOps& ops)
    : m_filePath(QDir(directory).filePath(QString::fromLatin1(fileName)))
    , m_synced(std::move(synced))
    , m_ubiquityAware(m_synced.has_value())
    , m_ops(ops)
{
    if (directory.isEmpty() || !QDir().mkpath(directory))
        throw CleanupStatsFileError("Cannot create the statistics folder " + directory.toStdString());
}

CleanupStatsUnreadableError::CleanupStatsUnreadableError(const QString& path, const QString& detail)
    : CleanupStatsFileError("Could not read " + QFile::encodeName(path).toStdString() + ": " + detail.toStdString())
    , m_path(path)
    , m_detail(detail)
{
}

FileCleanupStatsStore::Copy FileCleanupStatsStore::readCopy() const
{
    Copy copy;
    const QFileInfo info(m_filePath);
    if (!info.exists() && !info.isSymLink())
        return copy;
    if (info.isFile() && info.size() > maximumFileBytes) {
        copy.status = Copy::Status::unreadable;
        copy.error = QStringLiteral("is too large");
        return copy;
    }
    const platform::FileReadResult read = platform::readFile(m_filePath);
    if (read.isMissing())
        return copy;
    if (!read.isOk()) {
        copy.status = Copy::Status::unreadable;
        copy.error = read.error;
        return copy;
    }
    copy.envelope = decodeUsable(read.data, &copy.error);
    copy.status = copy.envelope ? Copy::Status::ok : Copy::Status::unusable;
    // What stood whole in a damaged file; a file of another version is not
    // read at all, its events may mean something else.
    const std::string_view text(read.data.constData(), static_cast<std::size_t>(read.data.size()));
    if (!copy.envelope && !decodeCleanupStatsEnvelope(text))
        copy.salvage = salvageCleanupStats(text);
    return copy;
}

void FileCleanupStatsStore::setAsideUnusableFileOnce()
{
    // The cloud copy is looked at before every write: another machine may
    // have written it meanwhile.
    if (m_checked && !m_ubiquityAware)
        return;
    const Copy copy = readCopy();
    if (copy.status == Copy::Status::missing || copy.status == Copy::Status::ok) {
        m_checked = true;
        return;
    }
    // Not read is not damaged: this machine's stays, and nothing is written
    // over it. The cloud copy's reader fails it as a copy not yet here does
    // (the write replaces it, as the sync client would).
    if (copy.status == Copy::Status::unreadable) {
        if (m_ubiquityAware)
            return;
        throw CleanupStatsUnreadableError(m_filePath, copy.error);
    }
    const QString aside = platform::setAsideDamagedFile(m_filePath);
    if (aside.isEmpty())
        throw CleanupStatsUnreadableError(m_filePath, QStringLiteral("it is damaged and could not be moved aside"));
    m_setAside = SetAside{aside, copy.error};
    m_checked = true;
}

void FileCleanupStatsStore::removeLeftoverTemporary()
{
    if (!m_ubiquityAware)
        platform::removeLeftoverTemporaries(m_filePath);
}

void FileCleanupStatsStore::save(const CleanupStatsEnvelope& envelope, kit::Date now, const StatsCalendar& calendar)
{
    CleanupStatsEnvelope copy = envelope;
    copy.schemaVersion = CleanupStatsEnvelope::currentSchemaVersion;
    copy.updatedAt = now;
    copy.events = compactEvents(copy.events, now, calendar);
    std::string bytes;
    try {
        bytes = encodeCleanupStatsEnvelope(copy);
    } catch (const CleanupStatsCodingError& error) {
        throw CleanupStatsFileError(error.what());
    }
    setAsideUnusableFileOnce();
    if (m_ubiquityAware) {
        // Under the container's lock, so a sync client never sees half a file.
        storage::UbiquitousContainer::coordinatedWrite(
            QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), m_filePath, *m_synced);
        m_checked = true;
        return;
    }
    // Written beside the target and renamed over it: the old file stays
    // whole until the new one is complete.
    platform::writeFileAtomically(m_filePath, QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                  m_ops);
    m_checked = true;
}

void FileCleanupStatsStore::remove()
{
    if (m_ubiquityAware) {
        storage::UbiquitousContainer::coordinatedDelete(m_filePath, *m_synced);
        return;
    }
    if (!QFileInfo::exists(m_filePath))
        return;
    if (!QFile::remove(m_filePath))
        throw CleanupStatsFileError("Cannot remove " + m_filePath.toStdString());
}

} // namespace pq::stats
