#include "session/catalogfront.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>

#include <QFile>
#include <QtDebug>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/apppaths.h"
#include "platform/core/executors.h"
#include "platform/core/maintask.h"
#include "platform/core/worknames.h"
#include "platform/vision/featureprint.h"
#include "session/futureresult.h"
#include "sources/contracts/filereference.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/folders/folderimagemetadata.h"
#include "storage/catalogdatabase.h"
#include "storage/librarysqlitestore.h"
#include "storage/sqlitestatement.h"
#include "storage/sqlitetransaction.h"

namespace pq::session {

bool isContentReplaced(const sources::DedupAsset& photo, sources::FolderMetadataMemo& memo)
{
    const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(&photo);
    if (!file || !memo.analysedContent(file->uri()))
        return false;
    if (const auto& changed = file->fields().changedNanoseconds)
        return memo.isContentReplaced(file->uri(), file->sourceFilePath(), *changed);
    return memo.isContentReplaced(file->uri(), file->sourceFilePath());
}

bool isCurrentRecord(const kit::ImageInfo* info)
{
    if (!info || info->analysisVersion != currentAnalysisVersion)
        return false;
    return !info->featurePrint || info->featurePrintRevision == vision::kFeaturePrintRevision;
}

std::string_view storedStackKind(kit::DuplicateStackKind kind)
{
    switch (kind) {
    case kit::DuplicateStackKind::burstIdentifier:
        return "burst";
    case kit::DuplicateStackKind::nearDuplicate:
        return "nearDup";
    case kit::DuplicateStackKind::singleton:
        return "singleton";
    case kit::DuplicateStackKind::isolatedEvent:
        return "isolatedEvent";
    }
    return "nearDup";
}

kit::DuplicateStackKind stackKindFromStored(std::string_view text)
{
    if (text == "burst")
        return kit::DuplicateStackKind::burstIdentifier;
    if (text == "singleton")
        return kit::DuplicateStackKind::singleton;
    if (text == "isolatedEvent")
        return kit::DuplicateStackKind::isolatedEvent;
    return kit::DuplicateStackKind::nearDuplicate;
}

std::optional<storage::StoredStack> storedStack(const kit::DuplicateStack& stack)
{
    if (stack.members().size() < 2)
        return std::nullopt;
    storage::StoredStack stored;
    for (const auto& member : stack.members())
        stored.memberURIs.push_back(member->uri());
    std::sort(stored.memberURIs.begin(), stored.memberURIs.end());
    stored.stackID = "stk:";
    for (std::size_t i = 0; i < stored.memberURIs.size(); ++i) {
        if (i > 0)
            stored.stackID += '|';
        stored.stackID += stored.memberURIs[i];
    }
    stored.kind = std::string(storedStackKind(stack.kind()));
    stored.recoverable = std::max<std::int64_t>(
        0, std::int64_t(stack.members().size()) - std::int64_t(stack.recommended().size()));
    for (const auto& keeper : stack.recommended())
        stored.recommendedURIs.push_back(keeper->uri());
    return stored;
}

std::optional<kit::DuplicateStack>
duplicateStack(const storage::StoredStack& stored,
               const std::unordered_map<std::string, sources::DedupAssetRef>& assetsByURI,
               const kit::PhotoMarks& marks)
{
    kit::AssetList members;
    for (const std::string& uri : stored.memberURIs) {
        const auto it = assetsByURI.find(uri);
        if (it == assetsByURI.end())
            return std::nullopt;
        members.push_back(it->second);
    }
    kit::AssetList recommended;
    for (const std::string& uri : stored.recommendedURIs) {
        if (const auto it = assetsByURI.find(uri); it != assetsByURI.end())
            recommended.push_back(it->second);
    }
    if (members.size() < 2 || recommended.empty())
        return std::nullopt;
    const kit::DuplicateStackKind kind = stackKindFromStored(stored.kind);
    // Stored before the keepers were chosen per orientation: a photo no one
    // compared with the keeper is not left to go.
    if (kind == kit::DuplicateStackKind::nearDuplicate)
        recommended = kit::AssetCulling::withKeeperOfEachOrientation(
            kit::AssetCulling::sortedByDate(members), recommended, kit::AssetCulling::defaultBurstTimeGap, marks);
    return kit::DuplicateStack(std::move(members), std::move(recommended), kind);
}

namespace {

storage::AssetMetadata assetRow(const sources::DedupAsset& asset, const std::string& sourceId)
{
    std::optional<std::string> fileName;
    std::optional<std::string> camera;
    std::optional<std::string> cameraMake;
    if (const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(&asset)) {
        fileName = file->fileName().toStdString();
        if (file->camera()) {
            camera = file->camera()->toStdString();
            cameraMake = file->cameraMake().value_or(QString()).toStdString();
        }
    } else if (const auto* photo = dynamic_cast<const sources::PhotosDedupAsset*>(&asset)) {
        if (const auto name = photo->originalFilename())
            fileName = name->toStdString();
    }
    return storage::AssetMetadata::make(asset, asset.typeId().toStdString(), sourceId, std::move(fileName),
                                        std::move(camera), std::move(cameraMake));
}

// The size, modification time and change time a folder photo had when the
// metadata its row carries was read from it: what lets the next start take
// the row instead of opening the file. In a table of their own beside the
// asset rows. The change time came later: a table without it gains the
// column, and its rows read as not knowing one (NULL).
constexpr const char* folderFilesTable = "CREATE TABLE IF NOT EXISTS folder_files (\n"
                                         "  uri TEXT PRIMARY KEY,\n"
                                         "  size INTEGER NOT NULL,\n"
                                         "  modified_ns INTEGER NOT NULL,\n"
                                         "  changed_ns INTEGER\n"
                                         ");";
constexpr const char* folderFilesColumns = "PRAGMA table_info(folder_files);";
constexpr const char* folderFilesAddChanged = "ALTER TABLE folder_files ADD COLUMN changed_ns INTEGER;";
constexpr const char* folderFilesSelect =
    "SELECT f.uri, f.size, f.modified_ns, a.created_at, a.lat, a.lon, a.pixel_w, a.pixel_h, a.camera, a.camera_make,\n"
    "  f.changed_ns\n"
    "FROM folder_files f JOIN assets a ON a.uri = f.uri;";
constexpr const char* folderFileUpsert =
    "INSERT INTO folder_files (uri, size, modified_ns, changed_ns) VALUES (?, ?, ?, ?)\n"
    "ON CONFLICT(uri) DO UPDATE SET size = excluded.size,\n"
    "  modified_ns = excluded.modified_ns, changed_ns = excluded.changed_ns;";
constexpr const char* folderFileDelete = "DELETE FROM folder_files WHERE uri = ?;";

void ensureFolderFilesTable(storage::CatalogDatabase& database)
{
    database.connection().exec(folderFilesTable);
    storage::SqliteStatement columns(database.connection(), folderFilesColumns);
    while (columns.step() == storage::SqliteStatement::Step::row) {
        if (columns.text(1) == std::string_view("changed_ns"))
            return;
    }
    database.connection().exec(folderFilesAddChanged);
}

// What the stored record of each folder photo was made of: the file's
// change time then and a hash of its bytes (NULL for a record stored before
// hashes were kept). A table of its own: a record is made after the file's
// metadata row, and a file may have a record without one.
constexpr const char* folderContentsTable = "CREATE TABLE IF NOT EXISTS folder_contents (\n"
                                            "  uri TEXT PRIMARY KEY,\n"
                                            "  changed_ns INTEGER NOT NULL,\n"
                                            "  content_hash TEXT\n"
                                            ");";
constexpr const char* folderContentsSelect = "SELECT uri, changed_ns, content_hash FROM folder_contents;";
constexpr const char* folderContentUpsert =
    "INSERT INTO folder_contents (uri, changed_ns, content_hash) VALUES (?, ?, ?)\n"
    "ON CONFLICT(uri) DO UPDATE SET changed_ns = excluded.changed_ns,\n"
    "  content_hash = excluded.content_hash;";
constexpr const char* folderContentDelete = "DELETE FROM folder_contents WHERE uri = ?;";

struct FolderFileRow {
    std::string uri;
    sources::KnownFolderFile file;
};

struct AssetRows {
    std::vector<storage::AssetMetadata> rows;
    std::vector<FolderFileRow> folderFiles;
};

// Whether the asset was made from this reading of its file.
bool madeFrom(const sources::FolderDedupAsset& asset, const sources::FolderImageMetadata& metadata)
{
    return asset.pixelSize() == metadata.pixelSize && asset.gps() == metadata.location
        && asset.camera() == metadata.cameraModel && asset.cameraMake() == metadata.cameraMake
        && (!metadata.captureDate || asset.capturedDate() == *metadata.captureDate);
}

// By pointer: a future hands its value out by copy, on the main thread.
QFuture<std::shared_ptr<AssetRows>> assetRowsDetached(sources::DedupAssetList assets, std::string sourceId,
                                                      sources::FolderMetadataMemo& memo)
{
    return platform::runDetached(platform::TaskPriority::utility,
                                 [assets = std::move(assets), sourceId = std::move(sourceId), &memo] {
                                     auto rows = std::make_shared<AssetRows>();
                                     AssetRows& made = *rows;
                                     made.rows.reserve(assets.size());
                                     for (const auto& asset : assets) {
                                         made.rows.push_back(assetRow(*asset, sourceId));
                                         const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(asset.get());
                                         if (!file)
                                             continue;
                                         auto known = memo.unstoredEntry(file->uri());
                                         if (known && madeFrom(*file, known->metadata))
                                             made.folderFiles.push_back({file->uri(), std::move(*known)});
                                     }
                                     return rows;
                                 });
}

sources::FolderMetadataMemo::Stored storedFolderFiles(storage::CatalogDatabase& database)
{
    sources::FolderMetadataMemo::Stored files;
    try {
        ensureFolderFilesTable(database);
        storage::SqliteStatement select(database.connection(), folderFilesSelect);
        while (select.step() == storage::SqliteStatement::Step::row) {
            const auto uri = select.text(0);
            if (!uri || select.isNull(3) || select.isNull(6) || select.isNull(7))
                continue;
            sources::KnownFolderFile file;
            file.size = std::uint64_t(select.integer(1));
            file.modifiedNanoseconds = select.integer(2);
            file.metadata.captureDate = kit::Date{select.real(3)};
            if (!select.isNull(4) && !select.isNull(5))
                file.metadata.location = kit::GeoLocation{select.real(4), select.real(5), 0.0};
            file.metadata.pixelSize = {select.real(6), select.real(7)};
            if (!select.isNull(10))
                file.changedNanoseconds = select.integer(10);
            if (const auto camera = select.text(8)) {
                // A row of a catalog that kept no maker: the file is read
                // again, which fills it in.
                const auto make = select.text(9);
                if (!make)
                    continue;
                file.metadata.cameraModel = QString::fromUtf8(camera->data(), qsizetype(camera->size()));
                if (!make->empty())
                    file.metadata.cameraMake = QString::fromUtf8(make->data(), qsizetype(make->size()));
            }
            files.emplace_back(std::string(*uri), std::move(file));
        }
    } catch (const std::exception&) {
        // Without the table every file is read again.
        files.clear();
    }
    return files;
}

sources::FolderMetadataMemo::StoredContents storedFolderContents(storage::CatalogDatabase& database)
{
    sources::FolderMetadataMemo::StoredContents contents;
    try {
        database.connection().exec(folderContentsTable);
        storage::SqliteStatement select(database.connection(), folderContentsSelect);
        while (select.step() == storage::SqliteStatement::Step::row) {
            const auto uri = select.text(0);
            if (!uri || select.isNull(1))
                continue;
            sources::AnalysedContent content;
            content.changedNanoseconds = select.integer(1);
            if (const auto hash = select.text(2))
                content.hash = std::string(*hash);
            contents.emplace_back(std::string(*uri), std::move(content));
        }
    } catch (const std::exception&) {
        // Without the table no record is checked against its file.
        contents.clear();
    }
    return contents;
}

// The analysed contents of the uris the memo holds unstored, written and
// marked stored. A failure leaves them unstored, for the next time.
void storeFolderContents(storage::CatalogDatabase& database, sources::FolderMetadataMemo& memo,
                         const std::vector<std::string>& uris)
{
    std::vector<std::pair<std::string, sources::AnalysedContent>> rows;
    for (const std::string& uri : uris) {
        if (auto content = memo.unstoredContent(uri))
            rows.emplace_back(uri, std::move(*content));
    }
    if (rows.empty())
        return;
    try {
        database.connection().exec(folderContentsTable);
        storage::SqliteTransaction transaction(database.connection());
        storage::SqliteStatement upsert(database.connection(), folderContentUpsert);
        for (const auto& [uri, content] : rows) {
            upsert.reset();
            upsert.clearBindings();
            upsert.bindText(1, std::string_view(uri));
            upsert.bindInt(2, content.changedNanoseconds);
            if (content.hash)
                upsert.bindText(3, std::string_view(*content.hash));
            upsert.stepDone();
        }
        transaction.commit();
    } catch (const std::exception&) {
        return;
    }
    for (const auto& [uri, content] : rows)
        memo.markContentStored(uri, content);
}

// The change time of a folder photo's file: the walk's, else one looked up
// now; none when no file is there.
std::optional<std::int64_t> changeTimeOf(const sources::FolderDedupAsset& photo)
{
    if (photo.fields().changedNanoseconds)
        return photo.fields().changedNanoseconds;
    const auto facts = sources::fileFacts(photo.sourceFilePath());
    if (!facts || !facts->isRegularFile)
        return std::nullopt;
    return facts->changedNanoseconds;
}

void storeFolderFiles(storage::CatalogDatabase& database, const std::vector<FolderFileRow>& rows)
{
    ensureFolderFilesTable(database);
    storage::SqliteTransaction transaction(database.connection());
    storage::SqliteStatement upsert(database.connection(), folderFileUpsert);
    for (const FolderFileRow& row : rows) {
        upsert.reset();
        upsert.clearBindings();
        upsert.bindText(1, std::string_view(row.uri));
        upsert.bindInt(2, std::int64_t(row.file.size));
        upsert.bindInt(3, row.file.modifiedNanoseconds);
        if (row.file.changedNanoseconds != 0)
            upsert.bindInt(4, row.file.changedNanoseconds);
        upsert.stepDone();
    }
    transaction.commit();
}

// The stored records of the photos that lack a current one, by their place
// in the list, in list order; and the places of the folder photos whose
// files no longer hold what their records were made of.
struct StoredRecords {
    std::vector<std::pair<std::size_t, std::shared_ptr<const kit::ImageInfo>>> records;
    std::vector<std::size_t> replaced;
    // Replaced or not: their bytes were never hashed, so nothing can tell.
    std::vector<std::size_t> unverified;
};

std::shared_ptr<const StoredRecords> storedRecordsOf(const sources::DedupAssetList& photos,
                                                     storage::CatalogDatabase& database,
                                                     sources::FolderMetadataMemo& memo)
{
    auto records = std::make_shared<StoredRecords>();
    std::vector<std::string> uris;
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        if (hasCurrentRecord(*photos[i]))
            continue;
        if (isContentReplaced(*photos[i], memo)) {
            const auto content = memo.analysedContent(photos[i]->uri());
            (content && !content->hash ? records->unverified : records->replaced).push_back(i);
            continue;
        }
        uris.push_back(photos[i]->uri());
        places.push_back(i);
    }
    if (uris.empty())
        return records;
    auto found = database.loadImageInfo(uris);
    std::vector<std::string> folderURIs;
    for (std::size_t k = 0; k < uris.size(); ++k) {
        const auto it = found.find(uris[k]);
        if (it == found.end())
            continue;
        records->records.emplace_back(places[k], std::make_shared<const kit::ImageInfo>(std::move(it->second)));
        const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(photos[places[k]].get());
        if (!file)
            continue;
        folderURIs.push_back(uris[k]);
        // A record stored before contents were kept: from here on a change
        // of its file is noticed, though its bytes cannot be compared.
        if (!memo.analysedContent(uris[k])) {
            if (const auto changed = changeTimeOf(*file))
                memo.rememberContent(uris[k], sources::AnalysedContent{*changed, std::nullopt});
        }
    }
    // With the change times of files found the same since.
    storeFolderContents(database, memo, folderURIs);
    return records;
}

} // namespace

