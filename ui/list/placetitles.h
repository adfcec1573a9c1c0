// Location groups renamed after their places: a group of the location axis
// whose cell the place-name cache has named takes that name as its title,
// "loc:none" reads "No location" and the screenshots bucket "Screenshots";
// the group rows of the level follow. Only titles change: the order and
// every other field stay.
//
// Pure: any thread (the level runs it on the main thread, over the cache's
// map of names).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/browsergrouping.h"
#include "kit/browserrow.h"
#include "kit/placename.h"

namespace pq::ui::list {

struct PlaceTitles {
    std::vector<kit::BrowserAssetGroup> groups;
    std::vector<kit::BrowserRow> rows;
};

// The bucket key of a group of the level ("loc:48.75,2.25") from its id; a
// group whose id is not its bucket key (below the root) is looked up here.
using GroupBucketKey = std::function<std::string(const std::string& groupID)>;

// The title a location group should have: "No location", "Screenshots", the
// display name of its cell, or `title` as it is.
std::string placeTitle(const std::string& bucketKey, const std::string& title, const kit::PlacesByCell& places);

// The groups and rows retitled; none when there are no groups or no title
// changes. Without `bucketKey` every id is its own bucket key. Should two
// groups share an id, the rows take the title of the first.
std::optional<PlaceTitles> placeTitles(const std::vector<kit::BrowserAssetGroup>& groups,
                                       const std::vector<kit::BrowserRow>& rows, const kit::PlacesByCell& places,
                                       const GroupBucketKey& bucketKey = {});

} // namespace pq::ui::list
