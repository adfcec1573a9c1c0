// The browser's grouping vocabulary: the regroup axes, the bucket of one asset
// on an axis, and the partition of assets into groups along an axis.
//
// Pure functions over assets read through DedupableAsset; they run on the
// caller's thread (often a worker over assets the main thread owns) and only
// read. Keys are stored and compared across runs: they never depend on the
// locale, only on the user's calendar and time zone. Titles follow the locale.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kit/dedupableasset.h"
#include "kit/eventclustering.h"
#include "kit/urilist.h"

namespace pq::kit {

// The id of a Group By choice; its row in the choices' table below says
// everything else about it. Stored by the row's key; keep the order.
enum class BrowserRegroupAxis { kitDefault, year, month, day, location, country, city, cameraModel };

// The row's key (the case name). An axis the table does not know throws
// std::out_of_range here and in every function below that takes one.
std::string_view rawValue(BrowserRegroupAxis axis);
// Nothing unless the text is exactly the key of a row of the table.
std::optional<BrowserRegroupAxis> browserRegroupAxisFromRaw(std::string_view raw);
// Display text of the axis ("Smart groups", "Year", …).
std::string_view title(BrowserRegroupAxis axis);
// The axis one level further down when a group of this axis is opened.
std::optional<BrowserRegroupAxis> drillDownAxis(BrowserRegroupAxis axis);
// How every group id of the axis begins; nothing for kitDefault, whose ids
// are URI-list signatures.
std::optional<std::string_view> keyPrefix(BrowserRegroupAxis axis);
// A partition into one group is replaced by the drill-down partition.
bool expandsSingleBucket(BrowserRegroupAxis axis);

// JSON form: the raw value. Reading any other value throws
// nlohmann::json::type_error (not a string) or out_of_range (unknown value).
void to_json(nlohmann::json& json, BrowserRegroupAxis axis);
void from_json(const nlohmann::json& json, BrowserRegroupAxis& axis);

struct BrowserAxisBucket {
    std::string id;
    std::string title;

    static constexpr std::string_view screenshotsTitle = "Screenshots";
    static constexpr std::string_view screenshotsLocationKey = "loc:screenshots";
    static constexpr std::string_view unnamedLocationTitle = "Unnamed Location";

    // Nothing for kitDefault. The id equals the id of the group that holds the
    // asset in a partition along the same axis.
    static std::optional<BrowserAxisBucket> bucket(const DedupableAsset& asset, BrowserRegroupAxis axis);

    bool operator==(const BrowserAxisBucket&) const = default;
};

struct BrowserAssetGroup {
    std::string id;
    std::string title;
    Date startDate;
    Date endDate;
    // Canonical date order.
    UriList memberAssetURIs;
    // Up to three members, newest first.
    std::vector<std::string> coverAssetURIs;

    BrowserAssetGroup() = default;
    BrowserAssetGroup(std::string id, std::string title, Date startDate, Date endDate,
                      UriList memberAssetURIs, std::vector<std::string> coverAssetURIs);
    // Sorts the assets into date order; without an id the group is named by the
    // URI-list signature of its members, without a title by its date span.
    // No assets give 1970 as both dates.
    explicit BrowserAssetGroup(const AssetList& assets, std::optional<std::string> title = std::nullopt,
                               std::optional<std::string> id = std::nullopt);

    std::int64_t memberCount() const { return static_cast<std::int64_t>(memberAssetURIs.size()); }

    // Groups along the axis, latest end date first; groups with equal end dates
    // keep the order in which their keys were first met in date order. Only
    // kitDefault reads the options.
    static std::vector<BrowserAssetGroup> partition(const AssetList& assets, BrowserRegroupAxis axis,
                                                    const EventClusterOptions& options);
    // As partition, but a location, country or camera partition into exactly
    // one group is replaced, once, by the partition along its drill-down axis;
    // answers the axis that produced the groups.
    static std::pair<std::vector<BrowserAssetGroup>, BrowserRegroupAxis>
    partitionExpandingSingleBucket(const AssetList& assets, BrowserRegroupAxis axis,
                                   const EventClusterOptions& options);
    // "first|last|count"; "∅|∅|0" for an empty list. Depends on the order.
    static std::string uriListSignature(const std::vector<std::string>& uris);

    bool operator==(const BrowserAssetGroup&) const = default;
};

// ---- Group By choices ------------------------------------------------------

// One Group By choice, described once: the partition, a photo's bucket, the
// settings' and the catalog's key, the menus' texts and the command line's
// help all read its row. Adding a choice is a row and its key function.
struct BrowserRegroupChoice {
    // A photo's bucket: the id of its group (the key prefix first) and the
    // group's title.
    using KeyFunction = BrowserAxisBucket (*)(const DedupableAsset& asset);
    // Assets in date order into groups, in any order.
    using PartitionFunction = std::vector<BrowserAssetGroup> (*)(const AssetList& sorted,
                                                                 const EventClusterOptions& options);