CatalogFront::CatalogFront(const QString& sourceId, const platform::StoreFolders& folders,
                           decisions::ReviewDecisionStore& decisions, platform::Clock& clock,
                           std::shared_ptr<sources::FolderMetadataMemo> folderMetadata, KeepAlive keepAlive)
    : m_decisions(decisions)
    , m_clock(clock)
    , m_folderMetadata(std::move(folderMetadata))
    , m_sourceId(sourceId.toStdString())
    , m_keepAlive(std::move(keepAlive))
{
    try {
        const QString folder = folders.sourceCache(sourceId);
        m_store = storage::LibrarySQLiteStore::open(std::filesystem::path(QFile::encodeName(folder).toStdString()),
                                                    m_sourceId);
    } catch (const std::exception& e) {
        // The catalog stays absent: every catalog operation does nothing.
        qInfo("library catalog unavailable: %s", e.what());
        m_store.reset();
    }
    if (m_store) {
        // Folder walks wait for this, so that the files the catalog knows
        // unchanged are not opened again.
        const std::uint64_t load = m_folderMetadata->beginLoad();
        m_folderFilesLoad = load;
        // Taken in on the catalog's thread, where it was read; a read that
        // fails gives up on the load, so that no walk waits for it.
        m_store->perform([load, memo = m_folderMetadata](storage::CatalogDatabase& database) {
            try {
                auto files = storedFolderFiles(database);
                memo->finishLoad(load, std::move(files), storedFolderContents(database));
            } catch (const std::exception& e) {
                qInfo("the catalog's folder files were not read: %s", e.what());
                memo->finishLoad(load, {});
            }
        });
    }
}

