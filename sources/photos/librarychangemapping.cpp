/*
 * Works out what a library change means for one watched fetch. First the reported insertions,
 * removals and changes are collected; then, for Recents, recently edited photos are merged into
 * the same change. Either step can give up on details and answer a full reload, which still
 * carries the fetch after the change.
 */
#include "sources/photos/librarychangemapping.h"

namespace pq::sources {

LibraryChangeMapping LibraryChangeMapping::apply(const photolibrary::LibraryChange& libraryChange,
                                                 const photolibrary::AssetFetchResult& watched,
                                                 bool addsRecentlyEdited, const PhotoLibraryReader& reader)
{
    LibraryChangeMapping result;
    photolibrary::AssetFetchResult after = watched;
    PhotoSourceChange change;
    // Without details the fetch stays as watched, but the recently edited photos are still looked
    // for below, as an edit can concern a photo outside the fetch.
    if (const auto details = libraryChange.changeDetails(watched)) {
        after = details->fetchResultAfterChanges;
        // Counted before the filter on images, so other media use up the limit too: 120 inserted,
        // 50 removed and 31 changed make 201 and cause a full reload, while 200 are still
        // described.
        const std::size_t objects =
            details->insertedObjects.size() + details->removedObjects.size() + details->changedObjects.size();
        if (!details->hasIncrementalChanges || objects > maxDescribedObjects) {
            result.fetch = std::move(after);
            result.change = PhotoSourceChange::fullReload();
            return result;
        }
        for (const auto& asset : details->insertedObjects) {
            if (asset.mediaType == photolibrary::MediaType::image)
                change.inserted.push_back(PhotoLibraryReader::makeAsset(asset));
        }
        for (const auto& asset : details->removedObjects)
            change.removedURIs.push_back(asset.localIdentifier);
        for (const auto& asset : details->changedObjects) {
            if (asset.mediaType == photolibrary::MediaType::image)
                change.updated.push_back(PhotoLibraryReader::makeAsset(asset));
        }
    }

    if (addsRecentlyEdited && after.count() <= maxFetchForRecentlyEdited) {
        // Holds the uris of the new fetch and of the insertions above, so the reader knows which
        // photos are already accounted for.
        std::set<std::string> known(after.localIdentifiers().begin(), after.localIdentifiers().end());
        for (const auto& asset : change.inserted)
            known.insert(asset->uri());
        const auto edited = reader.recentlyEditedAssets(known);
        if (edited.size() > maxDescribedRecentlyEdited) {
            result.fetch = std::move(after);
            result.change = PhotoSourceChange::fullReload();
            return result;
        }
        if (!edited.empty()) {
            // Merged as a later change: the edited photos come first, each uri
            // once, and none that this change removes.
            const std::set<std::string> removed(change.removedURIs.begin(), change.removedURIs.end());
            PhotoSourceChange additions;
            for (const auto& asset : edited) {
                if (!removed.count(asset->uri()))
                    additions.inserted.push_back(asset);
            }
            change.merge(additions);
        }
    }

    // The fetch stays unset even if `after` differs from the watched one, for example when only a
    // video was inserted.
    if (change.isEmpty())
        return result;
    result.fetch = std::move(after);
    result.change = std::move(change);
    return result;
}

} // namespace pq::sources