    BrowserRegroupAxis id;
    // Stored in the settings and the catalog: never change one.
    std::string_view storedKey;
    std::string_view title;
    // The system symbol of its menu rows.
    std::string_view symbol;
    // What its groups are, for the command line.
    std::string_view help;
    // How every group id begins; nothing when the ids are not bucket keys.
    std::optional<std::string_view> keyPrefix;
    std::optional<BrowserRegroupAxis> drillDown;
    // A partition into one group is replaced by the drill-down partition.
    bool expandsSingleBucket = false;
    // Offered at a scope's root; every level below offers every choice.
    bool offeredAtRoot = true;
    // Nothing when the groups are not buckets of single photos.
    KeyFunction key = nullptr;
    // Nothing to file the photos by `key`, each group titled by the bucket of
    // its first photo; otherwise the choice's own (faster, or not by key).
    PartitionFunction partition = nullptr;
};

// The key functions and partitions of the product's choices.
namespace BrowserRegroupKeys {

BrowserAxisBucket year(const DedupableAsset& asset);
BrowserAxisBucket month(const DedupableAsset& asset);
BrowserAxisBucket day(const DedupableAsset& asset);
BrowserAxisBucket location(const DedupableAsset& asset);
BrowserAxisBucket country(const DedupableAsset& asset);
BrowserAxisBucket city(const DedupableAsset& asset);
BrowserAxisBucket camera(const DedupableAsset& asset);

std::vector<BrowserAssetGroup> events(const AssetList& sorted, const EventClusterOptions& options);
std::vector<BrowserAssetGroup> years(const AssetList& sorted, const EventClusterOptions& options);
std::vector<BrowserAssetGroup> months(const AssetList& sorted, const EventClusterOptions& options);
std::vector<BrowserAssetGroup> days(const AssetList& sorted, const EventClusterOptions& options);
// A cell is named by its first photo with a city or a country.
std::vector<BrowserAssetGroup> locations(const AssetList& sorted, const EventClusterOptions& options);
std::vector<BrowserAssetGroup> countries(const AssetList& sorted, const EventClusterOptions& options);
std::vector<BrowserAssetGroup> cities(const AssetList& sorted, const EventClusterOptions& options);
std::vector<BrowserAssetGroup> cameras(const AssetList& sorted, const EventClusterOptions& options);

} // namespace BrowserRegroupKeys

// The product's choices, in menu order.
inline constexpr std::array<BrowserRegroupChoice, 8> browserRegroupChoices{{
    {BrowserRegroupAxis::kitDefault, "kitDefault", "Smart groups", "sparkles",
     "events: photos close in time and place", std::nullopt, std::nullopt, false, true, nullptr,
     BrowserRegroupKeys::events},
    {BrowserRegroupAxis::year, "year", "Year", "calendar", "the year taken", "year:", BrowserRegroupAxis::month,
     false, true, BrowserRegroupKeys::year, BrowserRegroupKeys::years},
    {BrowserRegroupAxis::month, "month", "Month", "calendar.badge.clock", "the month taken", "month:",
     BrowserRegroupAxis::day, false, true, BrowserRegroupKeys::month, BrowserRegroupKeys::months},
    {BrowserRegroupAxis::day, "day", "Day", "calendar.day.timeline.left", "the day taken", "day:", std::nullopt, false,
     true, BrowserRegroupKeys::day, BrowserRegroupKeys::days},
    {BrowserRegroupAxis::location, "location", "Location", "location", "a quarter-degree cell of the place taken",
     "loc:", BrowserRegroupAxis::day, true, true, BrowserRegroupKeys::location, BrowserRegroupKeys::locations},
    {BrowserRegroupAxis::country, "country", "Country", "globe", "the country taken", "country:",
     BrowserRegroupAxis::city, true, true, BrowserRegroupKeys::country, BrowserRegroupKeys::countries},
    {BrowserRegroupAxis::city, "city", "City", "building.2", "the city taken", "city:", std::nullopt, false, false,
     BrowserRegroupKeys::city, BrowserRegroupKeys::cities},
    {BrowserRegroupAxis::cameraModel, "cameraModel", "Camera", "camera", "the camera model", "cam:",
     BrowserRegroupAxis::month, true, true, BrowserRegroupKeys::camera, BrowserRegroupKeys::cameras},
}};

namespace BrowserRegroupAxes {

inline constexpr auto allCases = [] {
    std::array<BrowserRegroupAxis, browserRegroupChoices.size()> axes{};
    for (std::size_t i = 0; i < axes.size(); ++i)
        axes[i] = browserRegroupChoices[i].id;
    return axes;
}();

// Offered at the root of a scope: every axis but city.
inline constexpr auto selectableAxes = [] {
    constexpr auto count = static_cast<std::size_t>(std::ranges::count_if(
        browserRegroupChoices, [](const BrowserRegroupChoice& choice) { return choice.offeredAtRoot; }));
    std::array<BrowserRegroupAxis, count> axes{};
    std::size_t next = 0;
    for (const BrowserRegroupChoice& choice : browserRegroupChoices)
        if (choice.offeredAtRoot)
            axes[next++] = choice.id;
    return axes;
}();

} // namespace BrowserRegroupAxes

namespace BrowserRegroupChoices {

// The row of the axis, the product's or an added one; throws
// std::out_of_range for an axis the table does not know.
const BrowserRegroupChoice& of(BrowserRegroupAxis axis);
// The product's rows, then the added ones in the order added.
std::vector<BrowserRegroupChoice> all();
// "kitDefault, year, …": the keys of the product's choices, in menu order;
// only those offered at a root when asked.
std::string keyList(bool offeredAtRootOnly);

} // namespace BrowserRegroupChoices

// A row added to the table while this lives, read as the product's rows are;
// for choices the product does not have (tests). Add it before, and drop it
// after, any work that reads it. Throws std::invalid_argument when its id or
// stored key is the table's already.
class AddedRegroupChoice {
public:
    explicit AddedRegroupChoice(BrowserRegroupChoice choice);
    ~AddedRegroupChoice();
    AddedRegroupChoice(const AddedRegroupChoice&) = delete;
    AddedRegroupChoice& operator=(const AddedRegroupChoice&) = delete;

    BrowserRegroupAxis id() const { return m_id; }

private:
    BrowserRegroupAxis m_id;
};

} // namespace pq::kit