CatalogFront::~CatalogFront()
{
    // A load cut short leaves no walk waiting for it.
    if (m_folderFilesLoad)
        m_folderMetadata->finishLoad(*m_folderFilesLoad, {});
}

QCoro::Task<> CatalogFront::loadImageInfo(sources::DedupAssetList assets)
{
    return loadImageInfo(std::make_shared<const sources::DedupAssetList>(std::move(assets)));
}

platform::KeptTask<> CatalogFront::loadImageInfo(std::shared_ptr<const sources::DedupAssetList> photos)
{
    if (!photos || photos->empty())
        co_return;
    // The catalog's thread finds the photos without a current record, reads
    // theirs and makes the shared records: the main thread only puts them on.
    std::shared_ptr<const StoredRecords> stored;
    if (m_store) {
        auto reading = settled(m_store->perform([photos, memo = m_folderMetadata](storage::CatalogDatabase& database) {
            return storedRecordsOf(*photos, database, *memo);
        }));
        if (auto read = co_await std::move(reading))
            stored = std::move(*read);
    }
    // A slice per turn of the event loop, so that the window answers in
    // between; the list hears once, of the photos whose flags this changed,
    // not of all.
    std::vector<std::string> changed;
    std::size_t next = 0;
    for (std::size_t start = 0; start < photos->size(); start += hydrationSlice) {
        if (start > 0)
            co_await platform::yieldMainThread();
        platform::nameWork("catalog records");
        const std::size_t end = std::min(photos->size(), start + hydrationSlice);
        sources::DedupAssetList slice(photos->begin() + std::ptrdiff_t(start), photos->begin() + std::ptrdiff_t(end));
        std::vector<decisions::PhotoFlags> before;
        before.reserve(slice.size());
        for (const auto& asset : slice)
            before.push_back(m_decisions.flags(*asset));
        for (; stored && next < stored->records.size() && stored->records[next].first < end; ++next) {
            const sources::DedupAssetRef& asset = (*photos)[stored->records[next].first];
            // An analysis that finished while the catalog was read made a
            // newer record than the stored one.
            if (!hasCurrentRecord(*asset))
                asset->setImageInfo(stored->records[next].second);
        }
        for (std::size_t i = 0; i < slice.size(); ++i) {
            if (m_decisions.flags(*slice[i]) != before[i])
                changed.push_back(slice[i]->uri());
        }
    }
    // Another picture in a photo's file: what was decided on the one before
    // and the stacks it was placed in do not hold for it. It is analysed
    // again as a photo no one has seen.
    if (stored && !stored->replaced.empty()) {
        std::set<std::string> replaced;
        for (const std::size_t place : stored->replaced) {
            const sources::DedupAssetRef& asset = (*photos)[place];
            replaced.insert(asset->uri());
            if (m_decisions.clear(asset))
                changed.push_back(asset->uri());
        }
        co_await deleteStacks(std::move(replaced));
    }
    // A file changed since a record made before contents were hashed: it is
    // analysed again, and a reject no longer moves a picture that may be
    // another one; a keep or a favourite cannot remove anything, so it stays
    // (a change of permissions alone would otherwise take the user's keeps).
    if (stored && !stored->unverified.empty()) {
        std::set<std::string> unverified;
        for (const std::size_t place : stored->unverified) {
            const sources::DedupAssetRef& asset = (*photos)[place];
            unverified.insert(asset->uri());
            if (m_decisions.rating(asset->uri()) == decisions::Rating::Reject && m_decisions.clear(asset))
                changed.push_back(asset->uri());
        }
        co_await deleteStacks(std::move(unverified));
    }
    m_decisions.raiseRatingsHydrateGeneration(changed);
}

