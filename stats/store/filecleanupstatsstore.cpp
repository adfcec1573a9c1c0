#include "stats/store/filecleanupstatsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/core/atomicfile.h"
#include "storage/cloud/ubiquitouscontainer.h"
#include "stats/cleanupstatscodec.h"
#include "stats/statsaggregation.h"

namespace pq::stats {

namespace {

std::optional<CleanupStatsEnvelope> decodeUsable(const QByteArray& bytes)
{
    std::optional<CleanupStatsEnvelope> envelope =
        decodeCleanupStatsEnvelope(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!envelope || envelope->schemaVersion != CleanupStatsEnvelope::currentSchemaVersion)
        return std::nullopt;
    return envelope;
}

} // namespace

FileCleanupStatsStore::FileCleanupStatsStore(const QString& directory, bool ubiquityAware, platform::FileOps& ops)
    : m_filePath(QDir(directory).filePath(QString::fromLatin1(fileName)))
    , m_ubiquityAware(ubiquityAware)
    , m_ops(ops)
{
    if (directory.isEmpty() || !QDir().mkpath(directory))
        throw CleanupStatsFileError("Cannot create the statistics folder " + directory.toStdString());
}

std::optional<CleanupStatsEnvelope> FileCleanupStatsStore::readEnvelope() const
{
    const QFileInfo info(m_filePath);
    if (!info.exists() || info.size() > maximumFileBytes)
        return std::nullopt;
    const platform::FileReadResult read = platform::readFile(m_filePath);
    if (!read.isOk())
        return std::nullopt;
    return decodeUsable(read.data);
}

void FileCleanupStatsStore::setAsideUnusableFileOnce()
{
    if (m_checked || m_ubiquityAware)
        return;
    const platform::FileReadResult read = platform::readFile(m_filePath);
    if (read.isMissing() || (read.isOk() && decodeUsable(read.data))) {
        m_checked = true;
        return;
    }
    if (platform::setAsideDamagedFile(m_filePath).isEmpty())
        throw CleanupStatsFileError("An unusable statistics file could not be moved aside: " + m_filePath.toStdString());
    m_checked = true;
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
    if (m_ubiquityAware) {
        // Under the container's lock, so a sync client never sees half a file.
        storage::UbiquitousContainer::coordinatedWrite(
            QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), m_filePath);
        return;
    }
    setAsideUnusableFileOnce();
    // Written beside the target and renamed over it: the old file stays
    // whole until the new one is complete.
    platform::writeFileAtomically(m_filePath, QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                  m_ops);
    m_checked = true;
}

void FileCleanupStatsStore::remove()
{
    if (m_ubiquityAware) {
        storage::UbiquitousContainer::coordinatedDelete(m_filePath);
        return;
    }
    if (!QFileInfo::exists(m_filePath))
        return;
    if (!QFile::remove(m_filePath))
        throw CleanupStatsFileError("Cannot remove " + m_filePath.toStdString());
}

} // namespace pq::stats
