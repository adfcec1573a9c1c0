// Turns a change of the photo library into a change of the watched assets:
// the photos that appeared, disappeared or changed in the watched fetch, or
// a full reload when the change is too large to describe one by one.
//
// Threads: any; it reads the library and makes new asset records.
#pragma once

#include <optional>

#include "platform/photolibrary/librarychange.h"
#include "sources/contracts/photosourcechange.h"
#include "sources/photos/photolibraryreader.h"

namespace pq::sources {

struct LibraryChangeMapping {
    // More library objects than this are not described one by one.
    static constexpr std::size_t maxDescribedObjects = 200;
    // The recently edited photos are looked for only in fetches this small.
    static constexpr std::size_t maxFetchForRecentlyEdited = 2000;
    static constexpr std::size_t maxDescribedRecentlyEdited = 200;

    // None: nothing to report, keep the watched fetch.
    std::optional<photolibrary::AssetFetchResult> fetch;
    PhotoSourceChange change;

    // `addsRecentlyEdited`: the watched scope lists the photos edited during
    // the last day besides its own (Recents); no other scope gets them.
    static LibraryChangeMapping apply(const photolibrary::LibraryChange& libraryChange,
                                      const photolibrary::AssetFetchResult& watched, bool addsRecentlyEdited,
                                      const PhotoLibraryReader& reader);
};

} // namespace pq::sources