QCoro::Task<> CatalogFront::indexAssets(sources::DedupAssetList assets)
{
    return indexAssets(std::make_shared<const sources::DedupAssetList>(std::move(assets)));
}

platform::KeptTask<> CatalogFront::indexAssets(std::shared_ptr<const sources::DedupAssetList> shared)
{
    const sources::DedupAssetList& assets = *shared;
    // A slice at a time: the rows of 50,000 photos made at once held about
    // 25 MB while the window's analysis was at its peak.
    constexpr std::size_t slice = 2000;
    for (std::size_t start = 0; start < assets.size(); start += slice) {
        if (!m_store)
            co_return;
        const auto end = assets.begin() + std::ptrdiff_t(std::min(assets.size(), start + slice));
        sources::DedupAssetList part(assets.begin() + std::ptrdiff_t(start), end);
        const auto settledRows = co_await settled(assetRowsDetached(std::move(part), m_sourceId, *m_folderMetadata));
        if (!settledRows || !*settledRows || !m_store)
            co_return;
        AssetRows* made = settledRows->get();
        const auto stored = co_await settled(m_store->upsertAssets(std::move(made->rows)));
        if (!stored || !m_store)
            co_return;
        if (made->folderFiles.empty())
            continue;
        auto storing = m_store->perform([files = std::move(made->folderFiles),
                                         memo = m_folderMetadata](storage::CatalogDatabase& database) {
            try {
                storeFolderFiles(database, files);
            } catch (const std::exception&) {
                // Not stored: the next start reads these files again.
                return;
            }
            for (const FolderFileRow& row : files)
                memo->markStored(row.uri, row.file);
        });
        co_await settled(std::move(storing));
    }
}

