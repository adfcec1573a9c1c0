// The share of one committed photo in the cleanup statistics: its capture
// day, its place and its size where the size can be learnt. Made before a
// commit moves or deletes anything (while files and library assets can still
// be measured), and folded into one event per source kind once the commit
// says which photos went and where. Sizes that cannot be found are not
// guessed: the photo counts, and its size counts as unknown.
//
// Threads: makeContributions runs on the main thread, where the asset
// records' place fields are written; the size look-ups run inside it, one
// asset after the other. The other functions work only on their arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/date.h"
#include "kit/placename.h"
#include "sources/contracts/dedupasset.h"
#include "stats/cleanupdisposition.h"
#include "stats/cleanupevent.h"
#include "stats/cleanupsourcekind.h"
#include "stats/photoassetresource.h"
#include "stats/statscalendar.h"

namespace pq::sources {
class FolderDedupAsset;
}

namespace pq::storage {
class PlaceNameCache;
}

namespace pq::stats {

struct CleanupContribution {
    std::string uri;
    // localFolders for a folder photo, applePhotos for any other.
    CleanupSourceKind sourceKind = CleanupSourceKind::applePhotos;
    // "YYYY-MM-DD" of the capture date.
    std::string captureDay;
    // Trimmed; none when unknown or blank.
    std::optional<std::string> country;
    // "City, Country", or the city alone without a country; none without a city.
    std::optional<std::string> city;
    // None when it could not be found.
    std::optional<std::int64_t> bytes;

    bool operator==(const CleanupContribution&) const = default;
};

// One contribution per asset, in order. The place names of the located
// assets are first brought up to date from the given cells (cell size 0.25);
// assets without a location, or in cells not given, keep theirs. Library
// photos are measured through `resources`; without it their sizes are
// unknown.
std::vector<CleanupContribution> makeContributions(const sources::DedupAssetList& assets,
                                                   const kit::PlacesByCell& placesByCell,
                                                   const StatsCalendar& calendar,
                                                   const PhotoResourceLister& resources = {});
// The same with the current calendar; without a place-name cache the assets
// keep their places.
std::vector<CleanupContribution> makeContributions(const sources::DedupAssetList& assets,
                                                   const storage::PlaceNameCache* placeNames,
                                                   const PhotoResourceLister& resources = {});

CleanupContribution makeContribution(const sources::DedupAsset& asset, const StatsCalendar& calendar,
                                     const PhotoResourceLister& resources = {});

// The size of the file behind a folder photo: found through its stored
// file-reference URI, then its stored path; none for a missing or empty file.
std::optional<std::int64_t> fileByteCount(const sources::FolderDedupAsset& asset);

// The first positive size among the resources, taken in the order full-size
// photo, photo, full-size video, video, audio, then the others as listed.
// Sizes are not added up.
std::optional<std::int64_t> photosResourceByteCount(const std::vector<PhotoAssetResource>& resources);
// A number of any kind as a 64-bit integer; none for anything else.
std::optional<std::int64_t> resourceFileSize(const PhotoAssetResource& resource);

// The event of one source kind from the contributions of the photos a commit
// sent away (all kinds mixed), or none when none is of that kind. A new
// random UUID as its id.
std::optional<CleanupEvent> makeCleanupEvent(const std::vector<CleanupContribution>& contributions,
                                             CleanupSourceKind sourceKind, CleanupDisposition disposition,
                                             kit::Date committedAt);

} // namespace pq::stats
