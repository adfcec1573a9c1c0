/*
 * Retitles location groups and carries the new titles over to the group rows. placeTitle settles
 * one title from its bucket key; placeTitles applies it to a copy of the groups and copies the
 * rows only once a title has changed.
 */
#include "ui/list/placetitles.h"

#include <string_view>
#include <unordered_map>

namespace pq::ui::list {

namespace {

constexpr std::string_view locationPrefix = "loc:";
constexpr std::string_view noLocationKey = "loc:none";
constexpr std::string_view noLocationTitle = "No location";

} // namespace

std::string placeTitle(const std::string& bucketKey, const std::string& title, const kit::PlacesByCell& places)
{
    // Tested before the prefix, because "loc:none" also starts with "loc:" and would otherwise be
    // looked up as a cell named "none".
    if (bucketKey == noLocationKey)
        return std::string(noLocationTitle);
    if (bucketKey == kit::BrowserAxisBucket::screenshotsLocationKey)
        return std::string(kit::BrowserAxisBucket::screenshotsTitle);
    if (std::string_view(bucketKey).starts_with(locationPrefix)) {
        // "loc:48.75,2.25" is looked up as "48.75,2.25". A cell that is not in the map, or has no
        // display name, keeps the given title.
        const auto place = places.find(bucketKey.substr(locationPrefix.size()));
        if (place != places.end())
            if (std::optional<std::string> name = place->second.displayName())
                return *name;
    }
    return title;
}

std::optional<PlaceTitles> placeTitles(const std::vector<kit::BrowserAssetGroup>& groups,
                                       const std::vector<kit::BrowserRow>& rows, const kit::PlacesByCell& places,
                                       const GroupBucketKey& bucketKey)
{
    if (groups.empty())
        return std::nullopt;
    PlaceTitles result;
    result.groups = groups;
    bool changed = false;
    for (kit::BrowserAssetGroup& group : result.groups) {
        std::string title = placeTitle(bucketKey ? bucketKey(group.id) : group.id, group.title, places);
        if (title != group.title) {
            group.title = std::move(title);
            changed = true;
        }
    }
    if (!changed)
        return std::nullopt;
    // Keys and values point into result.groups, which must not change while the map is in use.
    // emplace keeps the first entry for a repeated id.
    std::unordered_map<std::string_view, const std::string*> titleByID;
    titleByID.reserve(result.groups.size());
    for (const kit::BrowserAssetGroup& group : result.groups)
        titleByID.emplace(group.id, &group.title);
    result.rows = rows;
    for (kit::BrowserRow& row : result.rows) {
        if (row.kind != kit::BrowserRow::Kind::group)
            continue;
        if (const auto it = titleByID.find(row.id); it != titleByID.end() && *it->second != row.title)
            row.title = *it->second;
    }
    return result;
}

} // namespace pq::ui::list