platform::KeptTask<> CatalogFront::saveAxisGroups(std::string parentKey, kit::BrowserRegroupAxis axis,
                                                       std::vector<kit::BrowserAssetGroup> groups)
{
    if (!m_store || axis == kit::BrowserRegroupAxis::kitDefault)
        co_return;
    co_await settled(
        m_store->replaceAxisGroups(std::move(parentKey), std::string(kit::rawValue(axis)), std::move(groups)));
}

platform::KeptTask<std::vector<kit::BrowserAssetGroup>> CatalogFront::loadAxisGroups(std::string parentKey,
                                                                                        kit::BrowserRegroupAxis axis)
{
    if (!m_store || axis == kit::BrowserRegroupAxis::kitDefault)
        co_return std::vector<kit::BrowserAssetGroup>{};
    auto groups = co_await settled(m_store->loadAxisGroups(std::move(parentKey), std::string(kit::rawValue(axis))));
    co_return groups ? std::move(*groups) : std::vector<kit::BrowserAssetGroup>{};
}

platform::KeptTask<> CatalogFront::rebuildAxisIndex(sources::DedupAssetList assets, std::string parentKey)
{
    if (!m_store || assets.empty())
        co_return;
    co_await indexAssets(assets);
    // Every choice whose groups are buckets of single photos, in table order.
    std::vector<kit::BrowserRegroupChoice> indexed;
    for (const kit::BrowserRegroupChoice& choice : kit::BrowserRegroupChoices::all())
        if (choice.key)
            indexed.push_back(choice);
    for (const auto& asset : assets) {
        std::vector<storage::CatalogDatabase::AxisBucket> buckets;
        for (const kit::BrowserRegroupChoice& choice : indexed) {
            kit::BrowserAxisBucket bucket = choice.key(*asset);
            buckets.push_back({std::string(choice.storedKey), std::move(bucket.id), std::move(bucket.title)});
        }
        if (buckets.empty() || !m_store)
            continue;
        const std::string uri = asset->uri();
        const double captured = asset->creationDate().seconds;
        platform::Clock* clock = &m_clock;
        // A named future: g++ 12 destroys the captures of a lambda made
        // inside a co_await expression twice.
        auto indexing = m_store->perform(
            [buckets = std::move(buckets), uri, captured, parentKey, clock](storage::CatalogDatabase& database) {
                // A failure skips the photo's remaining axes.
                try {
                    database.addToAxisGroups(parentKey, uri, captured, buckets, clock->wallSecondsSince1970());
                } catch (const std::exception&) {
                }
            });
        co_await settled(std::move(indexing));
    }
}

