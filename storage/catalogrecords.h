// The catalog's own row records: plain values that cross the catalog's
// executor by copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/date.h"

namespace pq::kit {
class DedupableAsset;
}

namespace pq::storage {

// One row of the asset index.
struct AssetMetadata {
    std::string uri;
    std::string sourceId;
    kit::Date createdAt;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> pixelWidth;
    std::optional<double> pixelHeight;
    std::optional<std::string> camera;
    std::optional<std::string> filename;
    std::optional<std::string> city;
    std::optional<std::string> country;
    // The camera's maker: "" for a camera whose file names none, none when
    // there is no camera (or, in rows of an older catalog, when unknown).
    std::optional<std::string> cameraMake{};

    bool operator==(const AssetMetadata&) const = default;

    // The row of an asset: its source's type identifier when it has one, else
    // the fallback; file name and camera as its source reports them (a library
    // photo has its import name and no camera, a folder photo both).
    static AssetMetadata make(const kit::DedupableAsset& asset, std::string_view typeId,
                              std::string_view fallbackSourceId, std::optional<std::string> filename,
                              std::optional<std::string> camera, std::optional<std::string> cameraMake = std::nullopt);
};

// One stack with its members.
struct StoredStack {
    std::string stackID;
    std::string kind;
    std::int64_t recoverable = 0;
    std::vector<std::string> recommendedURIs;
    std::vector<std::string> memberURIs;

    bool operator==(const StoredStack&) const = default;
};

} // namespace pq::storage
