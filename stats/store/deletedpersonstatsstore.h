// How many committed photos of each person of the photo library were sent
// away, kept on this machine only in "deleted-person-stats.json" (a JSON
// array; dates as seconds since 2001-01-01 00:00:00 UTC). The settings
// screen shows the most removed people from it.
//
// Only the person ids and counts are stored: names stay in the photo
// library, and whoever shows a person looks the name up there. Files from
// before this, which also hold a "displayName", still load; the next save
// leaves the names out.
//
// A damaged file is moved aside ("<name>.damaged") before the first write,
// rather than replaced by the new counts alone. A file that is there but
// cannot be read (no permission, a folder in its place) is never written
// over: the counts of the run wait in memory, and once it reads they are
// added to what it holds.
//
// Threads: main thread; only the listing of the people albums runs off it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "kit/date.h"
#include "platform/core/clock.h"
#include "stats/deletedpersonstat.h"

namespace pq::sources {
class PhotosDedupAsset;
}

namespace pq::stats {

// One people album of the photo library: the person and their photos.
struct FaceAlbum {
    std::string id;
    std::set<std::string> assetLocalIDs;
};

// Lists the library's people albums; called off the main thread.
using FaceAlbumLister = std::function<std::vector<FaceAlbum>()>;

// None when the text is not such an array (also for ISO-8601 dates).
std::optional<std::vector<DeletedPersonStat>> decodeDeletedPersonStats(std::string_view json);
std::string encodeDeletedPersonStats(const std::vector<DeletedPersonStat>& stats);

class DeletedPersonStatsStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* fileName = "deleted-person-stats.json";

    // Reads the file in `folder` (created when missing).
    DeletedPersonStatsStore(const QString& folder, FaceAlbumLister albums,
                            platform::Clock& clock, QObject* parent = nullptr);

    const std::vector<DeletedPersonStat>& stats() const { return m_stats; }
    const QString& filePath() const { return m_filePath; }

    // Counts the committed library photos per person and saves.
    QCoro::Task<> recordDeletions(std::vector<std::shared_ptr<sources::PhotosDedupAsset>> assets);
    void updateStats(const std::vector<FaceAlbum>& albums, const std::set<std::string>& committedIDs,
                     const std::vector<std::shared_ptr<sources::PhotosDedupAsset>>& assets);
    void save();

Q_SIGNALS:
    void statsChanged();

private:
    QString m_filePath;
    FaceAlbumLister m_albums;
    platform::Clock& m_clock;
    // Reads the file that could not be read before; false while it still
    // cannot be.
    bool readAfterAll();

    std::vector<DeletedPersonStat> m_stats;
    // The file holds something unusable, to be moved aside.
    bool m_unreadableOnDisk = false;
    // The file is there and could not be read.
    bool m_notReadable = false;
};

} // namespace pq::stats