platform::KeptTask<> CatalogFront::removeAssets(std::vector<std::string> uris)
{
    if (!m_store || uris.empty())
        co_return;
    for (const std::string& uri : uris)
        m_folderMetadata->forget(uri);
    auto forgetting = m_store->perform([uris](storage::CatalogDatabase& database) {
        try {
            database.connection().exec(folderFilesTable);
            database.connection().exec(folderContentsTable);
            storage::SqliteStatement remove(database.connection(), folderFileDelete);
            storage::SqliteStatement removeContent(database.connection(), folderContentDelete);
            for (const std::string& uri : uris) {
                remove.reset();
                remove.clearBindings();
                remove.bindText(1, std::string_view(uri));
                remove.stepDone();
                removeContent.reset();
                removeContent.clearBindings();
                removeContent.bindText(1, std::string_view(uri));
                removeContent.stepDone();
            }
        } catch (const std::exception&) {
        }
    });
    co_await settled(std::move(forgetting));
    co_await settled(m_store->deleteAssets(std::move(uris)));
}

platform::KeptTask<> CatalogFront::clearImageInfo()
{
    if (!m_store)
        co_return;
    co_await settled(m_store->exec("DELETE FROM image_info;"));
}

QCoro::Task<std::optional<kit::ReviewPlan>> CatalogFront::loadStacks(sources::DedupAssetList assets)
{
    GroupStacks stacks = co_await loadGroupStacks(std::move(assets));
    co_return std::move(stacks.plan);
}

