/*
 * Folds successive batches of asset changes into one, matching assets by uri alone. The merge
 * settles the final removals first, because appendUnique then filters both the inserted and the
 * updated lists through that set. Results are built in locals and replace the members only at the
 * end, since the earlier lists are still being read until then. Null assets are dropped on the
 * way.
 */
#include "sources/contracts/photosourcechange.h"

#include <unordered_set>

namespace pq::sources {

namespace {

using UriSet = std::unordered_set<std::string>;

// First occurrence of each uri wins; assets whose uri is removed are left out.
void appendUnique(DedupAssetList& out, UriSet& seen, const DedupAssetList& assets, const UriSet& removed)
{
    for (const DedupAssetRef& asset : assets) {
        if (!asset)
            continue;
        const std::string& uri = asset->uri();
        if (removed.contains(uri) || !seen.insert(uri).second)
            continue;
        out.push_back(asset);
    }
}

} // namespace

PhotoSourceChange PhotoSourceChange::empty()
{
    return {};
}

PhotoSourceChange PhotoSourceChange::fullReload()
{
    PhotoSourceChange change;
    change.requiresFullReload = true;
    return change;
}

bool PhotoSourceChange::isEmpty() const
{
    return !requiresFullReload && inserted.empty() && removedURIs.empty() && updated.empty();
}

void PhotoSourceChange::merge(const PhotoSourceChange& later)
{
    if (requiresFullReload || later.requiresFullReload) {
        *this = fullReload();
        return;
    }

    UriSet laterInserted;
    for (const DedupAssetRef& asset : later.inserted) {
        if (asset)
            laterInserted.insert(asset->uri());
    }
    const UriSet laterRemoved(later.removedURIs.begin(), later.removedURIs.end());

    // Earlier removals that the later change undoes by inserting the photo
    // again (and does not itself remove once more).
    UriSet reinserted;
    // The vector keeps the order, earlier removals before later ones, while removedSet keeps each
    // uri from being listed twice.
    std::vector<std::string> removed;
    UriSet removedSet;
    for (const std::string& uri : removedURIs) {
        if (laterInserted.contains(uri) && !laterRemoved.contains(uri)) {
            reinserted.insert(uri);
            continue;
        }
        if (removedSet.insert(uri).second)
            removed.push_back(uri);
    }
    for (const std::string& uri : later.removedURIs) {
        if (removedSet.insert(uri).second)
            removed.push_back(uri);
    }

    DedupAssetList mergedInserted;
    UriSet seenInserted;
    // The first object of a uri wins, so the later list has to go in first: an earlier a1 and a
    // later a2 with the same uri leave only a2.
    appendUnique(mergedInserted, seenInserted, later.inserted, removedSet);
    appendUnique(mergedInserted, seenInserted, inserted, removedSet);

    DedupAssetList again;
    for (const DedupAssetRef& asset : later.inserted) {
        if (asset && reinserted.contains(asset->uri()))
            again.push_back(asset);
    }
    DedupAssetList mergedUpdated;
    UriSet seenUpdated;
    // For one uri, a later update outranks the reinserted object, which outranks the earlier
    // update.
    appendUnique(mergedUpdated, seenUpdated, later.updated, removedSet);
    appendUnique(mergedUpdated, seenUpdated, again, removedSet);
    appendUnique(mergedUpdated, seenUpdated, updated, removedSet);

    inserted = std::move(mergedInserted);
    updated = std::move(mergedUpdated);
    removedURIs = std::move(removed);
}

} // namespace pq::sources
