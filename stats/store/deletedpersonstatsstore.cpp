/*
 * Keeps a count of removed photos per person in memory and mirrors it to a JSON file. The
 * constructor loads that file and leaves two flags behind that tell save() whether it must first
 * read the file again or move it aside. recordDeletions() collects the identifiers, has the albums
 * listed in the background and returns to the main thread, where updateStats() changes the counts,
 * signals and saves. A failed write loses nothing in memory, because each save writes the whole
 * list.
 */
#include "stats/store/deletedpersonstatsstore.h"

#include <map>

#include <QDir>
#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>

#include "platform/core/boundedjson.h"
#include "platform/core/atomicfile.h"
#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "sources/contracts/photosdedupasset.h"

namespace pq::stats {

namespace {

using nlohmann::json;

// Seconds from 1970-01-01 to 2001-01-01, both UTC.
constexpr double referenceDateOffset = 978307200.0;

// Gives the key that is compared with the albums' photo ids. Both recordDeletions() and
// updateStats() go through here, so an asset is counted and marked under the same id.
std::string localIdentifierOf(const sources::PhotosDedupAsset& asset)
{
    const auto library = asset.libraryAsset();
    return library ? library->localIdentifier : asset.uri();
}

} // namespace

// All or nothing: one record with a missing or wrongly typed field rejects the whole text, so the
// caller never takes a partial list for the full one.
std::optional<std::vector<DeletedPersonStat>> decodeDeletedPersonStats(std::string_view text)
{
    const json value = platform::parseBoundedJson(text);
    if (value.is_discarded() || !value.is_array())
        return std::nullopt;
    std::vector<DeletedPersonStat> stats;
    for (const json& item : value) {
        if (!item.is_object())
            return std::nullopt;
        const auto id = item.find("personLocalID");
        const auto count = item.find("deletedCount");
        const auto last = item.find("lastDeletedAt");
        // These checks come before the get() calls below, which would throw on a wrong type. A
        // count of 3.0 is refused, while the date may be an integer or a fraction.
        if (id == item.end() || !id->is_string() || count == item.end() || !count->is_number_integer()
            || last == item.end() || !last->is_number())
            return std::nullopt;
        DeletedPersonStat stat;
        stat.personLocalID = id->get<std::string>();
        stat.deletedCount = count->get<std::int64_t>();
        // A stored 86400 becomes 86400 + 978307200 = 978393600, which is 2001-01-02 UTC; encoding
        // subtracts the same offset.
        stat.lastDeletedAt = kit::Date{last->get<double>() + referenceDateOffset};
        // An older file's "displayName" is not read: names come from the library.
        stats.push_back(std::move(stat));
    }
    return stats;
}

std::string encodeDeletedPersonStats(const std::vector<DeletedPersonStat>& stats)
{
    json array = json::array();
    for (const DeletedPersonStat& stat : stats) {
        array.push_back(json{{"personLocalID", stat.personLocalID},
                             {"deletedCount", stat.deletedCount},
                             {"lastDeletedAt", stat.lastDeletedAt.seconds - referenceDateOffset}});
    }
    // dump() throws when a string is not valid UTF-8; save() catches that.
    return array.dump();
}

DeletedPersonStatsStore::DeletedPersonStatsStore(const QString& folder, FaceAlbumLister albums, platform::Clock& clock,
                                                 QObject* parent)
    : QObject(parent)
    , m_filePath(QDir(folder).filePath(QString::fromLatin1(fileName)))
    , m_albums(std::move(albums))
    , m_clock(clock)
{
    QDir().mkpath(folder);
    const platform::FileReadResult read = platform::readFile(m_filePath);
    // With both flags still false, the first save simply creates the file.
    if (read.isMissing())
        return;
    if (read.isUnreadable()) {
        m_notReadable = true;
        return;
    }
    std::optional<std::vector<DeletedPersonStat>> decoded;
    if (read.isOk())
        decoded = decodeDeletedPersonStats(std::string_view(read.data.constData(), read.data.size()));
    if (decoded)
        m_stats = std::move(*decoded);
    else
        m_unreadableOnDisk = true;
}

QCoro::Task<> DeletedPersonStatsStore::recordDeletions(std::vector<std::shared_ptr<sources::PhotosDedupAsset>> assets)
{
    if (assets.empty())
        co_return;
    // A set, so two assets with the same identifier count as one photo.
    std::set<std::string> committed;
    for (const auto& asset : assets)
        committed.insert(localIdentifierOf(*asset));
    std::vector<FaceAlbum> albums;
    if (m_albums) {
        // The task gets its own copy of the lister and does not touch the store from the other
        // thread.
        auto listing = platform::runDetached(platform::TaskPriority::utility, [lister = m_albums] { return lister(); });
        try {
            albums = co_await listing;
        } catch (const std::exception&) {
            // Counted as no albums: the assets are still marked as indexed.
        }
    }
    // Needed after a listing that failed as well: what follows changes m_stats and emits a signal.
    co_await platform::resumeOnMainThread();
    updateStats(albums, committed, assets);
}

void DeletedPersonStatsStore::updateStats(const std::vector<FaceAlbum>& albums,
                                          const std::set<std::string>& committedIDs,
                                          const std::vector<std::shared_ptr<sources::PhotosDedupAsset>>& assets)
{
    // A hand-edited file may name a person twice; the first record counts.
    std::map<std::string, DeletedPersonStat> index;
    for (const DeletedPersonStat& stat : m_stats)
        index.emplace(stat.personLocalID, stat);
    const kit::Date now{m_clock.wallSecondsSince1970()};
    for (const FaceAlbum& album : albums) {
        std::int64_t matched = 0;
        // An album of {a, b, c} against committed {b, c, d} gives 2. A photo in two people's
        // albums counts once for each of them.
        for (const std::string& id : album.assetLocalIDs)
            matched += committedIDs.contains(id) ? 1 : 0;
        if (matched == 0)
            continue;
        // A new person starts at 0, so the addition below serves both cases: 0 + 2 = 2 for a new
        // one, 5 + 2 = 7 for a known one.
        auto it = index.try_emplace(album.id, DeletedPersonStat{album.id, 0, now}).first;
        it->second.deletedCount += matched;
        it->second.lastDeletedAt = now;
    }
    for (const auto& asset : assets) {
        const std::string id = localIdentifierOf(*asset);
        QStringList people;
        for (const FaceAlbum& album : albums) {
            if (album.assetLocalIDs.contains(id))
                people.append(QString::fromStdString(album.id));
        }
        asset->setPersonLocalIDs(people);
    }
    // Rebuilt from the map, which leaves the list ordered by person id and without duplicates.
    m_stats.clear();
    for (auto& [id, stat] : index)
        m_stats.push_back(std::move(stat));
    // Emitted before saving, so listeners see the new counts even if the file cannot be written.
    Q_EMIT statsChanged();
    save();
}

// Returns true when save() may go on, which includes a file that has vanished or turned out
// damaged.
bool DeletedPersonStatsStore::readAfterAll()
{
    const platform::FileReadResult read = platform::readFile(m_filePath);
    if (read.isUnreadable())
        return false;
    // Cleared before the merge so that it happens only once. With 4 in the file and 3 from this
    // run the total is 7; merging again after a write would add the stored counts a second time.
    m_notReadable = false;
    if (read.isMissing())
        return true;
    const auto stored = read.isOk()
        ? decodeDeletedPersonStats(std::string_view(read.data.constData(), read.data.size()))
        : std::nullopt;
    if (!stored) {
        m_unreadableOnDisk = true;
        return true;
    }
    // What this run counted comes on top of what the file held.
    std::map<std::string, DeletedPersonStat> index;
    for (const DeletedPersonStat& stat : *stored)
        index.emplace(stat.personLocalID, stat);
    // m_stats holds only this run's counts here, since the constructor loaded nothing from the
    // unreadable file.
    for (const DeletedPersonStat& stat : m_stats) {
        auto [it, added] = index.try_emplace(stat.personLocalID, stat);
        if (!added) {
            it->second.deletedCount += stat.deletedCount;
            it->second.lastDeletedAt = std::max(it->second.lastDeletedAt, stat.lastDeletedAt);
        }
    }
    m_stats.clear();
    for (auto& [id, stat] : index)
        m_stats.push_back(std::move(stat));
    Q_EMIT statsChanged();
    return true;
}

void DeletedPersonStatsStore::save()
{
    // A file that could not be read is never written over: the counts wait
    // in memory until it reads.
    if (m_notReadable && !readAfterAll())
        return;
    try {
        // Encoded before the damaged file is moved, so a failure to encode leaves that file where
        // it is.
        const std::string bytes = encodeDeletedPersonStats(m_stats);
        if (m_unreadableOnDisk) {
            // If the move fails the flag stays set, and the next save tries again.
            if (platform::setAsideDamagedFile(m_filePath).isEmpty())
                return;
            m_unreadableOnDisk = false;
        }
        platform::writeFileAtomically(m_filePath, QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    } catch (const std::exception&) {
        // The counts stay in memory and reach the file with the next save.
    }
}

} // namespace pq::stats