platform::KeptTask<CatalogFront::GroupStacks> CatalogFront::loadGroupStacks(sources::DedupAssetList assets)
{
    GroupStacks result;
    if (!m_store)
        co_return result;
    std::set<std::string> uris;
    for (const auto& asset : assets)
        uris.insert(asset->uri());
    const auto stored = co_await settled(m_store->stacks(std::move(uris)));
    if (!stored || stored->empty())
        co_return result;
    std::unordered_map<std::string, sources::DedupAssetRef> byURI;
    for (const auto& asset : assets)
        byURI.insert_or_assign(asset->uri(), asset);
    std::vector<kit::DuplicateStack> rebuilt;
    const kit::PhotoMarks marks = m_decisions.marks(sources::toKitAssets(assets));
    for (const storage::StoredStack& entry : *stored) {
        if (auto stack = duplicateStack(entry, byURI, marks))
            rebuilt.push_back(std::move(*stack));
        else
            result.whole = result.whole && std::all_of(entry.memberURIs.begin(), entry.memberURIs.end(),
                                                       [&](const std::string& uri) { return byURI.count(uri) > 0; });
    }
    // Stacks written by groups of other axes may cut the same photos
    // differently. A photo in two stacks could be rejected through one while
    // kept in the other, so larger stacks are taken first and a stack sharing
    // a photo with one taken is left out; the rest keep their order.
    std::vector<std::size_t> bySize(rebuilt.size());
    for (std::size_t i = 0; i < bySize.size(); ++i)
        bySize[i] = i;
    std::stable_sort(bySize.begin(), bySize.end(), [&](std::size_t l, std::size_t r) {
        return rebuilt[l].members().size() > rebuilt[r].members().size();
    });
    std::set<std::string> placed;
    std::vector<bool> taken(rebuilt.size(), false);
    for (const std::size_t index : bySize) {
        const auto& members = rebuilt[index].members();
        const bool shares = std::any_of(members.begin(), members.end(),
                                        [&](const kit::AssetRef& member) { return placed.count(member->uri()) > 0; });
        if (shares)
            continue;
        taken[index] = true;
        for (const auto& member : members)
            placed.insert(member->uri());
    }
    std::vector<kit::DuplicateStack> stacks;
    for (std::size_t i = 0; i < rebuilt.size(); ++i)
        if (taken[i])
            stacks.push_back(std::move(rebuilt[i]));
    if (stacks.empty())
        co_return result;
    const kit::AssetList all = sources::toKitAssets(assets);
    std::vector<kit::ReviewCluster> clusters;
    clusters.emplace_back(all, std::move(stacks));
    result.plan.emplace(std::move(clusters), kit::AssetClusterNode(all, {}));
    co_return result;
}

