// The session's side of the library catalog of its source.
//
// Owns: the catalog store (absent when it could not be opened: every
// operation then does nothing). Reads analysis records onto assets and
// writes them back with the live ratings, keeps asset rows, axis groups and
// their index, and stores and restores the stacks of analysed groups. Beside
// it, what the analysis and the tests share: when a record is current, the
// stored form of a stack and back, and the live decisions written onto
// records.
//
// Threads: the front and the functions that touch assets or the decision
// store belong to the main thread; database work runs in the store's own
// serialised execution and is awaited. A failed catalog write is dropped:
// the next one tries again. The screens await it directly: each operation
// they use holds the session while it runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QString>

#include <qcoro/qcorotask.h>

#include "kit/browsergrouping.h"
#include "kit/imageinfo.h"
#include "kit/reviewplan.h"
#include "platform/core/apppaths.h"
#include "platform/core/clock.h"
#include "platform/core/kepttask.h"
#include "session/groupscansnapshot.h"
#include "session/keepalive.h"
#include "sources/contracts/dedupasset.h"
#include "storage/catalogrecords.h"

namespace pq::decisions {
class ReviewDecisionStore;
} // namespace pq::decisions

namespace pq::sources {
class FolderMetadataMemo;
}

namespace pq::storage {
class LibrarySQLiteStore;
} // namespace pq::storage

namespace pq::session {

// The analysis version the analyzer writes.
inline constexpr std::int64_t currentAnalysisVersion = 2;

// Present, of the current analysis version, and with a feature print of the
// analyzer's revision when it has one: prints of different revisions can
// never be compared, so an older one means analysing again.
// Whether a folder photo's file no longer holds what its stored analysis
// was made of (FolderMetadataMemo::isContentReplaced); false for any other
// photo. Reads the file when its change time moved: not on the main thread.
bool isContentReplaced(const sources::DedupAsset& photo, sources::FolderMetadataMemo& memo);

bool isCurrentRecord(const kit::ImageInfo* info);
inline bool hasCurrentRecord(const sources::DedupAsset& asset) { return isCurrentRecord(asset.imageInfo().get()); }

// "burst", "nearDup", "singleton", "isolatedEvent".
std::string_view storedStackKind(kit::DuplicateStackKind kind);
// Any text but the four gives nearDuplicate.
kit::DuplicateStackKind stackKindFromStored(std::string_view text);

// Nothing for fewer than two members.
std::optional<storage::StoredStack> storedStack(const kit::DuplicateStack& stack);
// Nothing unless every member is known, there are two or more, and at least
// one recommended keeper is known. A keeper added follows the review's
// `marks`.
std::optional<kit::DuplicateStack>
duplicateStack(const storage::StoredStack& stored,
               const std::unordered_map<std::string, sources::DedupAssetRef>& assetsByURI,
               const kit::PhotoMarks& marks = {});

class CatalogFront {
public:
    // Photos whose records are taken in one turn of the event loop.
    static constexpr std::size_t hydrationSlice = 2048;

    // Opens the catalog of the source in its cache folder; loads the folder
    // files it knows into the memo, which must outlive the catalog's work.
    CatalogFront(const QString& sourceId, const platform::StoreFolders& folders, decisions::ReviewDecisionStore& decisions,
                 platform::Clock& clock, std::shared_ptr<sources::FolderMetadataMemo> folderMetadata, KeepAlive keepAlive);
    ~CatalogFront();
    CatalogFront(const CatalogFront&) = delete;
    CatalogFront& operator=(const CatalogFront&) = delete;
    // The session, held by the front's own coroutines (KeptTask) while they run.
    std::shared_ptr<const void> keepAlive() const { return m_keepAlive(); }

    storage::LibrarySQLiteStore* store() const { return m_store.get(); }
    const std::shared_ptr<sources::FolderMetadataMemo>& folderMetadata() const { return m_folderMetadata; }

    // Attaches stored records to the photos without a current one; a folder
    // photo whose file holds another picture now gets none, and what was
    // decided on it and its stored stacks are dropped. The
    // photos are shown to the decision store on the way in: a photo object
    // it has not marked yet (new from the source) takes its decision, and a
    // withdrawn one does not come back from the flags a record was stored
    // with.
    QCoro::Task<> loadImageInfo(sources::DedupAssetList assets);
    // The same over a shared list, which is not copied.
    platform::KeptTask<> loadImageInfo(std::shared_ptr<const sources::DedupAssetList> photos);
    // A record the analysis just made.
    QCoro::Task<> storeRecord(sources::DedupAssetRef asset);
    QCoro::Task<> indexAssets(sources::DedupAssetList assets);
    platform::KeptTask<> indexAssets(std::shared_ptr<const sources::DedupAssetList> assets);
    platform::KeptTask<> saveAxisGroups(std::string parentKey, kit::BrowserRegroupAxis axis,
                                        std::vector<kit::BrowserAssetGroup> groups);
    platform::KeptTask<std::vector<kit::BrowserAssetGroup>> loadAxisGroups(std::string parentKey, kit::BrowserRegroupAxis axis);
    platform::KeptTask<> rebuildAxisIndex(sources::DedupAssetList assets, std::string parentKey);
    platform::KeptTask<> removeAssets(std::vector<std::string> uris);
    // Forgets every stored analysis record (Settings' "Clear Analysis
    // Cache"); the records on the photos stay. A failure is dropped.
    platform::KeptTask<> clearImageInfo();
    // The stored stacks over the photos as one plan; each photo in one stack.
    QCoro::Task<std::optional<kit::ReviewPlan>> loadStacks(sources::DedupAssetList assets);
    // The stored stacks of a group, and whether they stand for it: every
    // stored stack that holds one of its photos lies wholly within it. A
    // stack that reaches beyond the group (stored for a group cut
    // otherwise, or naming a photo gone since) cannot say how the group's
    // own photos stack.
    struct GroupStacks {
        std::optional<kit::ReviewPlan> plan;
        bool whole = true;
    };
    platform::KeptTask<GroupStacks> loadGroupStacks(sources::DedupAssetList assets);
    platform::KeptTask<> persistStacks(GroupScanSnapshot snapshot);
    // Every stored stack holding one of the photos.
    QCoro::Task<> deleteStacks(std::set<std::string> uris);

private:
    std::unique_ptr<storage::LibrarySQLiteStore> m_store;
    // The load of the stored folder-file facts the folder walks wait for.
    std::optional<std::uint64_t> m_folderFilesLoad;
    decisions::ReviewDecisionStore& m_decisions;
    platform::Clock& m_clock;
    // The folder sources' memo of file metadata.
    // Shared: work of the catalog still on its way may reach it after the
    // front is gone.
    std::shared_ptr<sources::FolderMetadataMemo> m_folderMetadata;
    const std::string m_sourceId;
    const KeepAlive m_keepAlive;
};

} // namespace pq::session
