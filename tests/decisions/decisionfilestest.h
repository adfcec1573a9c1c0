// Decision stores over real folders: a local root and a cloud container of
// their own per "machine", the container monitor and a manual clock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QByteArray>
#include <QFileInfo>
#include <QTemporaryDir>

#include "decisions/dualreviewdecisionsstore.h"
#include "decisions/reviewdecisionsenvelope.h"
#include "platform/core/manualclock.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/support/storagetest.h"

namespace pq::decisions::testing {

inline PersistedAssetDecision assetDecision(const std::string& wire, int rating, std::uint64_t seq, double at,
                                            const std::string& device = "DEV", bool tombstone = false)
{
    PersistedAssetDecision decision;
    decision.identity.wires = {wire};
    decision.rating = rating;
    decision.seq = seq;
    decision.updatedAt = kit::Date{at};
    decision.updatedByDeviceId = device;
    decision.tombstone = tombstone;
    return decision;
}

inline ReviewDecisionsEnvelope envelopeOf(const std::string& sourceId, std::vector<PersistedAssetDecision> assets,
                                          std::int64_t schemaVersion = 1)
{
    ReviewDecisionsEnvelope envelope;
    envelope.schemaVersion = schemaVersion;
    envelope.sourceId = sourceId;
    envelope.updatedAt = kit::Date{1767225600};
    envelope.deviceId = "DEV";
    envelope.assets = std::move(assets);
    return envelope;
}

// A journal line over `json`, its length and checksum made as a writer
// makes them (FNV-1a 64 in hex): the JSON is what does not read.
inline QByteArray checkedJournalLine(const QByteArray& json)
{
    std::uint64_t sum = 14695981039346656037ull;
    for (const char byte : json) {
        sum ^= static_cast<unsigned char>(byte);
        sum *= 1099511628211ull;
    }
    return QByteArray::number(json.size()) + ' ' + QByteArray::number(qulonglong(sum), 16).rightJustified(16, '0')
         + ' ' + json + '\n';
}

// One machine's folders; machines share the synced folder they are given
// (a test::CloudFolder's, or none).
class DecisionFolders {
public:
    DecisionFolders(platform::Clock& clock, const storage::SyncedFolder& synced,
                    QString sourceId = QStringLiteral("apple.photos"))
        : environment(clock)
        , m_sourceId(std::move(sourceId))
        , monitor(clock, synced)
    {
        environment.syncedFolder = synced;
        environment.monitor = &monitor;
    }

    std::shared_ptr<DualReviewDecisionsStore> makeDual()
    {
        return DualReviewDecisionsStore::make(m_sourceId, environment, local.path());
    }
    QString localFile() const
    {
        return local.path() + QStringLiteral("/Cache/") + m_sourceId + QStringLiteral("/review-decisions.json");
    }
    static QString cloudFile(const pq::test::CloudFolder& cloud, const QString& sourceId = QStringLiteral("apple.photos"))
    {
        return cloud.applicationFolder() + QStringLiteral("/Cache/") + sourceId + QStringLiteral("/review-decisions.json");
    }
    // Files set aside beside the local file.
    int setAsideCount() const
    {
        const QFileInfo info(localFile());
        return static_cast<int>(
            info.dir().entryList({info.fileName() + QStringLiteral(".corrupt-*")}, QDir::Files).size());
    }

    static bool put(const QString& path, const ReviewDecisionsEnvelope& envelope)
    {
        return pq::test::writeBytes(path, QByteArray::fromStdString(envelope.encoded()));
    }
    static std::optional<ReviewDecisionsEnvelope> read(const QString& path)
    {
        if (!QFileInfo::exists(path))
            return std::nullopt;
        return ReviewDecisionsEnvelope::decoded(pq::test::readBytes(path).toStdString());
    }

    QTemporaryDir local;
    storage::StoreEnvironment environment;

private:
    QString m_sourceId;

public:
    storage::UbiquitousCacheMonitor monitor;
};

} // namespace pq::decisions::testing