platform::KeptTask<> CatalogFront::persistStacks(GroupScanSnapshot snapshot)
{
    if (!m_store || !snapshot.plan)
        co_return;
    std::vector<storage::StoredStack> stacks;
    for (const kit::DuplicateStack& stack : snapshot.plan->allStacks()) {
        if (auto stored = storedStack(stack))
            stacks.push_back(std::move(*stored));
    }
    co_await settled(m_store->upsertStacks(std::move(stacks)));
}

QCoro::Task<> CatalogFront::deleteStacks(std::set<std::string> uris)
{
    if (!m_store)
        co_return;
    co_await settled(m_store->deleteStacks(std::move(uris)));
}

QCoro::Task<> CatalogFront::storeRecord(sources::DedupAssetRef asset)
{
    const auto record = asset->imageInfo();
    if (!m_store || !record)
        co_return;
    // Stored with the flags the decisions give the photo now.
    std::vector<std::pair<std::string, kit::ImageInfo>> rows;
    rows.emplace_back(asset->uri(), decisions::withFlags(*record, m_decisions.flags(*asset)));
    co_await settled(m_store->upsertImageInfo(std::move(rows)));
    const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(asset.get());
    if (!file || !m_store)
        co_return;
    // What the record was made of, to tell later whether the file still
    // holds it. Hashed off the catalog's thread.
    auto reading = platform::runDetached(platform::TaskPriority::utility,
                                         [path = file->sourceFilePath(), walked = file->fields().changedNanoseconds] {
                                             auto content = sources::currentContent(path);
                                             // Changed since the walk: the analysis may have read the
                                             // picture before, so the hash cannot vouch for it.
                                             if (content && walked && content->changedNanoseconds != *walked)
                                                 content = sources::AnalysedContent{*walked, std::nullopt};
                                             return content;
                                         });
    const auto content = co_await settled(std::move(reading));
    if (!content || !*content || !m_store)
        co_return;
    m_folderMetadata->rememberContent(asset->uri(), **content);
    auto storing = m_store->perform([uri = asset->uri(), memo = m_folderMetadata](storage::CatalogDatabase& database) {
        storeFolderContents(database, *memo, {uri});
    });
    co_await settled(std::move(storing));
}

} // namespace pq::session
