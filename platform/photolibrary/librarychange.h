// What changed in the library between two looks at its change log, and the
// details of that change for one fetch result or one asset.
//
// Threads: a change is an immutable value handed to observers on the
// library's observation thread; its details may be asked for on any thread.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/photolibrary/assetfetchresult.h"
#include "platform/photolibrary/libraryasset.h"

namespace pq::photolibrary {

class PhotoLibrary;

struct FetchResultChangeDetails {
    AssetFetchResult fetchResultBeforeChanges;
    AssetFetchResult fetchResultAfterChanges;
    // False when the change cannot be described object by object (the log
    // was pruned past what this process had seen): reload the fetch.
    bool hasIncrementalChanges = true;
    std::vector<LibraryAsset> insertedObjects;
    std::vector<LibraryAsset> removedObjects;
    std::vector<LibraryAsset> changedObjects;
};

struct AssetChangeDetails {
    // Moved to Recently Deleted or purged.
    bool objectWasDeleted = false;
    // The picture itself was edited (not only a flag).
    bool assetContentWasChanged = false;
    std::optional<LibraryAsset> objectAfterChanges;
};

class LibraryChange {
public:
    enum class Kind : int {
        inserted = 1,
        changed = 2,
        contentChanged = 3,
        trashed = 4,
        untrashed = 5,
        purged = 6,
        collectionChanged = 7,
    };

    struct Entry {
        Kind kind;
        std::string assetIdentifier;
        std::string collectionIdentifier;
    };

    LibraryChange(std::shared_ptr<const PhotoLibrary> library, std::vector<Entry> entries, bool incremental);

    // None when the change touched nothing of the fetch.
    std::optional<FetchResultChangeDetails> changeDetails(const AssetFetchResult& fetch) const;
    // None when the change did not touch the asset.
    std::optional<AssetChangeDetails> changeDetails(const std::string& localIdentifier) const;

    const std::vector<Entry>& entries() const { return m_entries; }
    bool isIncremental() const { return m_incremental; }

private:
    std::shared_ptr<const PhotoLibrary> m_library;
    std::vector<Entry> m_entries;
    bool m_incremental;
    std::set<std::string> m_touchedAssets;
    bool m_collectionsChanged = false;
};

} // namespace pq::photolibrary
