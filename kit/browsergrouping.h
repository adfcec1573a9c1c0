// The browser's grouping vocabulary: the regroup axes, the bucket of one asset
// on an axis, and the partition of assets into groups along an axis.
//
// Pure functions over assets read through DedupableAsset; they run on the
// caller's thread (often a worker over assets the main thread owns) and only
// read. Keys are stored and compared across runs: they never depend on the
// locale, only on the user's calendar and time zone. Titles follow the locale.
#pragma once

#include <array>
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

// Stored by raw value (the case name); keep the order.
enum class BrowserRegroupAxis { kitDefault, year, month, day, location, country, city, cameraModel };

namespace BrowserRegroupAxes {

inline constexpr std::array<BrowserRegroupAxis, 8> allCases{
    BrowserRegroupAxis::kitDefault, BrowserRegroupAxis::year,    BrowserRegroupAxis::month,
    BrowserRegroupAxis::day,        BrowserRegroupAxis::location, BrowserRegroupAxis::country,
    BrowserRegroupAxis::city,       BrowserRegroupAxis::cameraModel};

// Offered at the root of a scope: every axis but city.
inline constexpr std::array<BrowserRegroupAxis, 7> selectableAxes{
    BrowserRegroupAxis::kitDefault, BrowserRegroupAxis::year,    BrowserRegroupAxis::month,
    BrowserRegroupAxis::day,        BrowserRegroupAxis::location, BrowserRegroupAxis::country,
    BrowserRegroupAxis::cameraModel};

} // namespace BrowserRegroupAxes

std::string_view rawValue(BrowserRegroupAxis axis);
// Nothing unless the text is exactly one of the eight raw values.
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

} // namespace pq::kit
