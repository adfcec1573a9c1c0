/*
 * Turns change-log entries into what a screen needs to update itself. For a fetch, it runs the
 * same fetch again and compares the two identifier lists; for one asset, it replays the entries
 * and loads the current value. Both answers describe the library at the moment of asking, which
 * may already include later changes.
 */
#include "platform/photolibrary/librarychange.h"

#include <unordered_set>

#include "platform/photolibrary/photolibrary.h"

namespace pq::photolibrary {

LibraryChange::LibraryChange(std::shared_ptr<const PhotoLibrary> library, std::vector<Entry> entries, bool incremental)
    : m_library(std::move(library))
    , m_entries(std::move(entries))
    , m_incremental(incremental)
{
    for (const auto& entry : m_entries) {
        // Creating an album or folder logs no asset, so those entries add nothing to the touched
        // set.
        if (!entry.assetIdentifier.empty())
            m_touchedAssets.insert(entry.assetIdentifier);
        if (entry.kind == Kind::collectionChanged)
            m_collectionsChanged = true;
    }
}

std::optional<FetchResultChangeDetails> LibraryChange::changeDetails(const AssetFetchResult& fetch) const
{
    if (!m_library || m_entries.empty())
        return std::nullopt;
    const auto& collection = fetch.collectionIdentifier();
    AssetFetchResult after = collection ? m_library->fetchAssets(*collection, fetch.options())
                                        : m_library->fetchAssets(fetch.options());

    FetchResultChangeDetails details;
    details.fetchResultBeforeChanges = fetch;
    details.hasIncrementalChanges = m_incremental;

    const auto& before = fetch.localIdentifiers();
    const auto& now = after.localIdentifiers();
    const std::unordered_set<std::string> beforeSet(before.begin(), before.end());
    const std::unordered_set<std::string> nowSet(now.begin(), now.end());

    // With before A, B, C, now D, A, C, and A, B, D touched: B is removed, D inserted, A changed,
    // and C is reported nowhere.
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!nowSet.count(before[i]))
            details.removedObjects.push_back(fetch.objectAtIndex(i));
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (!beforeSet.count(now[i]))
            details.insertedObjects.push_back(after.objectAtIndex(i));
        else if (m_touchedAssets.count(now[i]))
            details.changedObjects.push_back(after.objectAtIndex(i));
    }
    details.fetchResultAfterChanges = std::move(after);
    const bool touched = !details.removedObjects.empty() || !details.insertedObjects.empty()
        || !details.changedObjects.empty() || before != now;
    // A mere reordering counts as touched through before != now. A non-incremental change is
    // reported even with empty lists, since the caller must reload.
    if (!touched && m_incremental)
        return std::nullopt;
    return details;
}

std::optional<AssetChangeDetails> LibraryChange::changeDetails(const std::string& localIdentifier) const
{
    if (!m_library || !m_touchedAssets.count(localIdentifier))
        return std::nullopt;
    AssetChangeDetails details;
    bool removed = false;
    // Entries are replayed in log order, so the last one wins: trashed then untrashed ends as not
    // deleted.
    for (const auto& entry : m_entries) {
        if (entry.assetIdentifier != localIdentifier)
            continue;
        if (entry.kind == Kind::trashed || entry.kind == Kind::purged)
            removed = true;
        if (entry.kind == Kind::untrashed)
            removed = false;
        if (entry.kind == Kind::contentChanged)
            details.assetContentWasChanged = true;
    }
    details.objectAfterChanges = m_library->asset(localIdentifier);
    details.objectWasDeleted = removed || !details.objectAfterChanges;
    // A trashed asset still has a row and would be found, so its value is dropped here.
    if (details.objectWasDeleted)
        details.objectAfterChanges.reset();
    return details;
}

} // namespace pq::photolibrary
